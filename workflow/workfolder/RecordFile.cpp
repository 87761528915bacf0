#include "workflow/workfolder/RecordFile.h"

#include "files/ScratchFile.h"
#include "workflow/workfolder/WorkFile.h"

#include <QByteArray>

#include <sstream>

namespace {

// A record is a few hundred bytes: anything much larger is not one.
constexpr std::size_t largest = 64 * 1024;

} // namespace

RecordFile::Fields RecordFile::read(const std::string& path) {
    Fields fields;
    // A link or a pipe in its place is none of the program's records (and a
    // pipe would hold the read for ever).
    std::istringstream in(WorkFile::readOwn(path, largest).value_or(""));
    std::string line;
    while (std::getline(in, line)) {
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
