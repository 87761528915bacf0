// backuptool.exe: Zip and UnZip of Backup.dll from a command line, to make or
// open a .gbz by hand on Windows (or under wine) and take it elsewhere.
//   backuptool zip SOURCE DEST | backuptool unzip SOURCE DEST
// Paths are UTF-8, as the executable's manifest makes its code page.
#include "backupzip/library/Backup.h"

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    if (argc != 4 || (std::strcmp(argv[1], "zip") != 0 && std::strcmp(argv[1], "unzip") != 0)) {
        std::fprintf(stderr, "usage: backuptool zip|unzip SOURCE DEST\n");
        return 2;
    }
    const bool zip = std::strcmp(argv[1], "zip") == 0;
    if ((zip ? Zip(argv[2], argv[3]) : UnZip(argv[2], argv[3])) == 0)
        return 0;
    std::fprintf(stderr, "%s\n", BackupLastError());
    return 1;
}
