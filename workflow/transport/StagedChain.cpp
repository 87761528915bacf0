/*
 * Ties the staged files to one owner at a time: a move empties the source, whose destructor then
 * removes nothing.
 */
#include "workflow/transport/StagedChain.h"

#include "files/FileRemoval.h"

#include <utility>

StagedChain::~StagedChain() {
    remove();
}

StagedChain::StagedChain(StagedChain&& other) noexcept : files_(std::exchange(other.files_, {})) {}

StagedChain& StagedChain::operator=(StagedChain&& other) noexcept {
    if (this != &other) {
        // Overwriting the list first would leave its files on disk.
        remove();
        files_ = std::exchange(other.files_, {});
    }
    return *this;
}

void StagedChain::remove() noexcept {
    for (const std::string& file : files_)
        FileRemoval::removeQuietly(file);
}
