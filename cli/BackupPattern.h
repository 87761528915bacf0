#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The --output of a backup: a file name, or a pattern in which {database}
// stands for the database file's name without extension and {date} for the
// local time of the backup as YYYY-MM-DD_HHMMSS. {date} may stand only in the
// file's name, so that every backup of one pattern lies in one folder.
class BackupPattern {
public:
    // The form {date} takes, in QDateTime's notation.
    static inline const QString dateFormat = QStringLiteral("yyyy-MM-dd_HHmmss");

    // Throws UsageError when {date} stands in the folder part.
    BackupPattern(const QString& pattern, const QString& databasePath);

    bool hasDate() const { return namePieces_.size() > 1; }
    // The folder of every file of the pattern ("." when the pattern names none).
    QString folder() const { return folder_; }
    // The file this pattern gives for a backup made at `when`.
    QString fileFor(const QDateTime& when) const;
    // The date {date} stands for in `fileName` (a name in folder(), without
    // it), when the pattern gives exactly that name for a date of exactly the
    // form above; nothing for any other name.
    std::optional<QDateTime> dateIn(const QString& fileName) const;

    // A database path on the server, of this system or of Windows, or an
    // alias: its last part, without extension.
    static QString databaseName(const QString& databasePath);

private:
    QString folder_;
    // The file name split at each {date}, {database} replaced in each piece.
    QStringList namePieces_;
};
