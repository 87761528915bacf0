/*
 * Reads a key file as text, parses it as age recipients or identities, and rethrows a parse error
 * with the file's name in front.
 */
#include "workflow/storage/BackupKeyFiles.h"

#include "backupzip/age/AgeError.h"
#include "backupzip/age/AgeKeyFile.h"
#include "files/PrivateFile.h"
#include "files/SmallFile.h"

std::vector<AgeRecipient> BackupKeyFiles::recipients(const std::string& path) {
    const std::string file = "Le fichier des destinataires " + path;
    // Read outside the try, so a failure to read leaves as it was thrown, without the prefix added
    // below.
    const std::string text = SmallFile::read(path, file, {});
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
