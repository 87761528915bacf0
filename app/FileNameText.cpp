/*
 * Converts between the text typed or shown in a file-name box, plain paths, and the filter syntax
 * of Qt's dialogs. Paths are cut at the platform's own separators. The quotes that shownPath()
 * adds around a path are taken off again by firstWord().
 */
#include "app/FileNameText.h"

#include "workflow/storage/BackupFileName.h"

#include <QFileInfo>
#include <QStringList>

namespace {

bool isSeparator(QChar c) {
#ifdef _WIN32
    // The colon counts too, so the folder part of "C:base.gbz" is "C:".
    return c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char(':');
#else
    return c == QLatin1Char('/');
#endif
}

qsizetype lastSeparator(const QString& path) {
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (isSeparator(path[i]))
            return i;
    // With -1, folderPart() takes 0 characters and returns an empty string.
    return -1;
}

} // namespace

namespace FileNameText {

QString firstWord(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] <= QLatin1Char(' '))
        ++i;
    QString word;
    // Quotes may open and close inside a word, and one left open runs to the end of the text.
    bool quoted = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c <= QLatin1Char(' ') && !quoted)
            break;
        else
            word += c;
    }
    return word;
}

QString fileName(const QString& text) {
    const QFileInfo info(text);
    // Tested before any splitting, so an existing file whose path holds blanks is found without
    // quotes.
    if (!text.isEmpty() && info.exists() && !info.isDir())
        return text;
    return firstWord(text);
}

QString folderPart(const QString& path) {
    return path.left(lastSeparator(path) + 1);
}

QString shownPath(const QString& path) {
    return path.contains(QLatin1Char(' ')) ? QLatin1Char('"') + path + QLatin1Char('"') : path;
}

QString qtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Parts are taken in pairs; a last description without patterns is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << parts[i] + QLatin1String(" (") + patterns + QLatin1Char(')');
    }
    return entries.join(QLatin1String(";;"));
}

QString extension(const QString& path) {
    return QString::fromStdString(BackupFileName::extension(path.toStdString()));
}

} // namespace FileNameText
