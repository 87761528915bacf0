#pragma once

#include "workflow/storage/AgeOpening.h"
#include "workflow/storage/BackupContents.h"
#include "workflow/storage/BackupKeys.h"
#include "workflow/storage/DecryptedInput.h"
#include "workflow/storage/HookedStream.h"
#include "workflow/storage/PageBackupFacts.h"
#include "workflow/storage/PeekedStart.h"
#include "workflow/storage/SourceStream.h"
#include "workflow/storage/WholeBackupCheck.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The backup a restore reads, opened once and read once from its start, so
// that a named pipe or a process substitution serves as well as a file
// (SourceFile), and an object of a store as well (SourceStream). An
// encrypted one (the age format) is decrypted with the keys given. Its first
// plain bytes decide whether it is unpacked
// (BackupFileName::readsAsCompressed) and give the page size of the database
// it was made from; they are kept for the data that follows. What the backup
// holds (BackupContents) is read beforehand from the end of a regular file
// or an object; a pipe has no end to read first.
class BackupSource {
public:
    using WaitHook = SourceStream::WaitHook;

    // Opens `path`, reading nothing yet; `keys` open it when it is
    // encrypted. Throws std::system_error (SourceFile).
    explicit BackupSource(const std::string& path, const BackupKeys& keys = {});
    // The backup `name` whose bytes `stream` gives.
    BackupSource(const std::string& name, std::unique_ptr<SourceStream> stream,
                 const BackupKeys& keys);
    BackupSource(const BackupSource&) = delete;
    BackupSource& operator=(const BackupSource&) = delete;
    ~BackupSource() = default;

    const std::string& path() const noexcept { return path_; }
    bool isPipe() const { return stream_.stream().isPipe(); }
    std::optional<BackupContents> contents() const;
    // Where a page-level backup stands in its chain (NbzFormat), read as
    // contents() is.
    std::optional<PageBackupFacts> pageFacts() const;
    // After start(): an encrypted regular file is read whole once, so that a
    // changed or cut one is refused before anything relies on its start. A
    // pipe cannot be read twice and is not. Throws as start() does.
    void checkWhole(const WaitHook& whileWaiting);

    // Reads the start of the file and of the plain backup; `whileWaiting`
    // as in SourceFile::read. Throws what reading throws: std::system_error,
    // std::runtime_error (zstd's texts), AgeError (a key that does not fit,
    // a changed or cut file), and what `whileWaiting` throws.
    void start(const WaitHook& whileWaiting);
    // Whether the file is unpacked: as its start says once read, until
    // then as its name says.
    bool compressed() const noexcept { return compressed_; }
    // Whether its start is that of an encrypted file, once start() has read it.
    bool encrypted() const noexcept { return encrypted_; }
    // From the start of the plain backup, once start() has read it.
    std::optional<std::uint32_t> pageSize() const;

    // Fills `buffer` with up to `size` bytes of the plain backup, from its
    // start; fewer only at its end. After start(); throws as it does.
    std::size_t read(char* buffer, std::size_t size, const WaitHook& whileWaiting);
    // Once read() has given every byte: whether they are the whole backup
    // (WholeBackupCheck).
    bool provenWhole() const { return compressed_ && whole_.proven(); }

private:
    // The pieces of the reading, each reading the one before: the stored
    // bytes (stream_) and their start, their decryption when the start is
    // that of an encrypted file, the start of the file as kept (which
    // decides compressed_), the plain backup (BackupReader) and its start.
    // Only the last is kept here; each piece owns the one it reads.
    std::string path_;
    HookedStream stream_;
    AgeOpening opening_;
    bool compressed_;
    bool encrypted_ = false;
    // For checkWhole(): the key it opened the file with.
    std::shared_ptr<DecryptedInput> decryption_;
    std::optional<PeekedStart> plain_;
    WholeBackupCheck whole_;
};
