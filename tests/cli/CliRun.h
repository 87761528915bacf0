#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

// One run of the program `saverestore` with a subcommand, as a shell or
// systemd starts it: as a child process, without any display.
class CliRun {
public:
    // This process's environment without a display or a Qt platform, with
    // the test server's user and password in ISC_USER and ISC_PASSWORD.
    static QProcessEnvironment environment();

    // Points XDG_DATA_HOME at the folder `name` of the server's test folder
    // and makes the working folder of `program` there, empty, closed to all
    // but the server's account, which may write it; returns it, or an empty
    // text when it cannot be made.
    static QString freshWorkFolder(const QString& name,
                                   const QString& program = QStringLiteral("saverestore"));

    // Starts the program with `arguments`; on the Firebird 4.0 servers
    // (ServerFixture::firebirdLine()), with --server and the test server
    // after those of backup, restore and undo that name none.
    explicit CliRun(const QStringList& arguments,
                    const QProcessEnvironment& environment = CliRun::environment());
    // Starts bash on `script`, in which "$0" is the program and "$1", "$2"...
    // are `arguments`: for what only a shell gives, such as a process
    // substitution (`--input <(cat "$1")`).
    static std::unique_ptr<CliRun>
    inShell(const QString& script, const QStringList& arguments,
            const QProcessEnvironment& environment = CliRun::environment());
    ~CliRun();
    CliRun(const CliRun&) = delete;
    CliRun& operator=(const CliRun&) = delete;

    // Waits for the end; true when the program ended by itself (not killed
    // or crashed) within `timeoutMs`.
    bool finish(int timeoutMs = 120000);
    void signal(int signalNumber);
    bool running() const { return process.state() != QProcess::NotRunning; }
    qint64 pid() const { return process.processId(); }

    int status() const { return process.exitCode(); }
    // What it printed, once finished.
    QString out() const { return output; }
    QString err() const { return errors; }
    // Its last line of output read as a JSON object; empty when it is none.
    QJsonObject json() const;
    // Status, output and errors in one text, for failure messages.
    QString report() const;

    // The program's path.
    static QString program();

private:
    CliRun() = default;
    void start(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment);

    QProcess process;
    QString output;
    QString errors;
};
