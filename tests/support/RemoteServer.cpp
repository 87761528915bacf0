#include "RemoteServer.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <stdexcept>

namespace {

void runScript(const QString& command) {
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral(SR_SOURCE_DIR "/scripts/remote-server.sh"), {command});
    if (!script.waitForFinished(60000) || script.exitStatus() != QProcess::NormalExit ||
        script.exitCode() != 0)
        throw std::runtime_error(("scripts/remote-server.sh " + command + " failed: " +
                                  QString::fromUtf8(script.readAll()) + script.errorString())
                                     .toStdString());
}

} // namespace

TestServer RemoteServer::server() {
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    return {env.value(QStringLiteral("SR_REMOTE_SERVER")),
            QStringLiteral("SYSDBA"),
            env.value(QStringLiteral("SR_REMOTE_PASSWORD")),
            env.value(QStringLiteral("SR_REMOTE_DATA")),
            env.value(QStringLiteral("SR_REMOTE_DATA_HOST")),
            QStringLiteral("SR_REMOTE_SERVER, SR_REMOTE_PASSWORD, SR_REMOTE_DATA and "
                           "SR_REMOTE_DATA_HOST")};
}

void RemoteServer::stop() {
    runScript(QStringLiteral("stop"));
}

void RemoteServer::start() {
    runScript(QStringLiteral("start"));
}
