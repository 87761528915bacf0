/*
 * Takes a secret from the first line of its file, which PrivateFile reads, and turns a refusal
 * into a UsageError.
 */
#include "cli/SecretFile.h"

#include "cli/UsageError.h"
#include "files/PrivateFile.h"

#include <stdexcept>

std::string SecretFile::read(const QString& path, const std::string& what) {
    const std::string name = path.toStdString();
    const std::string file = "Le fichier du " + what + " " + name;
    std::string content;
    try {
        content = PrivateFile::read(name, file);
    } catch (const std::runtime_error& e) {
        throw UsageError(e.what());
    }
    // Without a line end, find returns npos and the whole content is kept.
    std::string secret = content.substr(0, content.find('\n'));
    if (!secret.empty() && secret.back() == '\r')
        secret.pop_back();
    if (secret.empty())
        throw UsageError(file + " est vide");
    return secret;
}
