#pragma once

#include "backupzip/age/AgeRecipient.h"
#include "backupzip/age/AgeStanza.h"
#include "backupzip/age/AgeStream.h"
#include "backupzip/age/SecretBytes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Encrypts one file to the age format as its bytes come: the header and payload nonce first,
// then chunks of 64 KiB. It keeps at most one chunk of plaintext, whatever the file's size.
class AgeEncryptor {
public:
    // One X25519 stanza per recipient; throws AgeError when there is none.
    explicit AgeEncryptor(const std::vector<AgeRecipient>& recipients);
    // A passphrase recipient (scrypt), alone in the header as age requires; work factor 2^logN,
    // 2^18 by default as age's own (about a second and 256 MiB). Throws AgeError for an empty
    // passphrase or a logN out of 1..30.
    static AgeEncryptor withPassphrase(std::string_view passphrase, int logN = 18);

    // Appends to `out` the header and payload nonce on the first call, then the sealed
    // chunks that `data` completes. The last chunk, full or not, waits for more data or
    // for finish().
    void encrypt(const char* data, std::size_t size, std::vector<char>& out);
    // Appends the last chunk (the only one that may be short, empty only in an empty
    // file). encrypt() and finish() then throw std::logic_error.
    void finish(std::vector<char>& out);
    // The file's key: with it the writer reads back what it wrote
    // (AgeDecryptor::withFileKey) on a machine that holds no identity.
    const AgeFileKey& fileKey() const noexcept { return fileKey_; }

private:
    AgeEncryptor(const AgeFileKey& fileKey, const std::vector<AgeStanza>& stanzas);

    void begin(const AgeFileKey& fileKey, const std::vector<AgeStanza>& stanzas);
    void checkOpen() const;
    void writeStart(std::vector<char>& out);
    void reserve(std::vector<char>& out, std::size_t size) const;

    AgeFileKey fileKey_;
    std::string start_; // the header and the payload nonce, until written
    std::optional<AgeStream> stream_;
    std::vector<char> pending_;
    bool finished_ = false;
};
