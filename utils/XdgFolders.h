#pragma once

#include <QStandardPaths>

#include <string>

// The folders of the XDG base-directory and user-directory rules, as Qt reads
// them: what the folders and the settings store of Linux are placed in.
namespace UtilsPlatform {

// The user's own folder of that kind; the empty string when it cannot be
// placed: no home folder and no absolute `xdgVariable` that overrides it, or
// a relative answer, which the XDG rules say to ignore.
std::string UserFolder(QStandardPaths::StandardLocation location,
                       const char* xdgVariable = nullptr);

// The first system-wide folder of that kind; the empty string when there is
// none.
std::string CommonFolder(QStandardPaths::StandardLocation location);

} // namespace UtilsPlatform
