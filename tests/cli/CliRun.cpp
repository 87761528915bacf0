/*
 * Starts the program as a child process, directly or from a bash script, and collects what it
 * prints so that a test can examine it. Both ways of starting pass through start(), which sets the
 * environment and the session before the child runs. finish() then waits and moves what the child
 * wrote into the two texts that json() and report() read, so it has to be called before them. A
 * child still running when the object goes is killed and waited for.
 */
#include "CliRun.h"

#include "ServerFixture.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include <csignal>
#include <unistd.h>

QProcessEnvironment CliRun::environment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("ISC_USER"), ServerFixture::user());
    environment.insert(QStringLiteral("ISC_PASSWORD"), ServerFixture::password());
    return environment;
}

QString CliRun::freshWorkFolder(const QString& name, const QString& program) {
    const QString dataHome = QFileInfo(ServerFixture::useServerWritableDataHome(name)).path();
    const QString workFolder = QDir(dataHome).filePath(program);
    QDir(workFolder).removeRecursively();
    return ServerFixture::makeServerWorkFolder(dataHome, program) ? workFolder : QString();
}

namespace {

// The program's own default server is localhost, the main test server: on
// the Firebird 4.0 servers, the subcommands that reach a server are given
// the test server unless the test names one.
QStringList onTestServer(const QStringList& arguments) {
    // Only the first argument is looked up here: {"undo"} becomes {"undo", "--server", <test
    // server>}, while {"status"} is passed on as it stands.
    static const QStringList reachServer{"backup", "restore", "undo"};
    if (ServerFixture::firebirdLine() == 3 || arguments.isEmpty() ||
        !reachServer.contains(arguments.first()) || arguments.contains(QStringLiteral("--server")))
        return arguments;
    return arguments + QStringList{QStringLiteral("--server"), ServerFixture::server()};
}

} // namespace

CliRun::CliRun(const QStringList& arguments, const QProcessEnvironment& environment) {
    start(program(), onTestServer(arguments), environment);
}

std::unique_ptr<CliRun> CliRun::inShell(const QString& script, const QStringList& arguments,
                                        const QProcessEnvironment& environment) {
    std::unique_ptr<CliRun> run(new CliRun());
    // bash takes the word after the script as $0, hence program() before the arguments.
    // onTestServer() is not applied on this path: a script that needs a server names it itself.
    run->start(QStringLiteral("bash"), QStringList{"-c", script, program()} + arguments,
               environment);
    return run;
}

QString CliRun::program() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("saverestore"));
}

void CliRun::start(const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& environment) {
    process.setProcessEnvironment(environment);
    // A session of its own has no controlling terminal, as under systemd: a
    // run that would ask on the terminal fails at once instead of waiting
    // for the developer who started the tests.
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(program, arguments);
    // The child's standard input is at its end from the start, so a read from it returns instead
    // of waiting.
    process.closeWriteChannel();
    process.waitForStarted();
}

CliRun::~CliRun() {
    if (running()) {
        process.kill();
        process.waitForFinished();
    }
}

bool CliRun::finish(int timeoutMs) {
    // waitForFinished() returns false for a process that has already ended, so running() is asked
    // first.
    const bool ended = !running() || process.waitForFinished(timeoutMs);
    // Added, not assigned: a second call after a timeout keeps the text read by the first.
    output += QString::fromUtf8(process.readAllStandardOutput());
    errors += QString::fromUtf8(process.readAllStandardError());
    return ended && process.exitStatus() == QProcess::NormalExit;
}

void CliRun::signal(int signalNumber) {
    ::kill(static_cast<pid_t>(process.processId()), signalNumber);
}

QJsonObject CliRun::json() const {
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QJsonObject()
                           : QJsonDocument::fromJson(lines.last().toUtf8()).object();
}

// Both texts go in through one arg() call, so a "%3" printed by the program is not taken for a
// placeholder.
QString CliRun::report() const {
    return QStringLiteral("status %1\n--- out:\n%2--- err:\n%3").arg(status()).arg(output, errors);
}
