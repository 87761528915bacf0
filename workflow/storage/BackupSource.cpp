#include "workflow/storage/BackupSource.h"

#include "backupzip/age/AgeError.h"
#include "firebird/BackupHeader.h"
#include "workflow/storage/BackupFileName.h"
#include "workflow/storage/FileStream.h"
#include "workflow/storage/GbzFormat.h"

#include <algorithm>
#include <cstddef>

namespace {

// Enough for zstd's magic number and for gbak's first records, which hold
// the page size.
constexpr std::size_t startSize = 64 * 1024;

} // namespace

BackupSource::BackupSource(const std::string& path, const BackupKeys& keys)
    : BackupSource(path, std::make_unique<FileStream>(path), keys) {}

BackupSource::BackupSource(const std::string& name, std::unique_ptr<SourceStream> stream,
                           const BackupKeys& keys)
    : path_(name), file_(std::move(stream)), keys_(keys),
      compressed_(BackupFileName::isCompressedSource(name)) {}

std::optional<BackupContents> BackupSource::contents() const {
    return file_->contents();
}

std::optional<PageBackupFacts> BackupSource::pageFacts() const {
    return file_->pageFacts();
}

void BackupSource::start(const WaitHook& whileWaiting) {
    whileWaiting_ = &whileWaiting;
    rawStart_.resize(startSize);
    rawStart_.resize(file_->read(rawStart_.data(), rawStart_.size(), whileWaiting));
    encrypted_ = AgeDecryptor::startsAsAge({rawStart_.data(), rawStart_.size()});
    if (encrypted_)
        decryptor_.emplace(decryptor());
    fileStart_.resize(startSize);
    fileStart_.resize(readDecrypted(fileStart_.data(), fileStart_.size()));
    fileEnded_ = fileStart_.size() < startSize;
    compressed_ = BackupFileName::readsAsCompressed({fileStart_.data(), fileStart_.size()}, path_);
    reader_.emplace([this](char* buffer, std::size_t size) { return readFile(buffer, size); },
                    compressed_);
    plainStart_.resize(startSize);
    plainStart_.resize(reader_->read(plainStart_.data(), plainStart_.size()));
}

std::optional<std::uint32_t> BackupSource::pageSize() const {
    return BackupHeader::pageSizeIn({plainStart_.data(), plainStart_.size()});
}

std::size_t BackupSource::read(char* buffer, std::size_t size, const WaitHook& whileWaiting) {
    std::size_t count = std::min(size, plainStart_.size() - plainStartUsed_);
    std::copy_n(plainStart_.begin() + static_cast<std::ptrdiff_t>(plainStartUsed_), count, buffer);
    plainStartUsed_ += count;
    if (count < size) {
        whileWaiting_ = &whileWaiting;
        count += reader_->read(buffer + count, size - count);
    }
    whole_.sawPlain(count);
    return count;
}

std::size_t BackupSource::readFile(char* buffer, std::size_t size) {
    std::size_t count = std::min(size, fileStart_.size() - fileStartUsed_);
    std::copy_n(fileStart_.begin() + static_cast<std::ptrdiff_t>(fileStartUsed_), count, buffer);
    fileStartUsed_ += count;
    if (count < size && !fileEnded_) {
        const std::size_t more = readDecrypted(buffer + count, size - count);
        fileEnded_ = more < size - count;
        count += more;
    }
    whole_.sawStored(buffer, count);
    return count;
}

// A passphrase is asked for only when the file was encrypted with one, and
// only once.
AgeDecryptor BackupSource::decryptor() {
    if (!keys_.identities.empty())
        return AgeDecryptor(keys_.identities);
    if (keys_.fileKey)
        return AgeDecryptor::withFileKey(*keys_.fileKey);
    const bool withPassphrase = AgeDecryptor::needsPassphrase({rawStart_.data(), rawStart_.size()});
    if (withPassphrase && keys_.passphrase.empty() && keys_.askPassphrase)
        keys_.passphrase = keys_.askPassphrase();
    if (withPassphrase && !keys_.passphrase.empty())
        return AgeDecryptor::withPassphrase(keys_.passphrase);
    throw AgeError("la sauvegarde est chiffrée : il faut la clé qui l'ouvre (--identity)");
}

void BackupSource::checkWhole(const WaitHook& whileWaiting) {
    if (!decryptor_ || file_->isPipe())
        return;
    const std::unique_ptr<SourceStream> again = file_->again();
    // The key the start of the file opened: a passphrase is not stretched
    // (scrypt) a second time.
    AgeDecryptor check =
        decryptor_->opened() ? AgeDecryptor::withFileKey(decryptor_->fileKey()) : decryptor();
    std::vector<char> raw(startSize);
    std::vector<char> plain;
    for (;;) {
        raw.resize(again->read(raw.data(), startSize, whileWaiting));
        plain.clear();
        check.feed(raw.data(), raw.size(), plain);
        if (raw.size() < startSize)
            break;
    }
    check.finish(plain);
}

std::size_t BackupSource::readDecrypted(char* buffer, std::size_t size) {
    if (!decryptor_)
        return readRaw(buffer, size);
    std::size_t count = 0;
    while (count < size) {
        if (decryptedUsed_ == decrypted_.size()) {
            if (decryptionEnded_)
                break;
            decrypted_.clear();
            decryptedUsed_ = 0;
            rawChunk_.resize(startSize);
            rawChunk_.resize(readRaw(rawChunk_.data(), rawChunk_.size()));
            decryptor_->feed(rawChunk_.data(), rawChunk_.size(), decrypted_);
            if (rawChunk_.size() < startSize) {
                decryptor_->finish(decrypted_);
                decryptionEnded_ = true;
            }
            continue;
        }
        const std::size_t part = std::min(size - count, decrypted_.size() - decryptedUsed_);
        std::copy_n(decrypted_.begin() + static_cast<std::ptrdiff_t>(decryptedUsed_), part,
                    buffer + count);
        decryptedUsed_ += part;
        count += part;
    }
    return count;
}

std::size_t BackupSource::readRaw(char* buffer, std::size_t size) {
    std::size_t count = std::min(size, rawStart_.size() - rawStartUsed_);
    std::copy_n(rawStart_.begin() + static_cast<std::ptrdiff_t>(rawStartUsed_), count, buffer);
    rawStartUsed_ += count;
    if (count < size && rawStart_.size() == startSize)
        count += file_->read(buffer + count, size - count, *whileWaiting_);
    return count;
}
