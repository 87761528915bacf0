/*
 * Renders the grouped backups as text and puts that text in place as a file. text() walks a fixed
 * table of gauges and, inside it, the databases, so that the series of one gauge stand together
 * under its HELP and TYPE lines. write() builds the whole text before it makes its scratch file,
 * then sets the mode and commits last.
 */
#include "history/BackupMetrics.h"

#include "files/ScratchFile.h"
#include "history/DatabaseBackups.h"

#include <QString>

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <system_error>

namespace {

struct Gauge {
    const char* name;
    const char* help;
    std::function<QString(const DatabaseBackups&)> value;
};

// Fixed notation with the milliseconds as decimals: 1500 ms after the epoch gives "1.500".
QString seconds(const QDateTime& time) {
    return QString::number(static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0, 'f', 3);
}

QString flag(bool set) {
    return set ? QStringLiteral("1") : QStringLiteral("0");
}

// A label's value in the text format: backslash, double quote and line end
// escaped.
QString labelValue(QString text) {
    // The backslash goes first, as the next two steps add backslashes of their own: done last, it
    // would turn the \" made from a quote into \\".
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return text;
}

const std::vector<Gauge>& gauges() {
    using B = DatabaseBackups;
    // Built at the first call and kept. The lambdas test lastSuccess and lastFull, which may be
    // unset, but read lastRun straight: an entry exists only once a backup was fed to it.
    static const std::vector<Gauge> all{
        {"saverestore_last_success_timestamp_seconds",
         "Start of the newest good backup, seconds since the epoch (0: none).",
         [](const B& b) { return b.lastSuccess ? seconds(b.lastSuccess->time) : flag(false); }},
        {"saverestore_last_run_timestamp_seconds",
         "Start of the newest backup run, seconds since the epoch.",
         [](const B& b) { return seconds(b.lastRun.time); }},
        {"saverestore_last_duration_seconds", "Duration of the newest backup run.",
         [](const B& b) { return QString::number(b.lastRun.seconds, 'f', 3); }},
        {"saverestore_last_size_bytes",
         "Size of the newest good full backup: the newest good one when logical, the level 0 "
         "of a page-level chain (0: none).",
         [](const B& b) { return QString::number(b.lastFull ? b.lastFull->bytes : qint64(0)); }},
        {"saverestore_last_outcome", "1 when the newest backup run succeeded, 0 otherwise.",
         [](const B& b) { return flag(b.lastRun.succeeded()); }},
        {"saverestore_last_verified",
         "1 when the newest backup run was restored and compared, 0 otherwise.",
         [](const B& b) { return flag(b.lastRun.verified); }},
    };
    return all;
}

} // namespace

QByteArray BackupMetrics::text(const std::vector<HistoryRecord>& records) {
    const std::vector<DatabaseBackups> databases = DatabaseBackups::of(records);
    QString text;
    for (const Gauge& gauge : gauges()) {
        const QString name = QString::fromLatin1(gauge.name);
        text += QStringLiteral("# HELP %1 %2\n# TYPE %1 gauge\n")
                    .arg(name, QString::fromLatin1(gauge.help));
        // One arg call fills the four places in a single pass, so a database name that holds "%4"
        // comes out unchanged.
        for (const DatabaseBackups& backups : databases)
            text += QStringLiteral("%1{server=\"%2\",database=\"%3\"} %4\n")
                        .arg(name, labelValue(backups.server), labelValue(backups.database),
                             gauge.value(backups));
    }
    return text.toUtf8();
}

void BackupMetrics::write(const std::string& folder, const std::vector<HistoryRecord>& records) {
    const QByteArray contents = text(records);
    ScratchFile file(folder + '/' + fileName, ScratchFile::Durability::Flushed);
    file.file().writeAll(contents.constData(), static_cast<std::size_t>(contents.size()));
    // Set on the descriptor, where the umask has no say, and before commit(), so that the file has
    // this mode once it takes its name.
    if (::fchmod(file.file().get(), 0644) != 0)
        throw std::system_error(errno, std::generic_category(), "fchmod");
    file.commit();
}
