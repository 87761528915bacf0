#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The working file of this user, through which the server writes a backup
// and reads a restore: "_temp.gbk" in the program's working folder, which is
// created when missing.
namespace WorkFile {

std::string path();

// Whether `path` names the file at `workPath`, through any spelling or
// link, whether either exists or not.
bool isSameFile(const std::string& path, const std::string& workPath);

// Whether `path` names a file inside `folder` or below it, through any
// spelling or link, whether it exists or not.
bool isInside(const std::string& path, const std::string& folder);

// The folder `name` of the program's own inside the working folder, made
// when missing closed to every other user (0700): no one else may put a
// file there that the program would take for its own.
std::string ownFolder(const std::string& name);

// The first `largest` bytes of `path` when it is a regular file of this
// user's; nothing otherwise. Opened without following a link and without
// waiting: a link, a pipe or a device put in the place of one of the
// program's files is none of its own, and would have it read through the
// link or wait for a writer for ever.
std::optional<std::string> readOwn(const std::string& path, std::size_t largest);

} // namespace WorkFile
