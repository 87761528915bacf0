#pragma once

#include "workflow/transport/Transport.h"

// The file travels over the service connection, for a server that cannot see
// the working folder: the backup comes as the server sends it and is
// compressed or copied into the target on the way; a restore sends the
// plain backup as the server asks for it, read ahead on a thread. A
// verification restores into a scratch database beside the database on the
// server, the one place it is known to write, and drops it there. It has
// no pages(): the server would write their files where this program cannot
// read them.
class ConnectionTransport final : public Transport {
public:
    // `folder`: the working folder the server cannot see, for the log.
    ConnectionTransport(const ServiceLogin& login, const std::string& folder);

    BackupResult backUp(const BackupJob& job, const BackupHooks& hooks) override;
    std::string sourceFailure(const Unreadable& source) const override;
    std::optional<std::uint32_t> stage(std::unique_ptr<BackupSource> source,
                                       const StageHooks& hooks) override;
    void restore(const RestoreJob& job, const RestoreHooks& hooks) override;
    // Throws Exception when `database` is an alias, with no folder.
    std::string scratchDatabase(const std::string& database) const override;
    void dropScratch(const std::string& scratch) const noexcept override;

private:
    const ServiceLogin& login_;
    std::unique_ptr<BackupSource> staged_;
};
