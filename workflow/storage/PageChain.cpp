/*
 * Links page-level backups into chains by the GUIDs in their trailing facts, looking only in the
 * folder of the backup concerned. For a restore, open() has upTo() walk from the chosen backup
 * down to its level 0, checks the versions, then opens the files in the order they apply. For a
 * new backup, levelFor() decides which level to take and refuses a target that would overwrite a
 * file the new level rests on. Nothing is cached: upTo(), when it needs lower levels, and
 * levelFor(), unless level 0 is asked for, read the folder again.
 */
#include "workflow/storage/PageChain.h"

#include "backupzip/codec/FailureReason.h"
#include "exceptions/Exception.h"
#include "files/FolderPart.h"
#include "firebird/ServerVersion.h"
#include "workflow/storage/BackupFileName.h"
#include "workflow/storage/ChainRefused.h"
#include "workflow/storage/NbzFormat.h"

#include <algorithm>

namespace {

constexpr std::int64_t secondsPerDay = 24 * 60 * 60;

// The pointer leads into `links` and holds only while that vector is unchanged; null means that no
// link has this GUID.
const PageChain::Link* withGuid(const std::vector<PageChain::Link>& links,
                                const std::string& guid) {
    const auto found = std::find_if(links.begin(), links.end(), [&](const PageChain::Link& link) {
        return link.facts.guid == guid;
    });
    return found == links.end() ? nullptr : &*found;
}

// The previous level of `link` is not in `folder`; files of that level
// there are of another chain, or of another database.
std::string missingLevel(const PageChain::Link& link, const std::vector<PageChain::Link>& folder) {
    // Called only for a link above level 0, as the text names the level below it. For a level 2,
    // the level 1 files found are listed: they exist, but none has the GUID needed.
    std::string others;
    for (const PageChain::Link& other : folder)
        if (other.facts.level + 1 == link.facts.level)
            others += (others.empty() ? "" : ", ") + other.name;
    return "La sauvegarde de niveau " + std::to_string(link.facts.level - 1) + " (" +
           link.facts.previousGuid + ") sur laquelle repose " + link.name +
           " n'est pas dans son dossier" +
           (others.empty() ? std::string()
                           : " (" + others + " : d'une autre chaîne ou d'une autre base)") +
           " : la chaîne de sauvegardes est incomplète et rien n'a été restauré";
}

// Pages restore only on the same major version of the server.
void refuseOtherVersion(const PageChain::Link& link, const PageChain::Link& latest) {
    // Each lower link is compared with the backup being restored, not with its neighbour in the
    // chain.
    if (!ServerVersion::sameLine(link.facts.serverVersion, latest.facts.serverVersion))
        throw ChainRefused(link.name + " a été faite par le serveur " + link.facts.serverVersion +
                           " et " + latest.name + " par " + latest.facts.serverVersion +
                           " : une chaîne de sauvegardes page par page ne se restaure qu'avec une "
                           "même version ; rien n'a été restauré");
}

// A level `level` built on `last` needs the files from the level below it
// down to the level 0: writing it under one of their names would replace
// the very backup it rests on.
void refuseOwnChain(const BackupStorage& storage, const std::string& target,
                    const std::vector<PageChain::Link>& folder, const PageChain::Link* last,
                    std::uint32_t level) {
    // Follows the previous GUIDs down from `last`. To make a level 2 when `last` is a level 3, the
    // walk passes levels 3, 2, 1 and 0, but only 1 and 0 are protected: the new file does not rest
    // on the other two. The walk also stops at a link that is not in the folder.
    for (const PageChain::Link* at = last; at;
         at = at->facts.level > 0 ? withGuid(folder, at->facts.previousGuid) : nullptr) {
        if (at->facts.level < level && storage.sameBackup(at->name, target))
            throw ChainRefused(
                target + " est la sauvegarde de niveau " + std::to_string(at->facts.level) +
                " sur laquelle repose le niveau " + std::to_string(level) +
                " à faire : une sauvegarde page par page ne remplace jamais un "
                "fichier de sa propre chaîne, rien n'a été fait. Donnez un fichier à "
                "chaque niveau, par exemple avec {date} dans le nom");
        if (at->facts.level == 0)
            break;
    }
}

// Pages of one line of servers are no database to another.
void refuseOtherLine(const PageChain::Link& link, const std::string& serverVersion) {
    // A link that records no server version is let through, as there is nothing to compare.
    if (!link.facts.serverVersion.empty() &&
        !ServerVersion::sameLine(link.facts.serverVersion, serverVersion))
        throw ChainRefused(link.name + " a été faite par le serveur " + link.facts.serverVersion +
                           " et ce serveur est " + serverVersion +
                           " : une sauvegarde page par page ne se restaure que sur la même version "
                           "majeure de Firebird, rien n'a été restauré. D'une version à une autre, "
                           "restaurez une sauvegarde logique (.gbz)");
}

} // namespace

std::vector<PageChain::Link> PageChain::folderOf(const BackupStorage& storage,
                                                 const std::string& name) {
    std::vector<Link> links;
    for (const std::string& file : storage.list(folderPart(name))) {
        if (!BackupFileName::isPageBackup(file))
            continue;
        try {
            // Only the trailing facts are read, not the whole backup; a file without them is left
            // out.
            if (const auto facts = NbzFormat::factsOf(*storage.openForReading(file)))
                links.push_back({file, *facts});
        } catch (const std::exception&) {
            // A file that cannot be read links nothing; a chain that needs it says so.
        }
    }
    return links;
}

std::vector<PageChain::Link> PageChain::upTo(const BackupStorage& storage,
                                             const std::string& latest) {
    std::optional<PageBackupFacts> facts;
    // Read on its own rather than through folderOf(), which skips unreadable files: here the
    // caller must learn why the chosen backup cannot be used.
    try {
        facts = NbzFormat::factsOf(*storage.openForReading(latest));
    } catch (const std::exception& e) {
        throw Exception("Impossible de lire " + latest + " : " + e.what());
    }
    if (!facts)
        throw ChainRefused(latest + " n'est pas une sauvegarde page par page de ce programme : ses "
                                    "informations de chaîne manquent");
    std::vector<Link> chain{{latest, *facts}};
    // A level 0 is a whole chain by itself, so the folder need not be listed.
    if (facts->level == 0)
        return chain;
    const std::vector<Link> folder = folderOf(storage, latest);
    // The front is the lowest level found so far. From a level 2 the chain grows from {2} to {1,
    // 2} to {0, 1, 2}, lowest level first.
    while (chain.front().facts.level > 0) {
        const Link& above = chain.front();
        const Link* below = withGuid(folder, above.facts.previousGuid);
        // A matching GUID is not enough: the level must be exactly one lower. This also makes the
        // loop end, since each round goes down one level.
        if (!below || below->facts.level + 1 != above.facts.level)
            throw ChainRefused(missingLevel(above, folder));
        refuseOtherVersion(*below, chain.back());
        // The insertion invalidates `above`, which is taken afresh in the next round; `below`
        // points into `folder`, which does not change.
        chain.insert(chain.begin(), *below);
    }
    return chain;
}

std::vector<ChainFile> PageChain::open(const FilteredStorage& storage, const std::string& latest,
                                       const std::string& serverVersion) {
    const std::vector<Link> links = upTo(storage.bytes(), latest);
    // All links are checked before the first file is opened, so a version mismatch is refused
    // without opening the chain for restoring.
    for (const Link& link : links)
        refuseOtherLine(link, serverVersion);
    std::vector<ChainFile> files;
    for (const Link& link : links) {
        try {
            // The facts came from the bytes as stored; the source opened here goes through
            // FilteredStorage, which adds the keys.
            files.push_back({link.name, link.facts, storage.open(link.name)});
        } catch (const std::exception&) {
            throw Exception("Impossible de lire " + link.name + " : " +
                            failureReason(std::current_exception()));
        }
    }
    return files;
}

// Maps each file name to the GUID of the level 0 its chain starts from, so files of one chain
// share a value. A level 0 maps to its own GUID, and a file whose chain breaks off is left out of
// the map.
std::map<std::string, std::string> PageChain::roots(const std::vector<Link>& links) {
    std::map<std::string, std::string> found;
    for (const Link& link : links) {
        const Link* at = &link;
        while (at && at->facts.level > 0)
            at = withGuid(links, at->facts.previousGuid);
        if (at)
            found[link.name] = at->facts.guid;
    }
    return found;
}

std::uint32_t PageChain::levelFor(const BackupStorage& storage, const std::string& target,
                                  const Schedule& schedule) {
    // True only when a level was asked for and it is 0; with no level asked for, the comparison is
    // false and the choice is made further down.
    if (schedule.level == 0u)
        return 0;
    const std::vector<Link> folder = folderOf(storage, target);
    // Null both when no earlier backup is known and when its file is not in the target's folder;
    // the refusal below tells the two apart.
    const Link* last = schedule.lastGuid.empty() ? nullptr : withGuid(folder, schedule.lastGuid);
    if (schedule.level) {
        // A level needs one just below it in the chain of `last`. With `last` at level 0, a level
        // 2 is refused (1 < 2) and a level 1 accepted; with `last` at level 3, a level 2 is
        // accepted and rests on that chain's level 1.
        if (!last || last->facts.level + 1 < *schedule.level) {
            const std::string lastText =
                last ? " est de niveau " + std::to_string(last->facts.level)
                : schedule.lastGuid.empty()
                    ? " n'existe pas"
                    : " (" + schedule.lastGuid + ") n'est pas dans le dossier de " + target;
            // The level suggested is the highest possible now: one above `last`, or 0 when there
            // is none.
            throw ChainRefused("Une sauvegarde de niveau " + std::to_string(*schedule.level) +
                               " repose sur une de niveau " + std::to_string(*schedule.level - 1) +
                               " : la dernière sauvegarde page par page de la base" + lastText +
                               " ; faites d'abord un niveau " +
                               std::to_string(last ? last->facts.level + 1 : 0));
        }
        refuseOwnChain(storage, target, folder, last, *schedule.level);
        return *schedule.level;
    }
    if (!last)
        return 0;
    // The age that counts is that of the chain's level 0, not of the latest backup.
    const Link* root = last;
    while (root && root->facts.level > 0)
        root = withGuid(folder, root->facts.previousGuid);
    // A chain with a missing link cannot be built on, so a new level 0 starts. With a full backup
    // every 7 days, the same happens once the root is 604,800 seconds old or more.
    if (!root || (schedule.fullEveryDays &&
                  schedule.now - root->facts.time >= *schedule.fullEveryDays * secondsPerDay))
        return 0;
    const std::uint32_t next = last->facts.level + 1;
    // Past the highest level the count returns to 1, not 0, and so builds on the same level 0
    // again: with a maximum of 2, the levels run 0, 1, 2, 1, 2 until a new full backup is due.
    const std::uint32_t level = next > schedule.maxLevel ? 1 : next;
    // Needed for a chosen level too, since a fixed target name could be that of a file lower in
    // the chain.
    refuseOwnChain(storage, target, folder, last, level);
    return level;
}
