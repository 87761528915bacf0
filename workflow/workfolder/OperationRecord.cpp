/*
 * Keeps an operation's contents in memory and mirrors them to one JSON file: construction writes
 * it, each update rewrites it whole, and destruction removes it. The static functions work on the
 * same path without an instance, so that a later run can read or delete what a killed one left.
 * The writing and reading helpers must use the same keys, since a missing text, list, number or
 * flag reads as empty, zero or false, with no error.
 */
#include "workflow/workfolder/OperationRecord.h"

#include "files/FileRemoval.h"
#include "utils/FonctionsUtiles.h"
#include "workflow/workfolder/RecordFile.h"

#include <unistd.h>

namespace {

// A record is a few paths: anything much larger is not one.
constexpr std::size_t largestRecord = 1024 * 1024;
const QString format = QStringLiteral("saverestore operation 1");

QJsonObject toJson(const OperationRecord::Contents& contents) {
    QJsonObject record{{QStringLiteral("format"), format},
                       {QStringLiteral("pid"), contents.pid},
                       {QStringLiteral("replacing"), contents.replacing}};
    RecordFile::setText(record, "operation", contents.operation);
    RecordFile::writePlace(record, contents);
    RecordFile::setText(record, "safetyCopy", contents.safetyCopy);
    RecordFile::setTexts(record, "files", contents.files);
    RecordFile::setTexts(record, "scratchFolders", contents.scratchFolders);
    RecordFile::setTexts(record, "databases", contents.databases);
    return record;
}

// An absent, oversized or cut file arrives here as an object without a format, and so ends as no
// record.
std::optional<OperationRecord::Contents> fromJson(const QJsonObject& record) {
    if (record.value(QStringLiteral("format")).toString() != format)
        return std::nullopt;
    OperationRecord::Contents contents;
    contents.operation = RecordFile::text(record, "operation");
    RecordFile::readPlace(record, contents);
    contents.pid = record.value(QStringLiteral("pid")).toInteger();
    contents.replacing = record.value(QStringLiteral("replacing")).toBool();
    contents.safetyCopy = RecordFile::text(record, "safetyCopy");
    contents.files = RecordFile::texts(record, "files");
    contents.scratchFolders = RecordFile::texts(record, "scratchFolders");
    contents.databases = RecordFile::texts(record, "databases");
    return contents;
}

} // namespace

OperationRecord::OperationRecord(Contents contents) : contents_(std::move(contents)) {
    // Overwrites any pid the caller gave: KilledRun uses it to tell whether the run is still alive
    // and to find its scratch files, ".saverestore-4321-" for pid 4321.
    contents_.pid = ::getpid();
    write();
}

OperationRecord::~OperationRecord() {
    remove();
}

void OperationRecord::update(const std::function<void(Contents&)>& change) {
    // If this throws, nothing is written and the file keeps its former contents.
    change(contents_);
    write();
}

void OperationRecord::write() noexcept {
    try {
        // On disk before the database is touched: a machine that stops is
        // an interruption too.
        RecordFile::write(path(), toJson(contents_));
    } catch (const std::exception&) {
    }
}

std::string OperationRecord::path() {
    return GetWorkFilePath("_operation.json", "", true);
}

std::optional<OperationRecord::Contents> OperationRecord::find() {
    // A pipe or a link put in its place is neither followed nor waited on;
    // anything larger than a record is none.
    return fromJson(RecordFile::read(path(), largestRecord));
}

void OperationRecord::remove() noexcept {
    // path() is called inside the try because an exception leaving a noexcept function would end
    // the process.
    try {
        FileRemoval::removeQuietly(path());
    } catch (...) {
    }
}
