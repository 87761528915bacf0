#include "backupzip/age/Sodium.h"

#include "backupzip/age/AgeError.h"

#include <sodium.h>

void Sodium::start() {
    // Cheap once done, and safe from several threads.
    if (sodium_init() < 0)
        throw AgeError("la bibliothèque de chiffrement libsodium ne démarre pas");
}
