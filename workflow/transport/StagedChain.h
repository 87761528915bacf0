#pragma once

#include <string>
#include <vector>

// A chain of page-level backups handed to the server's side
// (PageTransport::stage()), level 0 first, for its restore
// (PageTransport::restore()): the plain files the server reads, removed when
// this object goes, whether the restore ran or not.
class StagedChain {
public:
    explicit StagedChain(std::vector<std::string> files) : files_(std::move(files)) {}
    ~StagedChain();
    StagedChain(StagedChain&& other) noexcept;
    StagedChain& operator=(StagedChain&& other) noexcept;
    StagedChain(const StagedChain&) = delete;
    StagedChain& operator=(const StagedChain&) = delete;

    // The server's files, level 0 first.
    const std::vector<std::string>& files() const noexcept { return files_; }

private:
    void remove() noexcept;

    std::vector<std::string> files_;
};
