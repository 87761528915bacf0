#include "workflow/safety/UndoChoice.h"

#include "exceptions/Exception.h"
#include "workflow/safety/LastRestore.h"
#include "workflow/safety/SafetyCopy.h"
#include "workflow/safety/UndoRefused.h"
#include "workflow/workfolder/WorkFile.h"
#include "workflow/workfolder/WorkFolderCheck.h"

#include <filesystem>

namespace {

std::string onServer(const RestoreRequest& request) {
    return request.database + " du serveur " + request.login.server;
}

// Copies of another server are never put back: a server name forgotten, or
// two servers with the same paths, would put one server's data onto the other.
std::string noCopyToUndo(const RestoreRequest& request, const DatabasePlace& place) {
    std::string text = "Aucune copie de sécurité de " + onServer(request) +
                       " : il n'y a pas de restauration à annuler";
    if (SafetyCopy::othersOfPath(place))
        text += " (les copies de ce chemin qui sont dans " + SafetyCopy::folder() +
                " viennent d'un autre serveur, ou d'un serveur qui n'a pas été noté : elles ne "
                "sont jamais remises d'office)";
    return text;
}

std::string usedSinceRestore(const RestoreRequest& request, const LastRestore::Now& now) {
    const std::string when = now.lastWhen();
    return onServer(request) + " a servi depuis sa dernière restauration" +
           (when.empty() ? "" : " (" + when + ")");
}

} // namespace

std::string UndoChoice::copyFor(const RestoreRequest& request, OperationObserver& observer,
                                const UndoOptions& options) {
    // The copy is chosen from the folder: it must be trusted before that.
    WorkFolderCheck::run(std::filesystem::path(WorkFile::path()).parent_path().string());
    const LastRestore::Now now = LastRestore::look(request.login, request.database);
    // Used since or not, the database came from the last restore: the copy
    // put back is the one from before it.
    const std::optional<std::string> copy = SafetyCopy::forUndo(now.place, now.lastWritten());
    if (!copy)
        throw Exception(noCopyToUndo(request, now.place));
    if (now.changed() && !options.evenIfUsedSince &&
        !observer.confirm("La base " + usedSinceRestore(request, now) +
                          " : ce qui y a été fait depuis sera remplacé par la base d'avant "
                          "cette restauration. L'annuler quand même ?"))
        throw UndoRefused("Annulation de la restauration abandonnée : la base " +
                          usedSinceRestore(request, now));
    return *copy;
}
