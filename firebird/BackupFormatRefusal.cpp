#include "firebird/BackupFormatRefusal.h"

#include <ibase.h>

#include <regex>

std::optional<BackupFormatRefusal> BackupFormatRefusal::of(const EIBInterBaseError& error) {
    if (error.code() != isc_gbak_inv_bkup_ver2)
        return std::nullopt;
    // "Expected backup version @2..@3.  Found @1", from the server's
    // messages: the numbers are the facts, the words may change.
    static const std::regex numbers(R"((\d+)\.\.(\d+)\D+(\d+))");
    std::smatch found;
    const std::string message = error.what();
    if (!std::regex_search(message, found, numbers))
        return BackupFormatRefusal{};
    return BackupFormatRefusal{.found = std::stoi(found[3].str()),
                               .newest = std::stoi(found[2].str())};
}
