/*
 * Answers size and positioned reads from the file's descriptor, turning a pipe or a system error
 * into an empty or false result.
 */
#include "workflow/storage/FileStream.h"

#include <system_error>

std::optional<std::uint64_t> FileStream::size() const {
    if (file_.isPipe())
        return std::nullopt;
    try {
        return file_.descriptor().size();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

bool FileStream::readAt(char* buffer, std::size_t count, std::uint64_t offset) const {
    if (file_.isPipe())
        return false;
    try {
        // Fewer bytes than asked count as a failure.
        return file_.descriptor().readFullAt(buffer, count, offset) == count;
    } catch (const std::system_error&) {
        return false;
    }
}
