#pragma once

#include "workflow/transport/Transport.h"
#include "workflow/transport/WorkFolderPages.h"

// The file travels through the working folder, which the server reads and
// writes itself: a backup through a named pipe there (or a plain file where
// the folder takes no pipe), a restore from the working file, unpacked
// there first. A verification restores into a scratch database beside the
// working file. Page-level backups go the same way (WorkFolderPages).
class WorkFolderTransport final : public Transport {
public:
    WorkFolderTransport(const ServiceLogin& login, std::string workFile);

    BackupResult backUp(const BackupJob& job, const BackupHooks& hooks) override;
    PageTransport* pages() override { return &pages_; }
    std::string sourceFailure(const Unreadable& source) const override;
    std::optional<std::uint32_t> stage(std::unique_ptr<BackupSource> source,
                                       const StageHooks& hooks) override;
    void restore(const RestoreJob& job, const RestoreHooks& hooks) override;
    std::string scratchDatabase(const std::string& database) const override;
    void dropScratch(const std::string& scratch) const noexcept override;

private:
    const ServiceLogin& login_;
    std::string workFile_;
    // The backup whose plain form the server left in the working file (a
    // folder that takes no pipe): staging it writes nothing.
    std::string plainInWorkFile_;
    // The name of the backup in the working file, when nothing proved it
    // whole (WholeBackupCheck): the server is sent it over the connection.
    std::optional<std::string> unproven_;
    WorkFolderPages pages_;
};
