#pragma once

#include "backupzip/age/AgeError.h"

// An encrypted backup read without anything that could open it: no
// identity, no key of the file, no passphrase for one encrypted with a
// passphrase. The text says so without naming how a face gives a key: each
// face adds that in its own words.
class KeyNeeded : public AgeError {
public:
    KeyNeeded() : AgeError("la sauvegarde est chiffrée : il faut la clé qui l'ouvre") {}
};
