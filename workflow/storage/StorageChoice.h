#pragma once

#include "workflow/storage/BackupKeys.h"
#include "workflow/storage/BackupStorage.h"
#include "workflow/storage/StoreOptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The one place that picks where backups live from their name: an object
// store for "s3://bucket/key" (ObjectStorage, its key and endpoint by AWS's
// conventions), the folders of this machine for any other name
// (LocalStorage).
namespace StorageChoice {

bool isObject(const std::string& name);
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
std::unique_ptr<BackupStorage> forName(const std::string& name, BackupKeys keys = {},
                                       const StoreOptions& options = {},
                                       std::function<void()> whileWaiting = {});

// The size of the backup `name`, 0 when it cannot be known. Never throws.
std::uint64_t sizeOf(const std::string& name, const StoreOptions& options = {}) noexcept;

} // namespace StorageChoice
