/*
 * Decrypts an age file from pieces of any size, as a state machine held in phase_. feed() runs the
 * header, nonce and payload steps in that order over one shared span: each takes bytes from its
 * front and moves phase_ on when it has all it needs, so one call can pass through several phases.
 * The payload step holds back a full chunk until a later byte proves that it isn't the last, and
 * finish() opens what was held back as the last chunk. Both run inside guarded(), which records an
 * AgeError so that later calls fail alike.
 */
#include "backupzip/age/AgeDecryptor.h"

#include "backupzip/age/AgeError.h"
#include "backupzip/age/AgeHeader.h"
#include "backupzip/age/FileKeyIdentity.h"
#include "backupzip/age/ScryptIdentity.h"
#include "backupzip/age/SecretBuffer.h"
#include "backupzip/age/Sodium.h"
#include "backupzip/age/X25519Identities.h"

#include <algorithm>
#include <cstring>
#include <sodium.h>
#include <stdexcept>

namespace {

const char* const changed = "le fichier chiffré a été modifié ou abîmé";
const char* const cut = "le fichier chiffré est coupé avant sa fin";
const char* const cutOrChangedEnd = "le fichier chiffré est coupé ou modifié vers sa fin";
const char* const dataAfterEnd = "le fichier chiffré a des données après sa fin";

using Chunk = AgeStream::Chunk;

} // namespace

bool AgeDecryptor::startsAsAge(std::span<const char> fileStart) noexcept {
    const std::string_view version = AgeHeader::versionLine;
    // The strict comparison leaves room for the newline read at index size(): the version line has
    // 21 characters, so fewer than 22 bytes give false.
    return fileStart.size() > version.size() &&
           std::memcmp(fileStart.data(), version.data(), version.size()) == 0 &&
           fileStart[version.size()] == '\n';
}

// The public constructor and both factories end here, so identities_ holds one entry, as
// fileKeyOf() needs when it calls front().
AgeDecryptor::AgeDecryptor(Asking, std::unique_ptr<StanzaIdentity> identity) {
    identities_.push_back(std::move(identity));
    Sodium::start();
    // readPayload() never lets pending_ exceed one sealed chunk, and clear() keeps the capacity,
    // so this one reservation serves the whole file.
    pending_.reserve(AgeStream::sealedChunkSize);
}

AgeDecryptor::AgeDecryptor(std::vector<AgeIdentity> identities)
    : AgeDecryptor(Asking::Identity, std::make_unique<X25519Identities>(std::move(identities))) {}

AgeDecryptor AgeDecryptor::withFileKey(const AgeFileKey& fileKey) {
    return AgeDecryptor(Asking::Identity, std::make_unique<FileKeyIdentity>(fileKey));
}

bool AgeDecryptor::needsPassphrase(std::span<const char> fileStart) noexcept {
    // A start cut before the end of the stanza's type gives false, so the caller must pass enough
    // bytes to reach past it.
    const std::string_view start(fileStart.data(), fileStart.size());
    // A stanza line: "-> scrypt SALT LOGN", never the header's first line.
    return start.find("\n-> scrypt ") != std::string_view::npos;
}

const AgeFileKey& AgeDecryptor::fileKey() const {
    // Tests opened_ and not fileKey_, because readHeader() fills fileKey_ before the MAC has been
    // checked.
    if (!opened_)
        throw std::logic_error("AgeDecryptor::fileKey() before the header is read");
    return *fileKey_;
}

AgeDecryptor AgeDecryptor::withPassphrase(std::string passphrase, int maxLogN) {
    if (passphrase.empty())
        throw AgeError("phrase secrète vide");
    SecretBuffer secret(passphrase);
    // The wipe has to come after `secret` is built from the passphrase. It clears this function's
    // own string, not one that the caller still holds.
    sodium_memzero(passphrase.data(), passphrase.size());
    return AgeDecryptor(Asking::Identity,
                        std::make_unique<ScryptIdentity>(std::move(secret), maxLogN));
}

void AgeDecryptor::feed(const char* data, std::size_t size, std::vector<char>& out) {
    guarded([&] {
        std::span<const char> input(data, size);
        // Separate tests, so that bytes left by one step go on to the next within the same call.
        // If a later chunk is refused, the plaintext of the chunks before it stays in `out`.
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
        // Any earlier phase means that the file ended inside its header or nonce; an empty file is
        // refused here too.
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
    // The MAC's key is derived from the file key, so the stanzas must be unwrapped before the
    // header can be authenticated.
    fileKey_ = fileKeyOf(header_->stanzas());
    // A changed stanza of another recipient, or a changed MAC.
    if (!AgeHeader::macMatches(*fileKey_, header_->macInput(), header_->mac()))
        throw AgeError(changed);
    // Frees the header text, but only after the MAC check, since macInput() is a view into it.
    header_.reset();
    opened_ = true;
    phase_ = Phase::Nonce;
}

// As age: the first identity that finds a key gives it; when none does, the first says why,
// the decryptor's identities being of one kind.
AgeFileKey AgeDecryptor::fileKeyOf(const std::vector<AgeStanza>& stanzas) const {
    for (const std::unique_ptr<StanzaIdentity>& identity : identities_)
        if (std::optional<AgeFileKey> fileKey = identity->unwrap(stanzas))
            return *fileKey;
    throw AgeError(identities_.front()->mismatch(stanzas));
}

void AgeDecryptor::readNonce(std::span<const char>& input) {
    if (input.empty())
        return;
    // nonceSize_ counts the bytes already received, so a nonce split over several calls is filled
    // on from where the last one stopped.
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
    // With pending_ empty, an input of 70000 bytes has its first 65552 opened in place and the
    // other 4448 kept. An input of exactly 65552 is kept whole, since it may be the last chunk.
    // Opening a full pending_ takes no input, so the loop then turns again with room for more.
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
    if (stream_->open(sealed, AgeStream::sealedChunkSize, Chunk::NotLast, out))
        return;
    // A full last chunk with bytes after it opens as the last one.
    const std::size_t before = out.size();
    if (stream_->open(sealed, AgeStream::sealedChunkSize, Chunk::Last, out)) {
        // That open succeeded and appended plaintext, which is dropped so that a refused chunk
        // adds nothing to `out`.
        out.resize(before);
        throw AgeError(dataAfterEnd);
    }
    throw AgeError(changed);
}

void AgeDecryptor::openLastChunk(std::vector<char>& out) {
    // Even an empty last chunk carries its tag, so fewer bytes than that, zero included, cannot be
    // a chunk.
    if (pending_.size() < AgeStream::tagSize)
        throw AgeError(cut);
    // Asked before open(), so that the answer is about this chunk and not the one after it.
    const bool first = stream_->atFirstChunk();
    const std::size_t before = out.size();
    if (stream_->open(pending_.data(), pending_.size(), Chunk::Last, out)) {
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
        stream_->open(pending_.data(), pending_.size(), Chunk::NotLast, out)) {
        out.resize(before);
        throw AgeError(cut);
    }
    // Neither flag opens the bytes. A cut inside a chunk and a changed byte both fail the tag
    // check in the same way, so the message names both.
    throw AgeError(cutOrChangedEnd);
}
