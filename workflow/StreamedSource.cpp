#include "StreamedSource.h"

#include "BackupHeader.h"
#include "Exception.h"
#include "FailureReason.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// gbak's header records come first and are short.
constexpr std::size_t kStartSize = 64 * 1024;

// Inside a catch block: the failure being handled, with the file it was for.
[[noreturn]] void throwReadFailure(const std::string& path) {
    throw Exception("Impossible de lire le fichier " + path + ": " +
                    failureReason(std::current_exception()));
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
    : path_(path), reader_(openReader(path, compressed)), start_(kStartSize) {
    try {
        start_.resize(reader_.read(start_.data(), start_.size()));
    } catch (...) {
        fail();
    }
}

std::optional<std::uint32_t> StreamedSource::pageSize() const {
    return BackupHeader::pageSizeIn({start_.data(), start_.size()});
}

std::size_t StreamedSource::read(char* buffer, std::size_t size) {
    std::size_t count = std::min(size, start_.size() - startUsed_);
    std::memcpy(buffer, start_.data() + startUsed_, count);
    startUsed_ += count;
    try {
        if (count < size)
            count += reader_.read(buffer + count, size - count);
    } catch (...) {
        fail();
    }
    bytesRead_ += count;
    return count;
}

void StreamedSource::fail() const {
    throwReadFailure(path_);
}
