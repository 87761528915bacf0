/*
 * Keeps the kind of backup and the file name's extension in step, and turns the kind into the
 * level settings of a request. The window calls fileNameFor() when the kind changes and
 * ofFileName() when the name changes, so each call can set off the other. The exchange settles
 * because both leave a pair that already agrees untouched.
 */
#include "app/BackupKind.h"

#include <QFileInfo>

namespace {

const QString pagesExtension = QStringLiteral(".nbz");

bool isPageLevel(BackupKind::Kind kind) {
    return kind != BackupKind::Kind::Logical;
}

// The extension from the last full stop of the file's name; empty without.
QString extensionOf(const QString& fileName) {
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A full stop in first place starts a hidden name, not an extension: ".nbz" gives an empty
    // result, "base.nbz" gives ".nbz".
    return dot <= 0 ? QString() : name.mid(dot);
}

} // namespace

namespace BackupKind {

QStringList choices() {
    return {QStringLiteral("Logique (.gbz)"), QStringLiteral("Page par page (.nbz)"),
            QStringLiteral("Page par page incrémentale (.nbz)")};
}

QString advice(Kind kind) {
    switch (kind) {
    case Kind::Logical:
        break;
    case Kind::Pages:
        return QStringLiteral("Copie des pages de la base par le serveur : bien plus rapide pour "
                              "une grosse base, mais ne se restaure qu'avec la même version "
                              "majeure de Firebird sur le même système. Le serveur doit voir le "
                              "dossier de travail.");
    case Kind::IncrementalPages:
        return QStringLiteral("Niveau 0 (toutes les pages) une fois par semaine, sinon les seules "
                              "pages changées depuis la dernière sauvegarde du dossier ; la "
                              "restauration reprend toute la chaîne. Même version majeure de "
                              "Firebird et même système seulement.");
    }
    return QStringLiteral("Format de gbak : se restaure avec toute version de Firebird. Pour une "
                          "grosse base, par exemple : logique chaque semaine, page par page "
                          "incrémentale chaque nuit.");
}

Kind ofFileName(const QString& fileName, Kind current) {
    const QString extension = extensionOf(fileName);
    if (extension.isEmpty())
        return current;
    if (extension.compare(pagesExtension, Qt::CaseInsensitive) != 0)
        return Kind::Logical;
    // The extension is the same for both page-level kinds, so an incremental choice is kept.
    // Otherwise choosing it for "a.gbz" would rename the file to "a.nbz" and fall back to Pages.
    return isPageLevel(current) ? current : Kind::Pages;
}

QString fileNameFor(const QString& fileName, Kind kind) {
    const QString extension = extensionOf(fileName);
    if (extension.isEmpty())
        return fileName;
    const bool pages = extension.compare(pagesExtension, Qt::CaseInsensitive) == 0;
    // Only page-level against logical counts, so "base.gbk" stays as it is for Logical and becomes
    // "base.nbz" for Pages.
    if (pages == isPageLevel(kind))
        return fileName;
    const QString stem = fileName.left(fileName.size() - extension.size());
    return stem + (isPageLevel(kind) ? pagesExtension : QStringLiteral(".gbz"));
}

void applyTo(Kind kind, BackupRequest& request) {
    if (kind == Kind::IncrementalPages) {
        // No level is fixed here; the request carries the interval of 7 days instead.
        request.level.reset();
        request.fullEveryDays = fullEveryDays;
    } else {
        request.level = 0;
    }
}

} // namespace BackupKind
