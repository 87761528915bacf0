#pragma once

#include "files/FileDescriptor.h"

#include <string>

// Holds the working file of this user for one operation. Two operations at
// once (two windows, a scheduled run beside the window) would otherwise
// write and read the one working file under each other.
//
// The lock is taken on the working file's folder, which exists whatever the
// working file's state (absent, a pipe, a file the server wrote) and needs
// no file of its own. It goes with the process, so a killed operation never
// leaves it behind.
//
// Every operation takes it before it uses the working folder: the folder is
// checked first (WorkFolderCheck), so that no operation reads back or
// writes into a folder that another user may change.
class WorkFileLock {
public:
    // Checks the folder of `workPath`, throwing WorkFolderCheck's Exception
    // when another user may change it, then takes the lock at once or throws
    // Exception "Le fichier de travail <workPath> est déjà utilisé par une
    // autre sauvegarde ou restauration". A folder that cannot be locked at
    // all (missing, or a file system without locks) is let through
    // unlocked: no operation depends on a lock the file system cannot give.
    explicit WorkFileLock(const std::string& workPath);

private:
    // The locked folder, open; none when it could not be locked at all.
    FileDescriptor folder_;
};
