#pragma once

#include <string>

// How backup files are told apart: ".gbz" is compressed, ".gbk" plain, and
// the contents of a restore source have the last word.
namespace BackupFileName {

// From the last full stop of `path` on, provided no separator follows that
// full stop; otherwise empty. UTF-8.
std::string extension(const std::string& path);

// A backup target: true for ".gbz", false for ".gbk" (exactly, as typed);
// throws Exception "Le fichier à créer doit être de type gbz ou gbk"
// for any other name.
bool isCompressedTarget(const std::string& target);

// A restore source is read as compressed when its extension is ".gbz" in
// any case of A to Z.
bool isCompressedSource(const std::string& source);

// Whether the file at `path` starts as zstd data does (a frame or a
// skippable frame); false when it cannot be read.
bool startsAsZstd(const std::string& path);

} // namespace BackupFileName
