#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// What systemd would run for one instance of a template service unit: its
// ExecStart= with the specifiers %i and %S put in and the variables ${NAME}
// taken from its Environment= and EnvironmentFile= lines, and the variables
// themselves. Reads only what the program's units use: whole-word ${NAME},
// one ExecStart, one EnvironmentFile (which may be missing when its path
// starts with "-").
class UnitCommand {
public:
    // `stateDirectory` stands for %S (/var/lib).
    UnitCommand(const QString& unitFile, const QString& instance, const QString& stateDirectory);

    QString program;
    QStringList arguments;
    QMap<QString, QString> environment;
    // The StateDirectory= folders, under `stateDirectory`.
    QStringList stateDirectories;
    // Why the unit could not be read; empty when it was.
    QString error;
};
