#include "workflow/storage/TrailingFrame.h"

#include "workflow/storage/FileStream.h"

#include <cstring>
#include <system_error>

namespace {

// The last of zstd's sixteen skippable frame magic numbers, then a text,
// then the text's length and a mark, so that the frame is found from the
// file's end.
constexpr std::uint32_t skippableMagic = 0x184D2A5F;
constexpr char mark[4] = {'S', 'R', 'B', 'C'};
constexpr std::size_t tailSize = 8;
// A frame bigger than this is not ours: a database of that many tables
// would not be backed up by this program.
constexpr std::uint32_t largestText = 16 * 1024 * 1024;

void putLittleEndian(std::vector<char>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t littleEndian(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

} // namespace

namespace TrailingFrame {

std::vector<char> make(const std::string& text) {
    std::vector<char> frame;
    putLittleEndian(frame, skippableMagic);
    putLittleEndian(frame, static_cast<std::uint32_t>(text.size() + tailSize));
    frame.insert(frame.end(), text.begin(), text.end());
    putLittleEndian(frame, static_cast<std::uint32_t>(text.size()));
    frame.insert(frame.end(), std::begin(mark), std::end(mark));
    return frame;
}

std::optional<std::string> textOf(std::uint64_t size, const ReadAt& read) {
    if (size < 2 * tailSize)
        return std::nullopt;
    char tail[tailSize];
    if (!read(tail, tailSize, size - tailSize) || std::memcmp(tail + 4, mark, 4) != 0)
        return std::nullopt;
    const std::uint32_t length = littleEndian(tail);
    const std::uint64_t frameSize = std::uint64_t{length} + 2 * tailSize;
    if (length > largestText || frameSize > size)
        return std::nullopt;
    std::vector<char> frame(static_cast<std::size_t>(frameSize));
    if (!read(frame.data(), frame.size(), size - frameSize) ||
        littleEndian(frame.data()) != skippableMagic ||
        littleEndian(frame.data() + 4) != length + tailSize)
        return std::nullopt;
    return std::string(frame.data() + tailSize, length);
}

std::optional<std::string> textOf(const SourceStream& bytes) {
    const std::optional<std::uint64_t> size = bytes.size();
    if (!size)
        return std::nullopt;
    return textOf(*size, [&bytes](char* buffer, std::size_t count, std::uint64_t offset) {
        return bytes.readAt(buffer, count, offset);
    });
}

std::optional<std::string> textOf(const std::string& path) {
    try {
        return textOf(FileStream(path));
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

} // namespace TrailingFrame
