#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// What the command line asks for, as typed: the subcommand and its options.
// Nothing is looked up here (files, environment, settings).
class CommandLineArguments {
public:
    enum class Command { Help, Backup, Restore, Undo, Status };

    // Reads the arguments that follow the program's name; "--name value" and
    // "--name=value" are both taken. Throws UsageError for an unknown
    // subcommand or option, an option of the other subcommand or given twice,
    // an option without its value, a missing required option, or a --keep,
    // --keep-days or --max-age that is not a whole number of at least 1, or a
    // --limit-rate that is not a rate.
    static CommandLineArguments parse(const QStringList& arguments);

    Command command = Command::Help;
    QString server = QStringLiteral("localhost");
    QString database;
    QString user;
    QString passwordFile;
    bool json = false;
    // backup, restore and undo: commands run once the operation is over,
    // and the folder of the node exporter's metrics.
    QString onFailure;
    QString onSuccess;
    QString metricsDir;
    // backup
    QString output;
    std::optional<int> keep;
    std::optional<int> keepDays;
    bool verify = false;
    // A page-level backup (".nbz"): its level, or the rule of
    // --incremental, with a level 0 every --full-every days and levels up to
    // --max-level.
    std::optional<int> level;
    bool incremental = false;
    std::optional<int> fullEveryDays;
    std::optional<int> maxLevel;
    // Public keys "age1..." the backup is encrypted to, and files of them.
    QStringList encryptTo;
    QString recipientsFile;
    // restore
    QString input;
    bool noIndex = false;
    QString masterCodeFile;
    // An age identity file that opens an encrypted backup (also the
    // verification's, of a backup).
    QString identityFile;
    // backup and restore: an object store's endpoint (--output or --input
    // "s3://bucket/key"), and the bytes per second of its transfers.
    QString endpoint;
    std::optional<std::uint64_t> limitRate;
    // undo
    bool force = false;
    // status: --database is optional there.
    std::optional<int> maxAgeHours;
};
