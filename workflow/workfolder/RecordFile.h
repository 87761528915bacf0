#pragma once

#include <QJsonObject>

#include <cstddef>
#include <string>
#include <vector>

// The small records the program keeps in its working folder (the record of
// the operation under way, the notes beside the safety copies): one JSON
// object a file, written whole. Notes a previous version wrote, one
// "name=value" a line with the values percent-encoded, still read: a file
// whose first byte is '{' is JSON, any other is of that older form, its
// fields all texts under the same names. Texts are the program's UTF-8.
namespace RecordFile {

// A record is a few paths: anything much larger is none.
constexpr std::size_t largestNote = 64 * 1024;

// Empty when the file is missing, is not a regular file of this user's (a
// link, a pipe), cannot be read, is larger than `largest` or is not whole;
// lines of the older form that are not "name=value" are left out.
QJsonObject read(const std::string& path, std::size_t largest = largestNote);

// Written whole, on disk, or not at all (ScratchFile): a reader finds the
// record before or after, never a part of it. Throws std::system_error when
// it cannot be.
void write(const std::string& path, const QJsonObject& record);

// Empty when the field is missing or holds no text.
std::string text(const QJsonObject& record, const char* name);
void setText(QJsonObject& record, const char* name, const std::string& value);
// Empty when the field is missing or holds no list; items that are no text
// read empty.
std::vector<std::string> texts(const QJsonObject& record, const char* name);
void setTexts(QJsonObject& record, const char* name, const std::vector<std::string>& values);

// Which database a record is about, under the same names in every record:
// "server", "database", and "site" for a place that knows its server's
// machine (DatabasePlace).
template <typename Place> void writePlace(QJsonObject& record, const Place& place) {
    setText(record, "server", place.server);
    setText(record, "database", place.database);
    if constexpr (requires { place.site; })
        setText(record, "site", place.site);
}

template <typename Place> void readPlace(const QJsonObject& record, Place& place) {
    place.server = text(record, "server");
    place.database = text(record, "database");
    if constexpr (requires { place.site; })
        place.site = text(record, "site");
}

} // namespace RecordFile
