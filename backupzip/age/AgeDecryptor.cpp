#include "backupzip/age/AgeDecryptor.h"

#include "backupzip/age/AgeError.h"
#include "backupzip/age/AgeHeader.h"
#include "backupzip/age/ScryptStanza.h"
#include "backupzip/age/Sodium.h"
#include "backupzip/age/X25519Stanza.h"

#include <algorithm>
#include <cstring>
#include <sodium.h>
#include <stdexcept>

namespace {

const char* const noKeyOpens = "le fichier chiffré ne s'ouvre avec aucune des clés données";
const char* const changed = "le fichier chiffré a été modifié ou abîmé";
const char* const cut = "le fichier chiffré est coupé avant sa fin";
const char* const cutOrChangedEnd = "le fichier chiffré est coupé ou modifié vers sa fin";
const char* const dataAfterEnd = "le fichier chiffré a des données après sa fin";

bool isScrypt(const AgeStanza& stanza) {
    return stanza.type == ScryptStanza::type;
}

} // namespace

bool AgeDecryptor::startsAsAge(std::span<const char> fileStart) noexcept {
    const std::string_view version = AgeHeader::versionLine;
    return fileStart.size() > version.size() &&
           std::memcmp(fileStart.data(), version.data(), version.size()) == 0 &&
           fileStart[version.size()] == '\n';
}

AgeDecryptor::AgeDecryptor(std::vector<AgeIdentity> identities)
    : identities_(std::move(identities)) {
    if (identities_.empty())
        throw AgeError("aucune clé age pour déchiffrer");
    Sodium::start();
    pending_.reserve(AgeStream::sealedChunkSize);
}

AgeDecryptor::AgeDecryptor(SecretBuffer passphrase, int maxLogN)
    : passphrase_(std::move(passphrase)), maxLogN_(maxLogN), byPassphrase_(true) {
    Sodium::start();
    pending_.reserve(AgeStream::sealedChunkSize);
}

AgeDecryptor::AgeDecryptor(KnownKey, const AgeFileKey& fileKey) : knownFileKey_(fileKey) {
    Sodium::start();
    pending_.reserve(AgeStream::sealedChunkSize);
}

AgeDecryptor AgeDecryptor::withFileKey(const AgeFileKey& fileKey) {
    return AgeDecryptor(KnownKey::Given, fileKey);
}

bool AgeDecryptor::needsPassphrase(std::span<const char> fileStart) noexcept {
    const std::string_view start(fileStart.data(), fileStart.size());
    // A stanza line: "-> scrypt SALT LOGN", never the header's first line.
    return start.find("\n-> scrypt ") != std::string_view::npos;
}

const AgeFileKey& AgeDecryptor::fileKey() const {
    if (!opened_)
        throw std::logic_error("AgeDecryptor::fileKey() before the header is read");
    return *fileKey_;
}

AgeDecryptor AgeDecryptor::withPassphrase(std::string passphrase, int maxLogN) {
    if (passphrase.empty())
        throw AgeError("phrase secrète vide");
    SecretBuffer secret(passphrase);
    sodium_memzero(passphrase.data(), passphrase.size());
    return AgeDecryptor(std::move(secret), maxLogN);
}

void AgeDecryptor::feed(const char* data, std::size_t size, std::vector<char>& out) {
    guarded([&] {
        std::span<const char> input(data, size);
        if (phase_ == Phase::Header)
            readHeader(input);
        if (phase_ == Phase::Nonce)
            readNonce(input);
        if (phase_ == Phase::Payload)
            readPayload(input, out);
    });
}

void AgeDecryptor::finish(std::vector<char>& out) {
    guarded([&] {
        if (phase_ != Phase::Payload)
            throw AgeError(cut);
        openLastChunk(out);
        phase_ = Phase::Finished;
    });
}

template <typename Step> void AgeDecryptor::guarded(Step step) {
    checkUsable();
    try {
        step();
    } catch (const AgeError& error) {
        failure_ = error.what();
        throw;
    }
}

void AgeDecryptor::checkUsable() const {
    if (failure_)
        throw AgeError(*failure_);
    if (phase_ == Phase::Finished)
        throw std::logic_error("AgeDecryptor used after finish()");
}

void AgeDecryptor::readHeader(std::span<const char>& input) {
    if (!header_->read(input))
        return;
    fileKey_ = fileKeyOf(header_->stanzas());
    // A changed stanza of another recipient, or a changed MAC.
    if (!AgeHeader::macMatches(*fileKey_, header_->macInput(), header_->mac()))
        throw AgeError(changed);
    header_.reset();
    opened_ = true;
    phase_ = Phase::Nonce;
}

AgeFileKey AgeDecryptor::fileKeyOf(const std::vector<AgeStanza>& stanzas) const {
    if (knownFileKey_)
        return *knownFileKey_;
    const bool scrypt = std::any_of(stanzas.begin(), stanzas.end(), isScrypt);
    if (scrypt && stanzas.size() != 1)
        throw AgeError::badHeader("un destinataire par phrase secrète doit y être seul");
    if (!byPassphrase_) {
        if (scrypt)
            throw AgeError("le fichier chiffré s'ouvre avec une phrase secrète, pas avec une clé");
        return fileKeyByIdentity(stanzas);
    }
    if (!scrypt)
        throw AgeError("le fichier chiffré s'ouvre avec une clé age, pas avec une phrase secrète");
    const std::optional<AgeFileKey> fileKey =
        ScryptStanza::unwrap(stanzas.front(), passphrase_.bytes(), maxLogN_);
    if (!fileKey)
        throw AgeError("phrase secrète incorrecte");
    return *fileKey;
}

// Stanzas of other types (a plugin's, or made up to keep parsers lenient) are skipped.
AgeFileKey AgeDecryptor::fileKeyByIdentity(const std::vector<AgeStanza>& stanzas) const {
    for (const AgeStanza& stanza : stanzas) {
        if (stanza.type != X25519Stanza::type)
            continue;
        for (const AgeIdentity& identity : identities_)
            if (std::optional<AgeFileKey> fileKey = X25519Stanza::unwrap(stanza, identity))
                return *fileKey;
    }
    throw AgeError(noKeyOpens);
}

void AgeDecryptor::readNonce(std::span<const char>& input) {
    if (input.empty())
        return;
    const std::size_t part = std::min(input.size(), nonce_.size() - nonceSize_);
    std::memcpy(nonce_.data() + nonceSize_, input.data(), part);
    nonceSize_ += part;
    input = input.subspan(part);
    if (nonceSize_ < nonce_.size())
        return;
    stream_.emplace(*fileKey_, nonce_);
    phase_ = Phase::Payload;
}

void AgeDecryptor::readPayload(std::span<const char> input, std::vector<char>& out) {
    while (!input.empty()) {
        // A full chunk is opened as not the last only once a byte follows it.
        if (pending_.size() == AgeStream::sealedChunkSize) {
            openMiddleChunk(pending_.data(), out);
            pending_.clear();
        } else if (pending_.empty() && input.size() > AgeStream::sealedChunkSize) {
            openMiddleChunk(input.data(), out);
            input = input.subspan(AgeStream::sealedChunkSize);
        } else {
            const std::size_t part =
                std::min(input.size(), AgeStream::sealedChunkSize - pending_.size());
            pending_.insert(pending_.end(), input.data(), input.data() + part);
            input = input.subspan(part);
        }
    }
}

void AgeDecryptor::openMiddleChunk(const char* sealed, std::vector<char>& out) {
    if (stream_->open(sealed, AgeStream::sealedChunkSize, false, out))
        return;
    // A full last chunk with bytes after it opens as the last one.
    const std::size_t before = out.size();
    if (stream_->open(sealed, AgeStream::sealedChunkSize, true, out)) {
        out.resize(before);
        throw AgeError(dataAfterEnd);
    }
    throw AgeError(changed);
}

void AgeDecryptor::openLastChunk(std::vector<char>& out) {
    if (pending_.size() < AgeStream::tagSize)
        throw AgeError(cut);
    const bool first = stream_->atFirstChunk();
    const std::size_t before = out.size();
    if (stream_->open(pending_.data(), pending_.size(), true, out)) {
        // Only an empty file ends in an empty chunk.
        if (pending_.size() == AgeStream::tagSize && !first) {
            out.resize(before);
            throw AgeError("le fichier chiffré est mal formé : son dernier bloc est vide");
        }
        pending_.clear();
        return;
    }
    // Cut right after a chunk that is not the last.
    if (pending_.size() == AgeStream::sealedChunkSize &&
        stream_->open(pending_.data(), pending_.size(), false, out)) {
        out.resize(before);
        throw AgeError(cut);
    }
    throw AgeError(cutOrChangedEnd);
}
