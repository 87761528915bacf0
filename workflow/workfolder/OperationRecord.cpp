#include "workflow/workfolder/OperationRecord.h"

#include "files/FileRemoval.h"
#include "files/ScratchFile.h"
#include "utils/FonctionsUtiles.h"
#include "workflow/workfolder/WorkFile.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

namespace {

// A record is a few paths: anything much larger is not one.
constexpr std::size_t largestRecord = 1024 * 1024;
const QString format = QStringLiteral("saverestore operation 1");

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QJsonArray textList(const std::vector<std::string>& values) {
    QJsonArray list;
    for (const std::string& value : values)
        list.append(text(value));
    return list;
}

std::vector<std::string> fromTextList(const QJsonValue& value) {
    std::vector<std::string> values;
    for (const QJsonValue& item : value.toArray())
        values.push_back(item.toString().toStdString());
    return values;
}

QByteArray toJson(const OperationRecord::Contents& contents) {
    QJsonObject object;
    object.insert(QStringLiteral("format"), format);
    object.insert(QStringLiteral("operation"), text(contents.operation));
    object.insert(QStringLiteral("server"), text(contents.server));
    object.insert(QStringLiteral("database"), text(contents.database));
    object.insert(QStringLiteral("pid"), contents.pid);
    object.insert(QStringLiteral("replacing"), contents.replacing);
    object.insert(QStringLiteral("safetyCopy"), text(contents.safetyCopy));
    object.insert(QStringLiteral("files"), textList(contents.files));
    object.insert(QStringLiteral("scratchFolders"), textList(contents.scratchFolders));
    object.insert(QStringLiteral("databases"), textList(contents.databases));
    return QJsonDocument(object).toJson();
}

std::optional<OperationRecord::Contents> fromJson(const QByteArray& json) {
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    if (object.value(QStringLiteral("format")).toString() != format)
        return std::nullopt;
    OperationRecord::Contents contents;
    contents.operation = object.value(QStringLiteral("operation")).toString().toStdString();
    contents.server = object.value(QStringLiteral("server")).toString().toStdString();
    contents.database = object.value(QStringLiteral("database")).toString().toStdString();
    contents.pid = object.value(QStringLiteral("pid")).toInteger();
    contents.replacing = object.value(QStringLiteral("replacing")).toBool();
    contents.safetyCopy = object.value(QStringLiteral("safetyCopy")).toString().toStdString();
    contents.files = fromTextList(object.value(QStringLiteral("files")));
    contents.scratchFolders = fromTextList(object.value(QStringLiteral("scratchFolders")));
    contents.databases = fromTextList(object.value(QStringLiteral("databases")));
    return contents;
}

} // namespace

OperationRecord::OperationRecord(Contents contents) : contents_(std::move(contents)) {
    contents_.pid = ::getpid();
    write();
}

OperationRecord::~OperationRecord() {
    remove();
}

void OperationRecord::update(const std::function<void(Contents&)>& change) {
    change(contents_);
    write();
}

void OperationRecord::write() noexcept {
    try {
        // On disk before the database is touched: a machine that stops is
        // an interruption too.
        ScratchFile scratch(path(), ScratchFile::Durability::Flushed);
        const QByteArray json = toJson(contents_);
        scratch.file().writeAll(json.constData(), static_cast<std::size_t>(json.size()));
        scratch.commit();
    } catch (const std::exception&) {
    }
}

std::string OperationRecord::path() {
    return GetWorkFilePath("_operation.json", "", true);
}

std::optional<OperationRecord::Contents> OperationRecord::find() {
    // A pipe or a link put in its place is neither followed nor waited on;
    // anything larger than a record is none.
    const std::optional<std::string> bytes = WorkFile::readOwn(path(), largestRecord + 1);
    if (!bytes || bytes->size() > largestRecord)
        return std::nullopt;
    return fromJson(QByteArray::fromStdString(*bytes));
}

void OperationRecord::remove() noexcept {
    try {
        FileRemoval::removeQuietly(path());
    } catch (...) {
    }
}
