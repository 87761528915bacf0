/*
 * Turns a unit file into a program, its arguments and its environment, without systemd. A first
 * pass over the lines gathers the variables, the state folders and the command line; only then are
 * the variables put into the command's words, so they may stand below ExecStart in the unit. An
 * error ends the constructor early and can leave the program and some arguments already filled in,
 * so callers look at `error` first.
 */
#include "UnitCommand.h"

#include "TestFiles.h"

#include <QDir>
#include <QRegularExpression>

namespace {

// NAME=value lines, as systemd reads an environment file: comments and blank
// lines skipped, the quotes around a value taken off.
QMap<QString, QString> readEnvironmentFile(const QString& path) {
    QMap<QString, QString> variables;
    for (QString line : QString::fromUtf8(TestFiles::contentOf(path)).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        // The first "=" divides the line, so OPTIONS=--a=b gives the name OPTIONS and the value
        // --a=b.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || equals < 0)
            continue;
        QString value = line.mid(equals + 1);
        // A value that is one lone quote is both its first and last character; the size check
        // leaves it as it is.
        if (value.size() >= 2 && value.front() == value.back() &&
            (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')))
            value = value.mid(1, value.size() - 2);
        variables.insert(line.left(equals), value);
    }
    return variables;
}

} // namespace

UnitCommand::UnitCommand(const QString& unitFile, const QString& instance,
                         const QString& stateDirectory) {
    const auto specified = [&](QString text) {
        return text.replace(QLatin1String("%i"), instance)
            .replace(QLatin1String("%S"), stateDirectory);
    };
    QString execStart;
    for (const QString& line : QString::fromUtf8(TestFiles::contentOf(unitFile)).split('\n')) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        // Everything after the first "=" is kept: Environment=A=b gives the value A=b, which is
        // divided again into A and b below. A variable set twice keeps the value of the later
        // line.
        const QString value = specified(line.section(QLatin1Char('='), 1));
        if (key == QLatin1String("ExecStart"))
            execStart = value;
        else if (key == QLatin1String("EnvironmentFile") && value.startsWith(QLatin1Char('-')))
            // "-": a file that may be missing.
            environment.insert(readEnvironmentFile(value.mid(1)));
        else if (key == QLatin1String("EnvironmentFile"))
            environment.insert(readEnvironmentFile(value));
        else if (key == QLatin1String("Environment"))
            environment.insert(value.section(QLatin1Char('='), 0, 0),
                               value.section(QLatin1Char('='), 1));
        else if (key == QLatin1String("StateDirectory"))
            stateDirectories << QDir(stateDirectory).filePath(value);
    }
    if (execStart.isEmpty()) {
        error = QStringLiteral("no ExecStart in ") + unitFile;
        return;
    }
    static const QRegularExpression variable(QStringLiteral("^\\$\\{(\\w+)\\}$"));
    // "$NAME" alone: its value split at blanks, nothing when unset or empty.
    static const QRegularExpression splitVariable(QStringLiteral("^\\$(\\w+)$"));
    // Words are divided at blanks alone; quotes in ExecStart have no effect here.
    QStringList words = execStart.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    program = words.takeFirst();
    for (const QString& word : words) {
        const QRegularExpressionMatch split = splitVariable.match(word);
        if (split.hasMatch()) {
            // The value "--a --b" becomes two arguments.
            arguments
                << environment.value(split.captured(1)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            continue;
        }
        // The braced form stays one argument, even when its value is empty or has blanks; only a
        // variable that was never set is an error.
        const QRegularExpressionMatch match = variable.match(word);
        if (!match.hasMatch()) {
            arguments << word;
        } else if (environment.contains(match.captured(1))) {
            arguments << environment.value(match.captured(1));
        } else {
            error = QStringLiteral("the job sets no ") + match.captured(1);
            return;
        }
    }
}
