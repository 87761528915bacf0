#pragma once

#include "workflow/BackupRequest.h"

#include <QString>
#include <QStringList>

// The window's choice of backup: logical (.gbz, gbak's format), which any
// version of Firebird restores, or page-level (.nbz, the server's nbackup),
// much faster for large databases but restored only by the same major
// version of Firebird on the same system; each time a level 0, or
// incremental (a level 0 a week, the next level otherwise). The choice and
// the file name's extension follow each other.
namespace BackupKind {

enum class Kind { Logical, Pages, IncrementalPages };

// The choices as the window lists them, in the order of Kind.
QStringList choices();
// What the user reads about `kind` (the choice's tip).
QString advice(Kind kind);

// The kind a file name asks for: a ".nbz" is page-level (`current` when it
// is already one), another extension logical; a name without one leaves
// `current` (a name being typed). The name is what the window remembers:
// the kind follows it.
Kind ofFileName(const QString& fileName, Kind current);
// `fileName` with the extension `kind` asks for: ".nbz" for page-level,
// ".gbz" for logical (a ".gbk" stays); a name without extension is left.
QString fileNameFor(const QString& fileName, Kind kind);

// The level of `request`'s page-level backup for `kind`.
void applyTo(Kind kind, BackupRequest& request);

// A level 0 once a week in an incremental chain.
constexpr int fullEveryDays = 7;

} // namespace BackupKind
