#include "workflow/storage/BackupKeyFiles.h"

#include "backupzip/age/AgeError.h"
#include "backupzip/age/AgeKeyFile.h"
#include "files/PrivateFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

std::vector<AgeRecipient> BackupKeyFiles::recipients(const std::string& path) {
    const std::string file = "Le fichier des destinataires " + path;
    std::ifstream input(path, std::ios::binary);
    if (!input)
        throw std::runtime_error(file + " ne peut pas être lu : " + std::strerror(errno));
    const std::string text{std::istreambuf_iterator<char>(input), {}};
    if (input.bad())
        throw std::runtime_error(file + " ne peut pas être lu : " + std::strerror(errno));
    try {
        return AgeKeyFile::recipients(text);
    } catch (const AgeError& e) {
        throw AgeError(file + " : " + e.what());
    }
}

std::vector<AgeIdentity> BackupKeyFiles::identities(const std::string& path) {
    const std::string file = "Le fichier de la clé age " + path;
    const std::string text = PrivateFile::read(path, file);
    try {
        return AgeKeyFile::identities(text);
    } catch (const AgeError& e) {
        throw AgeError(file + " : " + e.what());
    }
}
