#pragma once

#include <string>

// The working file of this user, through which the server writes a backup
// and reads a restore: "_temp.gbk" in the program's working folder, which is
// created when missing.
namespace WorkFile {

std::string path();

// Whether `path` names the file at `workPath`, through any spelling or
// link, whether either exists or not.
bool isSameFile(const std::string& path, const std::string& workPath);

// Deletes `path` when it names anything; never fails.
void removeQuietly(const std::string& path) noexcept;

} // namespace WorkFile
