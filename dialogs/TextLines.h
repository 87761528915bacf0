#pragma once

#include <QString>
#include <QStringList>

// The text viewer's text as lines, and its text files.

// Lines of `text`, split at every CR LF pair, lone CR and lone LF. An empty
// text is one empty line; a text ending with a break ends with an empty line.
QStringList splitLines(const QString& text);

// Creates `fileName`, or empties it when it exists, and writes the lines in
// UTF-8 with CR LF between them, none after the last, no byte-order mark.
// Throws Exception naming the file and the system's reason on failure.
void saveLinesToFile(const QString& fileName, const QStringList& lines);
