/*
 * Deletes safety copies that are no longer needed, in two steps: first duplicates of the copy just
 * taken, then the oldest copies while the folder exceeds its size bound. The second step reads the
 * folder again, works out which copies an undo would need, and goes through the rest in pruning
 * order. Both steps spare the copies that isKept names.
 */
#include "workflow/safety/SafetyCopyPruning.h"

#include "files/FileRemoval.h"
#include "utils/SystemSettings.h"
#include "workflow/safety/LastRestore.h"
#include "workflow/safety/SafetyCopy.h"
#include "workflow/safety/SafetyCopyList.h"
#include "workflow/workfolder/WorkFile.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace {

constexpr std::uint64_t mebibyte = 1024 * 1024;

void remove(const SafetyCopyFile& copy) {
    FileRemoval::removeQuietly(copy.path);
    FileRemoval::removeQuietly(SafetyCopyList::recordPath(copy.path));
}

bool isKept(const SafetyCopyFile& copy, const SafetyCopyPruning::Kept& kept) {
    // `taken` is compared as text, so it must be spelled as SafetyCopyList::in spells paths. The
    // restore's source may be spelled otherwise, hence the file comparison.
    return copy.path == kept.taken ||
           (!kept.restoreSource.empty() && WorkFile::isSameFile(copy.path, kept.restoreSource));
}

// The older copies of the database that hold what the new one holds.
void removeDuplicates(const SafetyCopyPruning::Kept& kept, OperationObserver& observer) {
    const std::vector<SafetyCopyFile> ofPlace =
        SafetyCopyList::of(SafetyCopyList::in(SafetyCopy::folder()), kept.place);
    const auto taken = std::find_if(ofPlace.begin(), ofPlace.end(),
                                    [&](const SafetyCopyFile& c) { return c.path == kept.taken; });
    // Without the new copy in the list there is no content to compare with, so nothing is deleted.
    if (taken == ofPlace.end())
        return;
    for (const SafetyCopyFile& copy : ofPlace) {
        // The new copy matches its own content too: isKept is what spares it.
        if (copy.content != taken->content || isKept(copy, kept))
            continue;
        remove(copy);
        observer.logLine("Copie de sécurité précédente supprimée, la base n'ayant pas servi depuis "
                         "sa dernière restauration : " +
                         copy.path);
    }
}

// The bound in bytes; nothing when there is none.
std::optional<std::uint64_t> bound(OperationObserver& observer) {
    const std::string text = SystemSetting("ReplacedMaxMB");
    if (text.empty())
        return std::nullopt;
    // Twelve digits at most keep both the conversion and the product below within 64 bits. A sign,
    // a space or a decimal point makes the setting unreadable, which means no bound.
    const bool digits =
        text.size() <= 12 &&
        std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    if (!digits) {
        observer.logLine("Réglage ReplacedMaxMB illisible (\"" + text + "\") : le dossier " +
                         SafetyCopy::folder() + " n'a pas de limite de taille");
        return std::nullopt;
    }
    // "500" gives 524288000 bytes, while "0" is a real bound that leaves only the protected
    // copies.
    return std::stoull(text) * mebibyte;
}

// The copy an undo of each database would put back, by path.
std::set<std::string> undoCopies(const std::vector<SafetyCopyFile>& copies,
                                 const SafetyCopyPruning::Kept& kept) {
    std::set<std::string> chosen;
    const std::vector<SafetyCopyFile> ofPlace = SafetyCopyList::of(copies, kept.place);
    // The restore under way has yet to write its content, so that content comes from `kept` and
    // not from LastRestore.
    if (const auto copy = SafetyCopyList::forUndo(ofPlace, kept.restoredContent))
        chosen.insert(copy->path);
    std::map<std::string, std::vector<SafetyCopyFile>> others;
    // The site is part of the group, so copies with one key but different sites each keep their
    // own undo copy. Groups fill in list order and stay oldest first, as forUndo needs.
    for (const SafetyCopyFile& copy : copies)
        if (!copy.place || !copy.place->sameAs(kept.place))
            others[copy.key + '\n' + (copy.place ? copy.place->site : "")].push_back(copy);
    for (const auto& [group, ofOne] : others) {
        const std::optional<LastRestore::Record> last = LastRestore::read(ofOne.front().key);
        // With no known last restore, the empty text makes forUndo choose the newest copy.
        if (const auto copy = SafetyCopyList::forUndo(ofOne, last ? last->content : ""))
            chosen.insert(copy->path);
    }
    return chosen;
}

// Oldest first, those of other databases before those of this one.
std::vector<SafetyCopyFile> pruningOrder(const std::vector<SafetyCopyFile>& copies,
                                         const SafetyCopyPruning::Kept& kept) {
    const std::set<std::string> undo = undoCopies(copies, kept);
    std::vector<SafetyCopyFile> order;
    // Two passes over the same list: with A1, P1, A2 from oldest to newest and P the database
    // being restored, the order is A1, A2, P1.
    for (const bool ofPlace : {false, true})
        for (const SafetyCopyFile& copy : copies)
            if ((copy.place && copy.place->sameAs(kept.place)) == ofPlace && !isKept(copy, kept) &&
                !undo.contains(copy.path))
                order.push_back(copy);
    return order;
}

void keepWithinBound(const SafetyCopyPruning::Kept& kept, OperationObserver& observer) {
    const std::optional<std::uint64_t> limit = bound(observer);
    if (!limit)
        return;
    const std::vector<SafetyCopyFile> copies = SafetyCopyList::in(SafetyCopy::folder());
    std::uint64_t total = 0;
    for (const SafetyCopyFile& copy : copies)
        total += copy.bytes;
    const std::string megabytes = std::to_string(*limit / mebibyte) + " Mo";
    for (const SafetyCopyFile& copy : pruningOrder(copies, kept)) {
        // Tested before each deletion, so no more goes than needed: copies of 60, 30 and 40 MiB
        // under a bound of 100 lose only the first, leaving 70.
        if (total <= *limit)
            return;
        remove(copy);
        total -= copy.bytes;
        observer.logLine("Copie de sécurité supprimée pour que le dossier " + SafetyCopy::folder() +
                         " reste sous " + megabytes + " (réglage ReplacedMaxMB) : " + copy.path);
    }
    // Still possible here, because protected copies count in the total but are not in the pruning
    // order.
    if (total > *limit)
        observer.logLine(
            "Le dossier " + SafetyCopy::folder() + " dépasse " + megabytes +
            " : les copies qui y restent sont chacune celle que l'annulation de sa base "
            "remettrait");
}

} // namespace

void SafetyCopyPruning::run(const Kept& kept, OperationObserver& observer) {
    // The restore goes on whatever happens here: copies left are only room taken.
    try {
        // Duplicates go first, as the room they free may spare other copies from the bound.
        removeDuplicates(kept, observer);
        keepWithinBound(kept, observer);
    } catch (const std::exception& e) {
        observer.logLine("Copies de sécurité anciennes laissées dans " + SafetyCopy::folder() +
                         " : " + e.what());
    }
}
