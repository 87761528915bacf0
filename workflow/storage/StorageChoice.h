#pragma once

#include "workflow/storage/BackupStorage.h"
#include "workflow/storage/StoreOptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The one place that picks where backups live from their name: an object
// store for "s3://bucket/key" (ObjectStorage, its key and endpoint by AWS's
// conventions), the folders of this machine for any other name
// (LocalStorage). What depends on the kind of a backup's place is asked
// here, by the name, so that no caller names the kind.
namespace StorageChoice {

// Throws Exception, in words for the user, when `name` is an "s3://" name
// that names no object: no bucket, a bucket's name no store takes, no key, a
// folder's key ("s3://bucket/folder/"), a key too long or with a control
// character. Any other name passes. Reaches nothing: a run calls it before
// it starts anything.
void refuseBadName(const std::string& name);
// Refuses a bad name as refuseBadName() does. For an object, asks the store
// once for it (StoreClient::checkAccess): a key or secret it refuses, a
// missing bucket or a store out of reach throw ObjectStoreError here, before
// anything is made. Throws Exception when an object store has no key to sign
// with. `whileWaiting` runs while a new backup waits for the end of its
// upload; what it throws stops it.
std::unique_ptr<BackupStorage> forName(const std::string& name, const StoreOptions& options = {},
                                       std::function<void()> whileWaiting = {});

// The size of the backup `name` (BackupStorage::sizeOf), 0 when it cannot
// be known. Asks nothing but the size. Never throws.
std::uint64_t sizeOf(const std::string& name, const StoreOptions& options = {}) noexcept;

// The name under which the backup `name` is shown and kept in records: a
// file's absolute path, an object's name as typed.
std::string fullName(const std::string& name);
// The folder of this machine that a new backup `name` goes into, with the
// scratch files it leaves behind when stopped, and that may not be the
// working folder; none for an object, which is nothing until complete and
// leaves nothing under a name.
std::optional<std::string> folderOf(const std::string& name);
// A key of the backup `name` as it is now: another backup under that name,
// or this one changed, gives another key.
std::string versionKeyOf(const std::string& name);

} // namespace StorageChoice
