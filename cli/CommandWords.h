#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The words of a command as a shell splits them, and nothing else a shell
// does: blanks separate words; 'single quotes' keep everything; "double
// quotes" keep everything but a backslash before " \ $ or `; a backslash
// outside quotes keeps the next character. Nothing is expanded: "$HOME" and
// "*" stay as written.
namespace CommandWords {

// Nothing when a quote is left open or the text ends with a backslash.
std::optional<QStringList> split(const QString& command);

} // namespace CommandWords
