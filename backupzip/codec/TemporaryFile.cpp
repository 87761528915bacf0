#include "backupzip/codec/TemporaryFile.h"

#include <utility>

TemporaryFile::TemporaryFile(std::string target, Durability durability, Readers readers)
    : scratch_(std::move(target), durability, readers),
      writer_(scratch_.file(), durability == Durability::Flushed) {}

void TemporaryFile::commit() {
    writer_.finish();
    scratch_.commit();
}
