#pragma once

#include <string>

// Compresses `source` into `dest` with Zip; throws Exception "Impossible de
// zipper le fichier <source> en <dest>: <why>" when it fails, the reason
// given by BackupLastError. Creates no folder.
void ZipBackupFile(const std::string& source, const std::string& dest);

// Restores `dest` from `source` with UnZip, creating the folder of `dest`
// first when it is missing; throws Exception "Impossible de dézipper le
// fichier <source> en <dest>: <why>" when UnZip fails.
void UnzipBackupFile(const std::string& source, const std::string& dest);
