#include "cli/CommandLineArguments.h"

#include "cli/UsageError.h"

#include <QSet>

#include <algorithm>
#include <functional>
#include <map>

namespace {

using Command = CommandLineArguments::Command;

// One option: the subcommands that take it, and where its value goes (a
// flag has no value and is set to true).
struct Option {
    bool backup;
    bool restore;
    bool undo;
    std::function<void(CommandLineArguments&, const QString&)> set;
    bool flag = false;
    bool repeatable = false;
};

int keepValue(const QString& text) {
    bool number = false;
    const int keep = text.toInt(&number);
    // toInt takes a sign and spaces; only plain digits are a count.
    const bool digits = !text.isEmpty() &&
                        std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    if (!number || !digits || keep < 1)
        throw UsageError("--keep attend un nombre entier d'au moins 1, pas \"" +
                         text.toStdString() + "\"");
    return keep;
}

const std::map<QString, Option>& options() {
    using A = CommandLineArguments;
    static const std::map<QString, Option> table{
        {"server", {true, true, true, [](A& a, const QString& v) { a.server = v; }}},
        {"database", {true, true, true, [](A& a, const QString& v) { a.database = v; }}},
        {"user", {true, true, true, [](A& a, const QString& v) { a.user = v; }}},
        {"password-file", {true, true, true, [](A& a, const QString& v) { a.passwordFile = v; }}},
        {"json", {true, true, true, [](A& a, const QString&) { a.json = true; }, true}},
        {"output", {true, false, false, [](A& a, const QString& v) { a.output = v; }}},
        {"keep", {true, false, false, [](A& a, const QString& v) { a.keep = keepValue(v); }}},
        {"verify", {true, false, false, [](A& a, const QString&) { a.verify = true; }, true}},
        {"encrypt-to",
         {true, false, false, [](A& a, const QString& v) { a.encryptTo << v; }, false, true}},
        {"recipients-file",
         {true, false, false, [](A& a, const QString& v) { a.recipientsFile = v; }}},
        {"identity", {true, true, false, [](A& a, const QString& v) { a.identityFile = v; }}},
        {"input", {false, true, false, [](A& a, const QString& v) { a.input = v; }}},
        {"no-index", {false, true, false, [](A& a, const QString&) { a.noIndex = true; }, true}},
        {"master-code-file",
         {false, true, false, [](A& a, const QString& v) { a.masterCodeFile = v; }}},
        {"force", {false, false, true, [](A& a, const QString&) { a.force = true; }, true}},
    };
    return table;
}

bool isHelp(const QString& argument) {
    return argument == QLatin1String("--help") || argument == QLatin1String("-h") ||
           argument == QLatin1String("help");
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

void require(const QString& value, const char* command, const char* option) {
    if (value.isEmpty())
        throw UsageError(std::string("La commande ") + command + " demande --" + option);
}

} // namespace

CommandLineArguments CommandLineArguments::parse(const QStringList& arguments) {
    CommandLineArguments parsed;
    if (arguments.isEmpty() || isHelp(arguments.first()))
        return parsed;
    const QString& command = arguments.first();
    if (command == QLatin1String("backup"))
        parsed.command = Command::Backup;
    else if (command == QLatin1String("restore"))
        parsed.command = Command::Restore;
    else if (command == QLatin1String("undo"))
        parsed.command = Command::Undo;
    else
        throw UsageError("Commande inconnue : " + utf8(command) +
                         " (backup, restore ou undo, ou --help)");
    const bool backup = parsed.command == Command::Backup;
    const bool restore = parsed.command == Command::Restore;

    QSet<QString> given;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (isHelp(argument))
            return CommandLineArguments();
        if (!argument.startsWith(QLatin1String("--")))
            throw UsageError("Argument inattendu : " + utf8(argument));
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
        const auto found = options().find(name);
        if (found == options().end())
            throw UsageError("Option inconnue : --" + utf8(name));
        const Option& option = found->second;
        if (!(backup ? option.backup : restore ? option.restore : option.undo))
            throw UsageError("L'option --" + utf8(name) + " ne sert pas à la commande " +
                             utf8(command));
        if (given.contains(name) && !option.repeatable)
            throw UsageError("L'option --" + utf8(name) + " est donnée deux fois");
        given.insert(name);
        QString value;
        if (option.flag) {
            if (equals >= 0)
                throw UsageError("L'option --" + utf8(name) + " ne prend pas de valeur");
        } else if (equals >= 0) {
            value = argument.mid(equals + 1);
        } else if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--"))) {
            // An option right after is a value forgotten, not a file named "--...".
            value = arguments[++i];
        }
        if (!option.flag && value.isEmpty())
            throw UsageError("L'option --" + utf8(name) + " attend une valeur");
        option.set(parsed, value);
    }

    if (backup) {
        require(parsed.database, "backup", "database");
        require(parsed.output, "backup", "output");
    } else if (!restore) {
        require(parsed.database, "undo", "database");
    } else {
        require(parsed.input, "restore", "input");
        require(parsed.database, "restore", "database");
        if (!parsed.masterCodeFile.isEmpty() && !parsed.noIndex)
            throw UsageError("--master-code-file ne sert qu'avec --no-index");
    }
    return parsed;
}
