#include "Backup.h"

#include "CompressionLevel.h"
#include "FileDescriptor.h"
#include "TemporaryFile.h"
#include "ZstdCompressor.h"
#include "ZstdDecompressor.h"

#include <thread>

namespace {

int cores() {
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int>(count);
}

void zipFile(const char* source, const char* dest) {
    const FileDescriptor input = FileDescriptor::openForReading(source);
    TemporaryFile output(dest, TemporaryFile::Durability::Flushed);
    const unsigned long long size = input.isPipe() ? ZSTD_CONTENTSIZE_UNKNOWN : input.size();
    ZstdCompressor(zipCompressionLevel, cores()).compress(input, size, output.writer());
    output.commit();
}

// The restored file is the working copy that the server restores from at
// once and that the program deletes afterwards: flushing it to disk made the
// decompression up to twice as slow as zstd -d on a busy machine, and its
// deletion five times as slow (bench/e2e, a 329 MB backup).
void unzipFile(const char* source, const char* dest) {
    const FileDescriptor input = FileDescriptor::openForReading(source);
    TemporaryFile output(dest, TemporaryFile::Durability::Cached);
    ZstdDecompressor().decompress(input, output.writer());
    output.commit();
}

// Callers in C and other languages get a result code: nothing thrown here
// may leave the library.
template <typename Operation>
int guarded(Operation operation, const char* source, const char* dest) noexcept {
    if (source == nullptr || dest == nullptr)
        return 1;
    try {
        operation(source, dest);
        return 0;
    } catch (...) {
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
