#include "RecordFile.h"

#include "ScratchFile.h"

#include <QByteArray>

#include <filesystem>
#include <fstream>

namespace {

// A record is a few hundred bytes: anything much larger is not one.
constexpr std::streamoff kLargest = 64 * 1024;

} // namespace

RecordFile::Fields RecordFile::read(const std::string& path) {
    Fields fields;
    // A link or a pipe in its place is none of the program's records (and a
    // pipe would hold the read for ever).
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error)))
        return fields;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::streamoff taken = 0;
    while (taken < kLargest && std::getline(in, line)) {
        taken += static_cast<std::streamoff>(line.size()) + 1;
        const auto equals = line.find('=');
        if (equals == std::string::npos || equals == 0)
            continue;
        fields[line.substr(0, equals)] =
            QByteArray::fromPercentEncoding(QByteArray::fromStdString(line.substr(equals + 1)))
                .toStdString();
    }
    return fields;
}

void RecordFile::write(const std::string& path, const Fields& fields) {
    std::string text;
    for (const auto& [name, value] : fields)
        text += name + "=" +
                QByteArray::fromStdString(value).toPercentEncoding("/:|").toStdString() + "\n";
    ScratchFile file(path, ScratchFile::Durability::Flushed);
    file.file().writeAll(text.data(), text.size());
    file.commit();
}
