#include "StreamedSource.h"

#include "BackupHeader.h"
#include "Exception.h"
#include "FailureReason.h"
#include "ServiceStdin.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// gbak's header records come first and are short.
constexpr std::size_t kStartSize = 64 * 1024;
// The server asks for a quarter MiB at a time, in pieces of at most this.
constexpr std::size_t kChunkSize = ServiceStdin::kMaxData;
constexpr std::size_t kChunksAhead = 8;

// Inside a catch block: the failure being handled, with the file it was for.
[[noreturn]] void throwReadFailure(const std::string& path) {
    throw Exception("Impossible de lire le fichier " + path + ": " +
                    failureReason(std::current_exception()));
}

std::vector<char> readStart(BackupReader& reader, const std::string& path) {
    std::vector<char> start(kStartSize);
    try {
        start.resize(reader.read(start.data(), start.size()));
    } catch (...) {
        throwReadFailure(path);
    }
    return start;
}

BackupReader openReader(const std::string& path, bool compressed) {
    try {
        return BackupReader(path, compressed);
    } catch (...) {
        throwReadFailure(path);
    }
}

} // namespace

StreamedSource::StreamedSource(const std::string& path, bool compressed)
    : path_(path), reader_(openReader(path, compressed)), start_(readStart(reader_, path)),
      ahead_([this](char* buffer, std::size_t size) { return reader_.read(buffer, size); },
             kChunkSize, kChunksAhead) {}

std::optional<std::uint32_t> StreamedSource::pageSize() const {
    return BackupHeader::pageSizeIn({start_.data(), start_.size()});
}

std::size_t StreamedSource::read(char* buffer, std::size_t size) {
    std::size_t count = std::min(size, start_.size() - startUsed_);
    std::memcpy(buffer, start_.data() + startUsed_, count);
    startUsed_ += count;
    try {
        if (count < size)
            count += ahead_.read(buffer + count, size - count);
    } catch (...) {
        fail();
    }
    return count;
}

void StreamedSource::fail() const {
    throwReadFailure(path_);
}
