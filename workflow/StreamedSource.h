#pragma once

#include "BackupReader.h"
#include "ReadAhead.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A backup file of this machine (.gbk, or .gbz unpacked on the way) as the
// server reads it over the service connection. Its start is read at once,
// for the page size the restore needs; the rest is read ahead on a thread
// while the server works.
// Failures are Exception "Impossible de lire le fichier <path>: <why>".
class StreamedSource {
public:
    StreamedSource(const std::string& path, bool compressed);

    // The page size of the database the backup was made from, when its
    // start tells it.
    std::optional<std::uint32_t> pageSize() const;

    // Fills `buffer` with up to `size` bytes; fewer only at the end.
    std::size_t read(char* buffer, std::size_t size);

private:
    [[noreturn]] void fail() const;

    std::string path_;
    BackupReader reader_;
    std::vector<char> start_;
    std::size_t startUsed_ = 0;
    // Last: its thread reads reader_ until it goes.
    ReadAhead ahead_;
};
