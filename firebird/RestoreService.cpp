#include "firebird/RestoreService.h"

#include "firebird/EIBClientError.h"
#include "firebird/ServiceParameterBlock.h"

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

// Starts the restore, reads its output with `drain`, and checks that it ran
// to its end.
int runRestore(
    const ServiceLogin& login, const std::string& name, const std::string& backupFile,
    const std::string& database, bool noIndex, std::uint32_t pageSize,
    const ServiceConnection::LineHook& onLine, const ServiceConnection::WaitHook& whileConnecting,
    const std::function<int(ServiceConnection&, const ServiceConnection::LineHook&)>& drain) {
    ServiceConnection connection(login, whileConnecting);
    connection.start(
        ServiceParameterBlock::restoreRequest(backupFile, database, noIndex, pageSize));
    bool completed = false;
    const int fetches = drain(connection, [&](const std::string& line) {
        completed = completed || isCompletionLine(line);
        if (onLine)
            onLine(line);
    });
    connection.close();
    if (!completed)
        throw EIBClientError("La restauration de " + name +
                             " n'est pas allée à son terme : le fichier de sauvegarde est "
                             "incomplet ou illisible");
    return fetches;
}

} // namespace

int RestoreService::Run(const ServiceLogin& login, const std::string& backupFile,
                        const std::string& database, bool noIndex,
                        const ServiceConnection::FetchHook& beforeFetch, std::uint32_t pageSize,
                        const ServiceConnection::LineHook& onLine,
                        const ServiceConnection::WaitHook& whileConnecting) {
    return runRestore(login, backupFile, backupFile, database, noIndex, pageSize, onLine,
                      whileConnecting, [&](ServiceConnection& connection, const auto& lineHook) {
                          return connection.drainOutput(beforeFetch, lineHook);
                      });
}

int RestoreService::RunStreamed(const ServiceLogin& login, const std::string& name,
                                const ServiceConnection::InputReader& read,
                                const std::string& database, bool noIndex,
                                const ServiceConnection::FetchHook& beforeFetch,
                                std::uint32_t pageSize, const ServiceConnection::LineHook& onLine,
                                const ServiceConnection::WaitHook& whileConnecting) {
    return runRestore(login, name, "stdin", database, noIndex, pageSize, onLine, whileConnecting,
                      [&](ServiceConnection& connection, const auto& lineHook) {
                          return connection.feedInput(beforeFetch, read, lineHook);
                      });
}
