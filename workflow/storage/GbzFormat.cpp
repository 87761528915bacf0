#include "workflow/storage/GbzFormat.h"

#include "workflow/storage/SourceFile.h"

#include <cstring>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <zstd.h>

namespace {

// The last of zstd's sixteen skippable frame magic numbers, then a text,
// then the text's length and a mark, so that the frame is found from the
// file's end.
constexpr std::uint32_t skippableMagic = 0x184D2A5F;
constexpr char mark[4] = {'S', 'R', 'B', 'C'};
constexpr char heading[] = "saverestore contents 1";
constexpr std::size_t tailSize = 8;
// A frame bigger than this is not ours: a database of that many tables
// would not be backed up by this program.
constexpr std::uint32_t largestText = 16 * 1024 * 1024;
constexpr std::uint64_t largestIndexCount = 1'000'000;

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

std::string text(const BackupContents& contents) {
    std::ostringstream out;
    out << heading << '\n'
        << "backup " << contents.backupBytes << '\n'
        << "lines " << contents.lines << '\n'
        << "indexes " << contents.indexes << '\n';
    for (const auto& table : contents.tables)
        out << "table " << table.records << ' ' << table.bytes << ' ' << table.indexes << ' '
            << table.name << '\n';
    return out.str();
}

std::optional<BackupContents> parse(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != heading)
        return std::nullopt;
    BackupContents contents;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word;
        fields >> word;
        if (word == "backup") {
            fields >> contents.backupBytes;
        } else if (word == "lines") {
            fields >> contents.lines;
        } else if (word == "indexes") {
            fields >> contents.indexes;
        } else if (word == "table") {
            BackupContents::Table table;
            fields >> table.records >> table.bytes >> table.indexes;
            fields.get();
            std::getline(fields, table.name);
            contents.tables.push_back(table);
        }
        if (fields.fail())
            return std::nullopt;
    }
    // Counts that do not add up are not ours; each index costs memory later.
    std::uint64_t indexes = 0;
    for (const auto& table : contents.tables) {
        if (table.indexes > largestIndexCount - indexes)
            return std::nullopt;
        indexes += table.indexes;
    }
    if (indexes != contents.indexes)
        return std::nullopt;
    return contents;
}

// `size` bytes of `file` from `offset`; false when they cannot all be read.
bool readAt(const FileDescriptor& file, char* buffer, std::size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t count = ::pread(file.get(), buffer, size, offset);
        if (count <= 0)
            return false;
        buffer += count;
        size -= static_cast<std::size_t>(count);
        offset += count;
    }
    return true;
}

} // namespace

namespace GbzFormat {

bool startsAsZstd(std::string_view start) {
    if (start.size() < 4)
        return false;
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(start[i]));
    };
    const std::uint32_t magic = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    return magic == ZSTD_MAGICNUMBER ||
           (magic & ZSTD_MAGIC_SKIPPABLE_MASK) == ZSTD_MAGIC_SKIPPABLE_START;
}

std::vector<char> contentsFrame(const BackupContents& contents) {
    return textFrame(text(contents));
}

std::vector<char> textFrame(const std::string& body) {
    std::vector<char> frame;
    putLittleEndian(frame, skippableMagic);
    putLittleEndian(frame, static_cast<std::uint32_t>(body.size() + tailSize));
    frame.insert(frame.end(), body.begin(), body.end());
    putLittleEndian(frame, static_cast<std::uint32_t>(body.size()));
    frame.insert(frame.end(), std::begin(mark), std::end(mark));
    return frame;
}

std::optional<BackupContents> contentsOf(const std::string& path) {
    try {
        const SourceFile file(path);
        if (file.isPipe())
            return std::nullopt;
        return contentsOf(file.descriptor());
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

std::optional<BackupContents> contentsOf(const FileDescriptor& file) {
    const std::optional<std::string> frameText = trailingText(file);
    if (!frameText)
        return std::nullopt;
    return parse(*frameText);
}

std::optional<std::string> trailingText(const FileDescriptor& file) {
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return trailingText(static_cast<std::uint64_t>(info.st_size),
                        [&](char* buffer, std::size_t count, std::uint64_t offset) {
                            return readAt(file, buffer, count, static_cast<off_t>(offset));
                        });
}

std::optional<BackupContents> contentsOf(std::uint64_t size, const ReadAt& read) {
    const std::optional<std::string> frameText = trailingText(size, read);
    if (!frameText)
        return std::nullopt;
    return parse(*frameText);
}

std::optional<std::string> trailingText(std::uint64_t size, const ReadAt& read) {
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

} // namespace GbzFormat
