#pragma once

#include <string>

// The folder part of a path, with its final slash; empty when there is none.
std::string folderPart(const std::string& path);

// A rename is on disk only once its folder is (the current folder for an
// empty one). A failure comes after the target has been replaced, when
// nothing can be undone, so it is not reported.
void syncFolder(const std::string& folder) noexcept;
