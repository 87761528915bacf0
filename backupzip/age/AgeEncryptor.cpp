/*
 * Seals one file as age data, appending to the caller's vector. A random file key is wrapped in
 * stanzas, then begin() prepares the header and nonce in start_ before any data comes. encrypt()
 * and finish() write start_ out first, then seal chunks through stream_. encrypt() keeps the
 * latest chunk in pending_, because only finish() knows that it is the last; finish() is therefore
 * needed even for an empty file.
 */
#include "backupzip/age/AgeEncryptor.h"

#include "backupzip/age/AgeError.h"
#include "backupzip/age/AgeHeader.h"
#include "backupzip/age/ScryptStanza.h"
#include "backupzip/age/Sodium.h"
#include "backupzip/age/X25519Stanza.h"

#include <algorithm>
#include <sodium.h>
#include <stdexcept>

namespace {

AgeFileKey randomFileKey() {
    // Comes before the first random bytes are drawn; begin() draws the nonce without a start of
    // its own.
    Sodium::start();
    AgeFileKey fileKey;
    randombytes_buf(fileKey.data(), fileKey.size());
    return fileKey;
}

} // namespace

AgeEncryptor::AgeEncryptor(const std::vector<AgeRecipient>& recipients) {
    if (recipients.empty())
        throw AgeError("aucune clé publique age à qui chiffrer");
    const AgeFileKey fileKey = randomFileKey();
    std::vector<AgeStanza> stanzas;
    for (const AgeRecipient& recipient : recipients)
        stanzas.push_back(X25519Stanza::wrap(fileKey, recipient));
    begin(fileKey, stanzas);
}

AgeEncryptor::AgeEncryptor(const AgeFileKey& fileKey, const std::vector<AgeStanza>& stanzas) {
    begin(fileKey, stanzas);
}

AgeEncryptor AgeEncryptor::withPassphrase(std::string_view passphrase, int logN) {
    if (passphrase.empty())
        throw AgeError("phrase secrète vide");
    const AgeFileKey fileKey = randomFileKey();
    const std::span<const unsigned char> bytes(
        reinterpret_cast<const unsigned char*>(passphrase.data()), passphrase.size());
    return AgeEncryptor(fileKey, {ScryptStanza::wrap(fileKey, bytes, logN)});
}

void AgeEncryptor::begin(const AgeFileKey& fileKey, const std::vector<AgeStanza>& stanzas) {
    fileKey_ = fileKey;
    AgeStream::Nonce nonce;
    randombytes_buf(nonce.data(), nonce.size());
    start_ = AgeHeader::write(stanzas, fileKey);
    start_.append(reinterpret_cast<const char*>(nonce.data()), nonce.size());
    stream_.emplace(fileKey, nonce);
    pending_.reserve(AgeStream::chunkSize);
}

void AgeEncryptor::encrypt(const char* data, std::size_t size, std::vector<char>& out) {
    checkOpen();
    // Runs before writeStart(), while start_ still has the size that reserve() must count.
    reserve(out, size);
    writeStart(out);
    // With pending_ empty, 150000 bytes give two chunks of 65536 sealed straight from `data`, and
    // 18928 bytes wait in pending_. Exactly 65536 bytes would all wait.
    while (size > 0) {
        // A full chunk is sealed as not the last only once a byte follows it.
        if (pending_.size() == AgeStream::chunkSize) {
            stream_->seal(pending_.data(), pending_.size(), AgeStream::Chunk::NotLast, out);
            pending_.clear();
        } else if (pending_.empty() && size > AgeStream::chunkSize) {
            stream_->seal(data, AgeStream::chunkSize, AgeStream::Chunk::NotLast, out);
            data += AgeStream::chunkSize;
            size -= AgeStream::chunkSize;
        } else {
            const std::size_t part = std::min(size, AgeStream::chunkSize - pending_.size());
            pending_.insert(pending_.end(), data, data + part);
            data += part;
            size -= part;
        }
    }
}

void AgeEncryptor::finish(std::vector<char>& out) {
    checkOpen();
    reserve(out, 0);
    writeStart(out);
    // pending_ is empty here only when no data ever came, since encrypt() seals a full chunk only
    // when another byte follows it.
    stream_->seal(pending_.data(), pending_.size(), AgeStream::Chunk::Last, out);
    pending_.clear();
    finished_ = true;
}

void AgeEncryptor::checkOpen() const {
    if (finished_)
        throw std::logic_error("AgeEncryptor used after finish()");
}

void AgeEncryptor::writeStart(std::vector<char>& out) {
    out.insert(out.end(), start_.begin(), start_.end());
    // Once emptied, start_ adds nothing on later calls, so the header is written a single time.
    start_.clear();
    start_.shrink_to_fit();
}

// Room for what this call may append, grown geometrically so that a caller that keeps
// appending to one vector does not reallocate at each call.
void AgeEncryptor::reserve(std::vector<char>& out, std::size_t size) const {
    // An upper bound: 65536 pending bytes and one more count as 2 chunks, and so do 65536 with no
    // more, where finish() seals only one.
    const std::size_t chunks = (pending_.size() + size) / AgeStream::chunkSize + 1;
    const std::size_t needed =
        out.size() + start_.size() + pending_.size() + size + chunks * AgeStream::tagSize;
    if (needed > out.capacity())
        out.reserve(std::max(needed, 2 * out.capacity()));
}
