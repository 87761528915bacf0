#pragma once

#include <cstddef>
#include <string>

// A small file the program reads whole (keys, a secret, a list of
// recipients): opened without waiting, so that a named pipe or a device
// named in its place never holds the run, refused unless it is a regular
// file, and read only up to a bound, so that /dev/zero or a huge file never
// fills the memory.
class SmallFile {
public:
    struct Options {
        std::size_t maxBytes = 1024 * 1024;
        // A secret: refused when its group or others may read it.
        bool ownerOnly = false;
    };

    // `file` names it in messages ("Le fichier du mot de passe /etc/x").
    // Throws std::runtime_error when it cannot be read, is not a regular
    // file, is bigger than the bound, or others may read a secret.
    static std::string read(const std::string& path, const std::string& file,
                            const Options& options);
};
