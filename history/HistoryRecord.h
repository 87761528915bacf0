#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One run of a backup, a restore or an undo, as the history keeps it: one
// JSON object on one line.
//
// A backup's kind is its format, named by the end of its file's name as the
// program makes them: "gbz", "gbk", "gbz.age", "gbk.age" (logical backups,
// the server's backup stream, compressed or not, encrypted or not) or "nbz"
// (page-level backups). With the level, it tells which backups compare:
// only those of the same kind and level.
struct HistoryRecord {
    // When the operation started: a backup holds the database as it was then.
    QDateTime time{};
    // "backup", "restore" or "undo".
    QString operation{};
    // The server, one name for all its names (ServerName::normalised).
    QString server{};
    QString database{};
    // The backup file written or read.
    QString file{};
    // Its size once done; 0 otherwise.
    qint64 bytes = 0;
    double seconds = 0;
    // "done", "failed", "cancelled", "verification-failed" or "usage".
    QString outcome{};
    // A backup read back and found whole, its verification asked.
    bool verified = false;
    // The kind of the backup made. Empty, and then absent from the line, for
    // a backup that made none (a failure), a restore, an undo, and in the
    // records written before kinds were kept.
    QString kind{};
    // 0 for a logical backup; a page-level backup's level (0: every page).
    // Records written before kinds were kept say 0 for every level.
    int level = 0;
    // The text shown last: "sauvegarde terminée", or the failure.
    QString message{};

    bool succeeded() const { return outcome == QLatin1String("done"); }
    // `kind`, or when the record has none, the kind its file's name says;
    // empty when it says none.
    QString backupKind() const;
    // The kind that the end of `file` names, in any case; empty for none.
    static QString kindOfFile(const QString& file);
    // The time in ISO 8601 with its offset from UTC: "2025-12-13T02:00:04.250+01:00".
    QString timeText() const;

    QJsonObject toJsonObject() const;
    // The record's line, ending in '\n'.
    QByteArray toLine() const;
    // Nothing when `line` is no record: not JSON, or without its time.
    static std::optional<HistoryRecord> fromLine(const QByteArray& line);
};
