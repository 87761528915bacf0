#include "backupzip/library/Backup.h"

#include "backupzip/codec/FailureReason.h"
#include "backupzip/codec/TemporaryFile.h"
#include "backupzip/codec/ZstdDecompressor.h"
#include "backupzip/codec/ZstdSink.h"
#include "files/FileDescriptor.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>
#include <zstd.h>

namespace {

thread_local std::string lastError;

void zipFile(const char* source, const char* dest) {
    const FileDescriptor input = FileDescriptor::openForReading(source);
    ZstdSink output(dest, input.isPipe() ? std::nullopt : std::optional(input.size()));
    std::vector<char> buffer(ZSTD_CStreamInSize());
    while (const std::size_t count = input.readFull(buffer.data(), buffer.size()))
        output.write(buffer.data(), count);
    output.commit();
}

// The restored file is the working copy that the server restores from at
// once and that the program deletes afterwards: it is not flushed to disk,
// which made both the decompression and the deletion several times as slow
// (bench/zip/README.md). The server's account reads it through the group
// class; no one else may.
void unzipFile(const char* source, const char* dest) {
    const FileDescriptor input = FileDescriptor::openForReading(source);
    TemporaryFile output(dest, TemporaryFile::Durability::Cached, TemporaryFile::Readers::Group);
    ZstdDecompressor().decompress(input, output.writer());
    output.commit();
}

void remember(const std::exception_ptr& failure) noexcept {
    try {
        lastError = failureReason(failure);
    } catch (...) {
        lastError.clear();
    }
}

// Callers in C and other languages get a result code: nothing thrown here
// may leave the library.
template <typename Operation>
int guarded(Operation operation, const char* source, const char* dest) noexcept {
    lastError.clear();
    try {
        if (source == nullptr || dest == nullptr)
            throw std::system_error(std::make_error_code(std::errc::invalid_argument));
        operation(source, dest);
        return 0;
    } catch (...) {
        remember(std::current_exception());
        return 1;
    }
}

} // namespace

extern "C" int Zip(const char* source, const char* dest) {
    return guarded(zipFile, source, dest);
}

extern "C" int UnZip(const char* source, const char* dest) {
    return guarded(unzipFile, source, dest);
}

extern "C" const char* BackupLastError(void) {
    return lastError.c_str();
}
