#pragma once

#include "backupzip/codec/ReadAhead.h"
#include "workflow/storage/BackupSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// A backup file of this machine (BackupSource: a .gbk, a .gbz unpacked on
// the way, or a pipe bringing either) as the server reads it over the
// service connection. Its start is read first, for the page size the
// restore needs; the rest is read ahead on a thread while the server works.
// Failures are Exception "Impossible de lire le fichier <path>: <why>".
class StreamedSource {
public:
    // Reads `source`, whose start is read, from there on; `source` outlives
    // this object.
    explicit StreamedSource(BackupSource& source);

    // The page size of the database the backup was made from, when its
    // start tells it.
    std::optional<std::uint32_t> pageSize() const { return source_.pageSize(); }

    // Fills `buffer` with up to `size` bytes; fewer only at the end. While
    // nothing is ready, `whileWaiting` runs every step; what it throws goes
    // through as it is.
    std::size_t read(char* buffer, std::size_t size, const ReadAhead::WaitHook& whileWaiting = {});

private:
    BackupSource& source_;
    // Last: its thread reads source_ until it goes.
    ReadAhead ahead_;
};
