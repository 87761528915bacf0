#pragma once

#include <string>

// Secrets such as the master code are kept only as libsodium password hashes
// (Argon2id, interactive limits), in the text form crypto_pwhash_str gives.

// The hash of `password`, with a fresh random salt. Throws Exception when
// libsodium cannot start or runs out of memory.
std::string hashPassword(const std::string& password);

// True when `hash` is a password hash of exactly `password`. A hash that is
// empty or not in libsodium's form matches nothing.
bool passwordMatchesHash(const std::string& password, const std::string& hash);

// The password dialog's rule: a non-empty entry unlocks when it equals the
// expected password exactly (when one is given) or is the master code whose
// hash is `masterCodeHash` (when that setting is not empty).
bool entryUnlocks(const std::string& entry, const std::string& expected,
                  const std::string& masterCodeHash);
