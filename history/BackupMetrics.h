#pragma once

#include "history/HistoryRecord.h"

#include <QByteArray>

#include <string>
#include <vector>

// The backups of the history as gauges for Prometheus, in the text format
// that the node exporter's textfile collector reads: one series per server
// and database (labels "server" and "database") of
//   saverestore_last_success_timestamp_seconds  the newest good backup's start (0: none)
//   saverestore_last_run_timestamp_seconds      the newest backup run's start
//   saverestore_last_duration_seconds           how long that run took
//   saverestore_last_size_bytes                 the newest good full backup's size (0: none):
//                                               DatabaseBackups::lastFull, the newest good
//                                               backup when logical, the level 0 of a
//                                               page-level chain, so that the nightly
//                                               levels 1 do not make it swing
//   saverestore_last_outcome                    1 when that run succeeded, 0 otherwise
//   saverestore_last_verified                   1 when that run was verified, 0 otherwise
class BackupMetrics {
public:
    // The name the collector reads in its folder.
    static inline const std::string fileName = "saverestore.prom";

    static QByteArray text(const std::vector<HistoryRecord>& records);

    // Replaces `folder`/saverestore.prom by text(): a scratch file renamed
    // over it once written, so the collector never reads half a file;
    // readable by all (0644), as the exporter runs under an account of its
    // own. The folder must exist. Throws std::system_error.
    static void write(const std::string& folder, const std::vector<HistoryRecord>& records);
};
