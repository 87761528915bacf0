#include "workflow/workfolder/RecordFile.h"

#include "files/ScratchFile.h"
#include "workflow/workfolder/WorkFile.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>

#include <sstream>

namespace {

QString qText(const std::string& value) {
    return QString::fromStdString(value);
}

// The form of the notes before they were JSON.
QJsonObject fromLines(const std::string& bytes) {
    QJsonObject record;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos || equals == 0)
            continue;
        record.insert(qText(line.substr(0, equals)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(
                          QByteArray::fromStdString(line.substr(equals + 1)))));
    }
    return record;
}

} // namespace

QJsonObject RecordFile::read(const std::string& path, std::size_t largest) {
    // A link or a pipe in its place is none of the program's records (and a
    // pipe would hold the read for ever).
    const std::optional<std::string> bytes = WorkFile::readOwn(path, largest + 1);
    if (!bytes || bytes->size() > largest)
        return {};
    if (!bytes->starts_with('{'))
        return fromLines(*bytes);
    // A record cut short is no JSON: it reads as none, never as some fields.
    return QJsonDocument::fromJson(QByteArray::fromStdString(*bytes)).object();
}

void RecordFile::write(const std::string& path, const QJsonObject& record) {
    const QByteArray json = QJsonDocument(record).toJson();
    ScratchFile file(path, ScratchFile::Durability::Flushed);
    file.file().writeAll(json.constData(), static_cast<std::size_t>(json.size()));
    file.commit();
}

std::string RecordFile::text(const QJsonObject& record, const char* name) {
    return record.value(QLatin1String(name)).toString().toStdString();
}

void RecordFile::setText(QJsonObject& record, const char* name, const std::string& value) {
    record.insert(QLatin1String(name), qText(value));
}

std::vector<std::string> RecordFile::texts(const QJsonObject& record, const char* name) {
    std::vector<std::string> values;
    for (const QJsonValue& item : record.value(QLatin1String(name)).toArray())
        values.push_back(item.toString().toStdString());
    return values;
}

void RecordFile::setTexts(QJsonObject& record, const char* name,
                          const std::vector<std::string>& values) {
    QJsonArray list;
    for (const std::string& value : values)
        list.append(qText(value));
    record.insert(QLatin1String(name), list);
}
