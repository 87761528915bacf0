#pragma once

#include <QString>

// The text rules of the file-name box, kept apart from the widget.
namespace FileNameText {

// The first word of `text` read like a command line: a word ends at a blank
// outside double quotes, and the double quotes are dropped.
QString firstWord(const QString& text);

// The file the box names: the text itself when a file of exactly that name
// exists, otherwise its first word.
QString fileName(const QString& text);

// `path` up to and including its last separator; empty when it has none.
QString folderPart(const QString& path);

// A chosen path as the box shows it: in double quotes when it holds a blank.
QString shownPath(const QString& path);

// "desc|*.a;*.b|desc2|*.c" turned into Qt's "desc (*.a *.b);;desc2 (*.c)".
QString qtFilter(const QString& filter);

// The extension of a backup file name: from its last full stop on, provided
// no separator follows that full stop; otherwise empty.
QString extension(const QString& path);

} // namespace FileNameText
