#pragma once

#include <string>
#include <string_view>

// How backup files are told apart: ".gbz" is compressed, ".gbk" plain, and
// the contents of a restore source have the last word.
namespace BackupFileName {

// From the last full stop of `path` on, provided no separator follows that
// full stop; otherwise empty. UTF-8.
std::string extension(const std::string& path);

// An encrypted backup target: ".age" after ".gbz" or ".gbk".
bool isEncryptedTarget(const std::string& target);

// A backup target: true for ".gbz", false for ".gbk" (exactly, as typed,
// before an ".age" that encrypts it); throws Exception "Le fichier à créer
// doit être de type gbz ou gbk" for any other name.
bool isCompressedTarget(const std::string& target);

// A page-level backup (NbzFormat): ".nbz" in any case of A to Z.
bool isPageBackup(const std::string& name);

// A restore source is read as compressed when its extension is ".gbz" in
// any case of A to Z.
bool isCompressedSource(const std::string& source);

// Whether the restore source `source`, whose first bytes (up to 64 KiB) are
// `start`, is read as compressed: zstd data is, the start of a backup of
// gbak is not, whatever the name says; anything else goes by the name, and
// is refused by the unpacking or by the server.
bool readsAsCompressed(std::string_view start, const std::string& source);

} // namespace BackupFileName
