#include "workflow/transport/TransportChoice.h"

#include "files/FileDescriptor.h"
#include "files/FileRemoval.h"
#include "firebird/DatabaseAttachment.h"
#include "firebird/EIBInterBaseError.h"
#include "workflow/OperationCancelled.h"
#include "workflow/transport/ConnectionTransport.h"
#include "workflow/transport/WorkFolderTransport.h"

#include <ibase.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t probeSize = 32 * 1024;
constexpr int probeTimeoutSeconds = 10;

// A name no other run, thread or earlier probe uses.
std::string probeName() {
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return ".saverestore-probe-" + std::to_string(::getpid()) + "-" + std::to_string(now) + "-" +
           std::to_string(counter++) + ".fdb";
}

// The server's account reads the probe as it reads the working file:
// through the group class that the working folder gives it (the ACL mask, or
// the firebird group), exactly 0640 whatever the umask. A fresh name, never
// a file or link already there.
bool writeProbe(const std::string& path) {
    try {
        FileDescriptor file(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640));
        if (file.get() < 0 || ::fchmod(file.get(), 0640) != 0)
            return false;
        const std::string zeros(probeSize, '\0');
        file.writeAll(zeros.data(), zeros.size());
        file.close();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// What the server said when asked to open a file it cannot see.
bool isUnreachableFile(const EIBInterBaseError& error) {
    return error.code() == isc_io_error;
}

enum class Way { WorkingFolder, Connection };

// What the server answers when asked to open the probe in `folder`.
Way askServer(const ServiceLogin& login, const std::string& folder, const Cancellation& cancel) {
    // No server named: the service connection says so in its own words.
    if (login.server.empty())
        return Way::WorkingFolder;
    const FileRemoval probe((fs::path(folder) / probeName()).string());
    // Where no file can be made, the server may still write the working
    // file already there.
    if (!writeProbe(probe.path()))
        return Way::WorkingFolder;
    try {
        DatabaseAttachment opened(login, probe.path(), probeTimeoutSeconds,
                                  [&] { cancel.whileWaiting(); });
    } catch (const EIBInterBaseError& e) {
        if (e.code() == isc_bad_db_format)
            return Way::WorkingFolder;
        if (isUnreachableFile(e))
            return Way::Connection;
    } catch (const OperationCancelled&) {
        throw;
    } catch (const std::exception&) {
    }
    return Way::WorkingFolder;
}

std::string folderOf(const std::string& workFile) {
    return fs::path(workFile).parent_path().string();
}

} // namespace

std::unique_ptr<Transport> TransportChoice::choose(const ServiceLogin& login,
                                                   const std::string& workFile,
                                                   const Cancellation& cancel) {
    if (askServer(login, folderOf(workFile), cancel) == Way::Connection)
        return overConnection(login, workFile);
    return std::make_unique<WorkFolderTransport>(login, workFile);
}

std::unique_ptr<Transport> TransportChoice::overConnection(const ServiceLogin& login,
                                                           const std::string& workFile) {
    return std::make_unique<ConnectionTransport>(login, folderOf(workFile));
}
