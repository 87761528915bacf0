/*
 * Splits text into lines whatever its break style, and writes lines back with CR LF as the single
 * style.
 */
#include "dialogs/TextLines.h"

#include "exceptions/Exception.h"

#include <QFile>

namespace {

std::string failure(const char* what, const QString& fileName, const QFile& file) {
    return what + ("\"" + fileName + "\". " + file.errorString()).toStdString();
}

} // namespace

QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        // Skips the LF of a pair so it does not add an empty line: in "a\r\nb" the CR at 1 ends
        // "a", i moves to 2, and the next line starts at 3.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    lines.append(text.mid(start));
    return lines;
}

void saveLinesToFile(const QString& fileName, const QStringList& lines) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(failure("Impossible de créer le fichier ", fileName, file));
    const QByteArray bytes = lines.join(QStringLiteral("\r\n")).toUtf8();
    // write may only fill QFile's buffer; flush hands the bytes to the system, so a failure shows
    // while errorString can still explain it.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw Exception(failure("Impossible d'écrire le fichier ", fileName, file));
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw Exception(failure("Impossible d'écrire le fichier ", fileName, file));
}
