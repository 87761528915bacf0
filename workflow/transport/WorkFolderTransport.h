#pragma once

#include "workflow/transport/Transport.h"

// The file travels through the working folder, which the server reads and
// writes itself: a backup through a named pipe there (or a plain file where
// the folder takes no pipe), a restore from the working file, unpacked
// there first. A verification restores into a scratch database beside the
// working file. Page-level backups go the same way: the server writes each
// level beside the working file, which is then compressed into its ".nbz";
// a chain is unpacked there for the server's restore.
class WorkFolderTransport final : public Transport {
public:
    WorkFolderTransport(const ServiceLogin& login, std::string workFile);

    std::string announcement() const override { return {}; }
    BackupResult backUp(const BackupJob& job, const BackupHooks& hooks) override;
    PageBackupFacts backUpPages(const PageBackupJob& job, const BackupHooks& hooks) override;
    void stageChain(const BackupStorage& storage, const std::vector<std::string>& names,
                    const StageHooks& hooks) override;
    std::vector<std::string> validationFaults(const std::string& database) override;
    std::string sourceFailure(const Unreadable& source) const override;
    std::optional<std::uint32_t> stage(std::unique_ptr<BackupSource> source,
                                       const StageHooks& hooks) override;
    void restore(const RestoreJob& job, const RestoreHooks& hooks) override;
    std::string scratchDatabase(const std::string& database) const override;
    void dropScratch(const std::string& scratch) const noexcept override;

    bool backsUpPages() const override { return true; }

    // The plain files of page-level backups beside the working file: the
    // level the server writes, and a chain's `index`-th file unpacked for
    // its restore.
    static std::string levelFile(const std::string& workFile, std::uint32_t level);
    static std::string chainFile(const std::string& workFile, std::size_t index);

private:
    // The plain backup of `source` into `file`, which the server reads.
    void unpack(BackupSource& source, const std::string& file, const StageHooks& hooks) const;
    void restoreChain(const RestoreJob& job, const RestoreHooks& hooks);

    const ServiceLogin& login_;
    std::string workFile_;
    // The backup whose plain form the server left in the working file (a
    // folder that takes no pipe): staging it writes nothing.
    std::string plainInWorkFile_;
    // The chain stageChain() unpacked, for the next restore.
    std::vector<std::string> stagedChain_;
    // The name of the backup in the working file, when nothing proved it
    // whole (WholeBackupCheck): the server is sent it over the connection.
    std::optional<std::string> unproven_;
};
