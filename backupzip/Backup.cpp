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
    TemporaryFile output(dest);
    ZstdCompressor(zipCompressionLevel, cores()).compress(input, input.size(), output.writer());
    output.commit();
}

void unzipFile(const char* source, const char* dest) {
    const FileDescriptor input = FileDescriptor::openForReading(source);
    TemporaryFile output(dest);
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
