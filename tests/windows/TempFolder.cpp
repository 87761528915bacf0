/*
 * Makes a folder of its own for each object under a shared parent, and deletes it through
 * RemoveAll on destruction. The process id and a running counter form the name.
 */
#include "TempFolder.h"

#include "TestSupport.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

namespace {

const std::string Parent = "C:\\sr-tests";

} // namespace

TempFolder::TempFolder() {
    CreateDirectoryW(Wide(Parent).c_str(), nullptr);
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path =
            Parent + "\\" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
        // The call fails on an existing name, so success proves the folder new.
        if (CreateDirectoryW(Wide(path).c_str(), nullptr)) {
            FPath = path;
            return;
        }
    }
    throw std::runtime_error("cannot make a folder under " + Parent);
}

TempFolder::~TempFolder() {
    RemoveAll(FPath);
}

std::string TempFolder::File(std::string relative) const {
    std::replace(relative.begin(), relative.end(), '/', '\\');
    return FPath + "\\" + relative;
}
