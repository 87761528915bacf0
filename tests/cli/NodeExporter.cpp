/*
 * Runs a metrics exporter for a test and reads its page over a plain TCP connection. The
 * constructor makes up to three attempts, each on a newly probed port, and start() counts one as
 * good only when metrics() returns text while the process still runs. The reason of the last
 * failed attempt stays in error_, which a good one clears.
 */
#include "NodeExporter.h"

#include "TestFiles.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// A port nobody listens on now.
quint16 freePort() {
    // Port 0 lets the system choose. The probe stops listening when it goes out of scope, which
    // frees the port for the exporter.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace

NodeExporter::NodeExporter(const QString& folder) {
    // Another program may take the port between the probe and the start.
    for (int attempt = 0; attempt < 3 && !start(folder); ++attempt) {
    }
}

NodeExporter::~NodeExporter() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
}

bool NodeExporter::start(const QString& folder) {
    port_ = freePort();
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("prometheus-node-exporter"),
                   {QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(port_),
                    QStringLiteral("--collector.disable-defaults"),
                    QStringLiteral("--collector.textfile"),
                    QStringLiteral("--collector.textfile.directory=") + folder});
    if (!process_.waitForStarted()) {
        error_ = QStringLiteral("prometheus-node-exporter: ") + process_.errorString();
        return false;
    }
    // A process that has ended stops the wait too, so a port taken meanwhile costs no ten seconds
    // before the next attempt.
    const bool answers = TestFiles::waitUntil(
        [this] { return process_.state() != QProcess::Running || !metrics().isEmpty(); }, 10000);
    if (answers && process_.state() == QProcess::Running) {
        error_.clear();
        return true;
    }
    // The process must have ended before the next attempt, as QProcess does not start while one is
    // running.
    process_.kill();
    process_.waitForFinished();
    error_ = QStringLiteral("prometheus-node-exporter did not answer on port %1: %2")
                 .arg(port_)
                 .arg(QString::fromUtf8(process_.readAll()));
    return false;
}

QString NodeExporter::metrics() const {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port_);
    if (!socket.waitForConnected(1000))
        return {};
    // With HTTP/1.0 the server closes the connection after its reply, which ends the read loop
    // below.
    socket.write("GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray reply;
    while (socket.waitForReadyRead(5000))
        reply += socket.readAll();
    reply += socket.readAll();
    const qsizetype body = reply.indexOf("\r\n\r\n");
    if (!reply.startsWith("HTTP/1.0 200") && !reply.startsWith("HTTP/1.1 200"))
        return {};
    return body < 0 ? QString() : QString::fromUtf8(reply.mid(body + 4));
}

QString NodeExporter::value(const QString& metrics, const QString& name, const QString& label) {
    for (const QString& line : metrics.split(QLatin1Char('\n'))) {
        // The brace or blank after the name keeps "up" from matching "up_total". The value follows
        // the last blank: `up{a="b c"} 5` gives "5".
        if (line.startsWith(name + QLatin1Char('{')) && line.contains(label))
            return line.section(QLatin1Char(' '), -1);
        if (line.startsWith(name + QLatin1Char(' ')))
            return line.section(QLatin1Char(' '), -1);
    }
    return {};
}
