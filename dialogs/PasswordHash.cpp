/*
 * Wraps libsodium's password hashing and decides whether an entry unlocks; both hashing and
 * verifying start the library first.
 */
#include "dialogs/PasswordHash.h"

#include "exceptions/Exception.h"

#include <sodium.h>

namespace {

void startSodium() {
    // The static runs sodium_init once; later calls only test the stored status, so a failed start
    // throws each time.
    static const int status = sodium_init();
    if (status < 0)
        throw Exception("La bibliothèque libsodium ne peut pas démarrer");
}

} // namespace

std::string hashPassword(const std::string& password) {
    startSodium();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Exception("Mémoire insuffisante pour calculer l'empreinte du mot de passe");
    // The buffer holds a zero-terminated string, so the conversion stops at its end.
    return hash;
}

bool passwordMatchesHash(const std::string& password, const std::string& hash) {
    // The verifier reads the hash as a C string of bounded length.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES ||
        hash.find('\0') != std::string::npos)
        return false;
    startSodium();
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool entryUnlocks(const std::string& entry, const std::string& expected,
                  const std::string& masterCodeHash) {
    // Comes first, so that an empty entry is refused whatever the other two arguments hold.
    if (entry.empty())
        return false;
    if (!expected.empty() && entry == expected)
        return true;
    // Reached only without a direct match, which spares the deliberately slow hash computation.
    return passwordMatchesHash(entry, masterCodeHash);
}
