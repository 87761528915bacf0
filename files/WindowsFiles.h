#pragma once

#include <string>
#include <system_error>

// What the Windows file layer shares: paths cross into the wide calls of the
// system as UTF-16, and Windows error codes become std::system_error.
namespace WindowsFiles {

// A UTF-8 path as UTF-16; text that is not UTF-8 is refused
// (std::errc::invalid_argument), never guessed.
std::wstring widePath(const std::string& path);

// GetLastError() as an exception naming `what`. The codes that have a POSIX
// twin take it, so that their text is the one Linux gives ("No such file or
// directory", "No space left on device"); others keep the system's own text.
std::system_error lastError(const std::string& what);

} // namespace WindowsFiles
