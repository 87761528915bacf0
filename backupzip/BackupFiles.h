#pragma once

#include <string>

// Compresses `source` into `dest` with Zip; throws Exception when it fails.
// Creates no folder.
void ZipBackupFile(const std::string& source, const std::string& dest);

// Restores `dest` from `source` with UnZip, creating the folder of `dest`
// first when it is missing; throws Exception when UnZip fails.
void UnzipBackupFile(const std::string& source, const std::string& dest);
