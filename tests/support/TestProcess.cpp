#include "TestProcess.h"

namespace TestProcess {

int run(const QString& program, const QStringList& arguments, int timeoutMs,
        QProcess::ProcessChannelMode channels) {
    QProcess process;
    process.setProcessChannelMode(channels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

} // namespace TestProcess
