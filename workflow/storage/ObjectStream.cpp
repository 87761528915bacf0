/*
 * Reads a range of the object through a client made on first use; a failure or a short answer
 * returns false and leaves the buffer untouched.
 */
#include "workflow/storage/ObjectStream.h"

#include <algorithm>

bool ObjectStream::readAt(char* buffer, std::size_t count, std::uint64_t offset) const {
    try {
        if (!ranges_)
            ranges_.emplace(settings_);
        const std::string bytes = ranges_->range(object_, offset, count);
        if (bytes.size() != count)
            return false;
        std::copy(bytes.begin(), bytes.end(), buffer);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
