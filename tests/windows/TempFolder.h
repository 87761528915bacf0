#pragma once

#include <string>

// A new empty folder on drive C:, under C:\sr-tests, removed with all it
// holds when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's full path, with a drive letter and backslashes.
    const std::string& Path() const { return FPath; }
    // `relative` inside the folder; '/' in it becomes '\'.
    std::string File(std::string relative) const;

private:
    std::string FPath;
};
