#pragma once

#include "history/HistoryRecord.h"

#include <QByteArray>

// What one run of the command line reports for monitoring (--json): its
// record of the history, less the time, the server, the kind and the level.
struct OperationSummary : HistoryRecord {
    // One JSON object on one line, without line end.
    QByteArray toJson() const;
};
