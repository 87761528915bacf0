#pragma once

#include "firebird/ServiceLogin.h"
#include "workflow/transport/PageTransport.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Page-level backups through the working folder (WorkFolderTransport's
// pages()): the server writes each level beside the working file, which is
// then compressed into its ".nbz"; a chain is unpacked there, each file
// checked against its facts, for the server's restore.
class WorkFolderPages final : public PageTransport {
public:
    // `transport`: the working folder's, whose texts tell why a file of a
    // chain cannot be opened or unpacked.
    WorkFolderPages(const ServiceLogin& login, const Transport& transport, std::string workFile);

    PageBackupFacts backUp(const BackupJob& job, const Transport::BackupHooks& hooks) override;
    std::string serverVersion() override;
    StagedChain stage(std::vector<ChainFile> chain, const Transport::StageHooks& hooks) override;
    void restore(StagedChain chain, const std::string& database,
                 const Transport::RestoreHooks& hooks) override;
    std::vector<std::string> validationFaults(const std::string& database) override;

    // The plain files of page-level backups beside the working file: the
    // level the server writes, and a chain's `index`-th file unpacked for
    // its restore.
    static std::string levelFile(const std::string& workFile, std::uint32_t level);
    static std::string chainFile(const std::string& workFile, std::size_t index);

private:
    const ServiceLogin& login_;
    const Transport& transport_;
    std::string workFile_;
};
