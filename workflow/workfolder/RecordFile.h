#pragma once

#include <map>
#include <string>

// A small record of named texts kept beside the safety copies: one
// "name=value" a line, the values percent-encoded so that any path fits on
// its line.
namespace RecordFile {

using Fields = std::map<std::string, std::string>;

// Empty when the file is missing, is not a regular file (a link, a pipe) or
// cannot be read; lines that are not of that form are left out.
Fields read(const std::string& path);

// Written whole, on disk, or not at all (ScratchFile); throws
// std::system_error when it cannot be.
void write(const std::string& path, const Fields& fields);

} // namespace RecordFile
