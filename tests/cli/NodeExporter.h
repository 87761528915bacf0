#pragma once

#include <QProcess>
#include <QString>

// Debian's prometheus-node-exporter, started on a free port of 127.0.0.1 with
// its textfile collector alone, reading `folder`; stopped with the object.
class NodeExporter {
public:
    explicit NodeExporter(const QString& folder);
    ~NodeExporter();
    NodeExporter(const NodeExporter&) = delete;
    NodeExporter& operator=(const NodeExporter&) = delete;

    // Why it does not answer; empty once it does.
    QString error() const { return error_; }
    // The text it serves at /metrics; empty when it does not answer.
    QString metrics() const;
    // The value of the series `name` whose labels include `label`
    // (database="/d/x.fdb"), as served; empty when there is none.
    static QString value(const QString& metrics, const QString& name, const QString& label);

private:
    bool start(const QString& folder);

    QProcess process_;
    quint16 port_ = 0;
    QString error_;
};
