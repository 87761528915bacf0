#pragma once

#include "backupzip/codec/BackupSink.h"
#include "workflow/storage/BackupSource.h"
#include "workflow/storage/FilteredStorage.h"
#include "workflow/transport/Transport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The plain files the server writes and reads itself in the working folder,
// to and from the backups: what the working folder's transport
// (WorkFolderTransport) and its page-level backups (WorkFolderPages) share.
class ServerFile {
public:
    // The file `file` the server wrote, into the sink `makeSink` opens on
    // `target`, `trailer` after it. Throws Exception "Impossible de zipper le
    // fichier <file> en <target>: <why>" ("copier ... vers" when plain).
    static void store(const std::string& file, const std::string& target,
                      FilteredStorage::Packing packing,
                      const std::function<std::unique_ptr<BackupSink>()>& makeSink,
                      std::vector<char> trailer = {});

    // The plain backup of `source` into `file`, which the server reads, and
    // which changes only once complete; `hooks.logLine` hears "Fichier
    // <source> dézippé vers : <file>" ("copié" when plain). Throws Exception
    // with `transport`'s sourceFailure() text, and what `hooks.whileWaiting`
    // throws.
    static void unpack(BackupSource& source, const std::string& file, const Transport& transport,
                       const Transport::StageHooks& hooks);
};
