#pragma once

#include <QByteArray>
#include <QString>

// What one run of the command line reports for monitoring (--json).
struct OperationSummary {
    // "backup" or "restore".
    QString operation;
    QString database;
    // The backup file written or read.
    QString file;
    // Its size once done; 0 otherwise.
    qint64 bytes = 0;
    double seconds = 0;
    // Whether the backup was read back and found whole; not done yet.
    bool verified = false;
    // "done", "failed", "cancelled" or "usage", as the exit status says.
    QString outcome;
    // The text shown last: "sauvegarde terminée", or the failure.
    QString message;

    // One JSON object on one line, without line end.
    QByteArray toJson() const;
};
