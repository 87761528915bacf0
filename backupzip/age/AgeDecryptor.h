#pragma once

#include "backupzip/age/AgeHeaderReader.h"
#include "backupzip/age/AgeIdentity.h"
#include "backupzip/age/AgeStream.h"
#include "backupzip/age/SecretBytes.h"
#include "backupzip/age/StanzaIdentity.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Decrypts one age file as its bytes come: the header is read and authenticated first, then
// each chunk's plaintext is handed out only once its tag is checked. It keeps at most one
// sealed chunk (64 KiB and 16 bytes) and the header, whatever the file's size.
//
// The file key comes from the header's stanzas through identities (StanzaIdentity), asked in
// turn as age does: X25519 keys, a passphrase, or the key itself when it is known already.
//
// Every refusal is an AgeError whose text says what is wrong with the file. Once one is
// thrown, feed() and finish() throw it again.
class AgeDecryptor {
public:
    // Whether the first bytes of a file are those of an age file ("age-encryption.org/v1\n").
    static bool startsAsAge(std::span<const char> fileStart) noexcept;

    // Files for X25519 recipients; throws AgeError when `identities` is empty.
    explicit AgeDecryptor(std::vector<AgeIdentity> identities);
    // A file for a passphrase (scrypt): one asking more work than 2^maxLogN is refused
    // (2^22 takes 4 GiB, age's own bound). The passphrase is wiped when the decryptor goes;
    // an empty one throws AgeError.
    static AgeDecryptor withPassphrase(std::string passphrase, int maxLogN = 22);
    // A file whose key is known already: kept by the program that encrypted it, so that it
    // reads back what it wrote without any identity, or found by an earlier decryptor. The
    // header's MAC and every chunk are checked as with a key found in the header.
    static AgeDecryptor withFileKey(const AgeFileKey& fileKey);
    // Whether the header begun by `fileStart` is for a passphrase (a scrypt stanza).
    static bool needsPassphrase(std::span<const char> fileStart) noexcept;

    // Appends to `out` the plaintext of every chunk complete and authenticated so far.
    // Throws AgeError: not an age file, a bad header, no key that opens it, a changed byte,
    // data after the last chunk.
    void feed(const char* data, std::size_t size, std::vector<char>& out);
    // The end of the file: opens its last chunk; throws AgeError for a file cut short
    // or changed near its end. feed() and finish() then throw std::logic_error.
    void finish(std::vector<char>& out);
    // Whether the header has been read, the file key found and the header authenticated.
    bool opened() const noexcept { return opened_; }
    // The file's key, once opened(); throws std::logic_error before.
    const AgeFileKey& fileKey() const;

private:
    enum class Phase { Header, Nonce, Payload, Finished };

    // A decryptor that asks `identity` for the file key. The tag leaves AgeDecryptor({}) to
    // the X25519 constructor, which refuses it for want of a key.
    enum class Asking { Identity };
    AgeDecryptor(Asking, std::unique_ptr<StanzaIdentity> identity);

    // Runs a step, keeping the AgeError it throws for later calls.
    template <typename Step> void guarded(Step step);
    void checkUsable() const;
    void readHeader(std::span<const char>& input);
    AgeFileKey fileKeyOf(const std::vector<AgeStanza>& stanzas) const;
    void readNonce(std::span<const char>& input);
    void readPayload(std::span<const char> input, std::vector<char>& out);
    void openMiddleChunk(const char* sealed, std::vector<char>& out);
    void openLastChunk(std::vector<char>& out);

    std::vector<std::unique_ptr<StanzaIdentity>> identities_; // asked in turn

    Phase phase_ = Phase::Header;
    std::optional<std::string> failure_;
    std::optional<AgeHeaderReader> header_{std::in_place};
    bool opened_ = false;
    std::optional<AgeFileKey> fileKey_; // once the header is read
    AgeStream::Nonce nonce_{};
    std::size_t nonceSize_ = 0;
    std::optional<AgeStream> stream_;
    std::vector<char> pending_;
};
