#pragma once

#include "backupzip/age/AgeDecryptor.h"
#include "workflow/storage/BackupKeys.h"

#include <span>

// What opens an encrypted backup (the age format) read by a restore: the
// identities given, else the file's own key, else a passphrase when the
// file was encrypted with one, asked for only then and only once.
class AgeOpening {
public:
    explicit AgeOpening(BackupKeys keys) : keys_(std::move(keys)) {}

    // The decryptor of the file that begins with `fileStart`. Throws KeyNeeded
    // when no key was given that could open it, and what asking the
    // passphrase throws.
    AgeDecryptor open(std::span<const char> fileStart);
    // The decryptor of the same file read again: with the key `first`
    // opened, so that a passphrase is not stretched (scrypt) a second time;
    // as open() did when `first` has not opened it. Throws as open() does.
    AgeDecryptor again(const AgeDecryptor& first);

private:
    AgeDecryptor decryptor();

    BackupKeys keys_;
    bool withPassphrase_ = false;
};
