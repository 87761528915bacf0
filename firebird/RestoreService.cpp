#include "firebird/RestoreService.h"

#include "firebird/EIBInterBaseError.h"
#include "firebird/RestoreEndedShort.h"

#include <ibase.h>

#include <string_view>

namespace {

// The last but one line of every complete verbose restore. A backup file that
// ends early makes the server stop without reporting any error, leaving a
// half-restored database: only this line tells the two apart.
constexpr std::string_view kCompletionLine = "gbak:finishing, closing, and going home";

bool isCompletionLine(std::string_view line) {
    const auto last = line.find_last_not_of(" \r\n");
    return line.substr(0, last == std::string_view::npos ? 0 : last + 1) == kCompletionLine;
}

bool endedEarly(const EIBInterBaseError& error) {
    return error.code() == isc_gbak_read_error || error.code() == isc_gbak_unexp_eof;
}

} // namespace

int RestoreService::run(const ServiceLogin& login, const Request& request, const Hooks& hooks) {
    const bool sentFromHere = request.serverFile.empty();
    ServiceConnection connection(login, hooks.whileConnecting);
    connection.start(
        ServiceParameterBlock::restoreRequest(sentFromHere ? "stdin" : request.serverFile,
                                              request.database, request.noIndex, request.pageSize));
    bool completed = false;
    const auto onLine = [&](const std::string& line) {
        completed = completed || isCompletionLine(line);
        if (hooks.onLine)
            hooks.onLine(line);
    };
    int fetches = 0;
    try {
        fetches = sentFromHere ? connection.feedInput(hooks.beforeFetch, hooks.send, onLine)
                               : connection.drainOutput(hooks.beforeFetch, onLine);
        connection.close();
    } catch (const EIBInterBaseError& e) {
        // What the server says of a backup sent from here that ends too
        // early: the same fact as a restore that stopped short.
        if (!sentFromHere || !endedEarly(e))
            throw;
        completed = false;
    }
    if (!completed)
        throw RestoreEndedShort(request.name.empty() ? request.serverFile : request.name);
    return fetches;
}
