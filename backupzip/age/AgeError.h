#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// Every refusal of the age format library: what() is a sentence for the user.
class AgeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    // A header that does not follow the format; `detail` says where.
    static AgeError badHeader(std::string_view detail) {
        return AgeError("l'en-tête du fichier chiffré est illisible : " + std::string(detail));
    }
    // A key that cannot be read; `detail` never quotes it, since it may be a secret.
    static AgeError badKey(std::string_view detail) {
        return AgeError(std::string(badKeyPrefix) + std::string(detail));
    }
    // The same, for the key on line `line` of a key file.
    static AgeError badKeyAt(int line, std::string_view detail) {
        return AgeError("clé age illisible à la ligne " + std::to_string(line) + " : " +
                        std::string(detail));
    }
    // What a badKey() error says after its common start; the whole text for other errors.
    std::string_view detail() const noexcept {
        const std::string_view text = what();
        return text.starts_with(badKeyPrefix) ? text.substr(badKeyPrefix.size()) : text;
    }

private:
    static constexpr std::string_view badKeyPrefix = "clé age illisible : ";
};
