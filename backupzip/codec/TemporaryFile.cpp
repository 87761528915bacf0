/*
 * Joins a scratch file to the writer that fills it.
 */
#include "backupzip/codec/TemporaryFile.h"

#include <utility>

TemporaryFile::TemporaryFile(std::string target, Durability durability, Readers readers,
                             std::unique_ptr<ByteFilter> filter)
    : scratch_(std::move(target), durability, readers), filter_(std::move(filter)),
      writer_(scratch_.file(), durability == Durability::Flushed, filter_.get()) {}

void TemporaryFile::commit() {
    // A failed write or flush throws here, before the scratch file can take the target's place.
    writer_.finish();
    scratch_.commit();
}
