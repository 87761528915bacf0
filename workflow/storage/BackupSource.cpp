/*
 * Turns a stored backup into plain bytes through a chain of readers that start() builds: raw
 * bytes, decryption when the start is that of an age file, then BackupReader, with the start
 * peeked at between them. read() pulls from the last one, plain_, so start() must come first. On
 * the way, whole_ is told of the stored and the plain bytes. checkWhole() works on a second
 * stream, so the first keeps its place.
 */
#include "workflow/storage/BackupSource.h"

#include "backupzip/codec/BackupReader.h"
#include "firebird/BackupHeader.h"
#include "workflow/storage/BackupFileName.h"
#include "workflow/storage/FileStream.h"
#include "workflow/storage/GbzFormat.h"
#include "workflow/storage/NbzFormat.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace {

// Enough for zstd's magic number and for gbak's first records, which hold
// the page size.
constexpr std::size_t startSize = 64 * 1024;

std::string_view textOf(std::span<const char> bytes) {
    return {bytes.data(), bytes.size()};
}

// Reads `stream` to its end through `check`, which throws on a changed or
// cut file.
void decryptWhole(SourceStream& stream, AgeDecryptor check,
                  const SourceStream::WaitHook& whileWaiting) {
    std::vector<char> raw(startSize);
    std::vector<char> plain;
    for (;;) {
        // A read shorter than asked marks the end, so a file of exactly 64 KiB takes a second,
        // empty read before finish().
        raw.resize(stream.read(raw.data(), startSize, whileWaiting));
        plain.clear();
        check.feed(raw.data(), raw.size(), plain);
        if (raw.size() < startSize)
            break;
    }
    check.finish(plain);
}

} // namespace

BackupSource::BackupSource(const std::string& path, const BackupKeys& keys)
    : BackupSource(path, std::make_unique<FileStream>(path), keys) {}

BackupSource::BackupSource(const std::string& name, std::unique_ptr<SourceStream> stream,
                           const BackupKeys& keys)
    : path_(name), stream_(std::move(stream)), opening_(keys),
      compressed_(BackupFileName::isCompressedSource(name)) {}

std::optional<BackupContents> BackupSource::contents() const {
    return GbzFormat::contentsOf(stream_.stream());
}

std::optional<PageBackupFacts> BackupSource::pageFacts() const {
    return NbzFormat::factsOf(stream_.stream());
}

void BackupSource::start(const WaitHook& whileWaiting) {
    stream_.waitWith(whileWaiting);
    auto raw = std::make_shared<PeekedStart>(
        [this](char* buffer, std::size_t size) { return stream_.read(buffer, size); }, startSize);
    PeekedStart::Input kept = [raw](char* buffer, std::size_t size) {
        return raw->read(buffer, size);
    };
    encrypted_ = AgeDecryptor::startsAsAge(raw->start());
    if (encrypted_) {
        decryption_ =
            std::make_shared<DecryptedInput>(std::move(kept), opening_.open(raw->start()));
        kept = [decryption = decryption_](char* buffer, std::size_t size) {
            return decryption->read(buffer, size);
        };
    }
    auto file = std::make_shared<PeekedStart>(std::move(kept), startSize);
    compressed_ = BackupFileName::readsAsCompressed(textOf(file->start()), path_);
    auto reader = std::make_shared<BackupReader>(
        [this, file](char* buffer, std::size_t size) {
            // Noted after decryption and before unpacking, so whole_ sees the bytes of the backup
            // file itself and not those of its encrypted form.
            const std::size_t count = file->read(buffer, size);
            whole_.sawStored(buffer, count);
            return count;
        },
        compressed_);
    plain_.emplace([reader](char* buffer, std::size_t size) { return reader->read(buffer, size); },
                   startSize);
}

std::optional<std::uint32_t> BackupSource::pageSize() const {
    // Before start() there is no plain_ to look into, so an empty text is searched instead.
    return BackupHeader::pageSizeIn(plain_ ? textOf(plain_->start()) : std::string_view());
}

std::size_t BackupSource::read(char* buffer, std::size_t size, const WaitHook& whileWaiting) {
    // The chained readers take no hook, so it is handed to stream_, where their reads end up.
    stream_.waitWith(whileWaiting);
    const std::size_t count = plain_->read(buffer, size);
    whole_.sawPlain(count);
    return count;
}

void BackupSource::checkWhole(const WaitHook& whileWaiting) {
    // decryption_ is set only by start() and only for an encrypted file, so in other cases this
    // returns without reading.
    if (!decryption_ || isPipe())
        return;
    decryptWhole(*stream_.stream().again(), opening_.again(decryption_->decryptor()), whileWaiting);
}
