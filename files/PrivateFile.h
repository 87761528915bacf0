#pragma once

#include <string>

// A file that holds a secret (a password, a private key), so that the secret
// never shows in the list of processes. It is read whole as a SmallFile, and
// refused when its group or others may read it: the secret would be one no
// more.
class PrivateFile {
public:
    // `file` names it in messages ("Le fichier du mot de passe /etc/x").
    // Throws std::runtime_error when it cannot be read, is not a regular file,
    // is bigger than a secret file has reason to be, or others may read it.
    static std::string read(const std::string& path, const std::string& file);
};
