/*
 * Finds where the history lives, appends records to it as lines and reads them back in file order.
 * An empty path, from defaultPath() finding no absolute folder, is accepted at construction:
 * append() then throws, while records() returns an empty history.
 */
#include "history/OperationHistory.h"

#include "utils/FonctionsUtiles.h"

#include <QDir>
#include <QtGlobal>

#include <system_error>

std::string OperationHistory::defaultPath() {
    // The XDG rules ignore a relative XDG_STATE_HOME.
    QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset or empty variable is no absolute path either, so it takes the fallback on HOME as
    // well.
    if (!QDir::isAbsolutePath(stateHome)) {
        const QString home = qEnvironmentVariable("HOME");
        if (!QDir::isAbsolutePath(home))
            return {};
        stateHome = home + QStringLiteral("/.local/state");
    }
    return QDir(stateHome)
        .filePath(QString::fromStdString(GetExeName(true)) + QStringLiteral("/history.jsonl"))
        .toStdString();
}

OperationHistory::OperationHistory(std::string path) : file_(std::move(path)) {}

void OperationHistory::append(const HistoryRecord& record) const {
    if (file_.path().empty())
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                "$XDG_STATE_HOME, $HOME");
    file_.append(record.toLine().toStdString());
}

std::vector<HistoryRecord> OperationHistory::records() const {
    std::vector<HistoryRecord> records;
    if (file_.path().empty())
        return records;
    // A line that fromLine() refuses is skipped alone; the records after it are still read.
    for (const std::string& line : file_.lines())
        if (std::optional<HistoryRecord> record =
                HistoryRecord::fromLine(QByteArray::fromStdString(line)))
            records.push_back(*record);
    return records;
}
