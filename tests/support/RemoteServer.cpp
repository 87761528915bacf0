/*
 * Describes the second server from environment variables, and stops or starts it by running a
 * shell script. stop() and start() both block in runScript() until the script ends, and a failure
 * there becomes an exception. server() reads the variables anew at each call and contacts nothing.
 */
#include "RemoteServer.h"

#include "ServerFixture.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <stdexcept>

namespace {

// The script of the second server of the line under test.
void runScript(const QString& command) {
    const bool firebird4 = ServerFixture::firebirdLine() == 4;
    const QString name =
        firebird4 ? QStringLiteral("firebird4-server.sh") : QStringLiteral("remote-server.sh");
    const QStringList args =
        firebird4 ? QStringList{command, QStringLiteral("remote")} : QStringList{command};
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral(SR_SOURCE_DIR "/scripts/") + name, args);
    // The wait also returns false when the script could not be started; it then has no output, and
    // errorString() gives the reason.
    if (!script.waitForFinished(60000) || script.exitStatus() != QProcess::NormalExit ||
        script.exitCode() != 0)
        throw std::runtime_error(("scripts/" + name + " " + args.join(' ') + " failed: " +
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
