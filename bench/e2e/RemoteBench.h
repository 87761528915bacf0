#pragma once

#include "DatabaseBench.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Where the second server of scripts/remote-server.sh keeps its databases:
// as it names that folder (/tmp/data), and as this machine sees it.
struct RemoteData {
    std::filesystem::path serverFolder;
    std::filesystem::path hostFolder;
};

// The program's command line on a database of a server that cannot see the
// program's files, against gbak through that server's service manager: the
// backup streamed to this machine and compressed by zstd, or written to the
// server's own disk; the restore streamed from this machine after zstd, or
// read from the server's own disk. Every contender runs once per round, in
// an order that changes at every round. The program's runs may fail (a
// program that needs its working folder shared with the server): each
// failure is kept with the program's text, and the others run on.
class RemoteBench {
public:
    RemoteBench(const Login& login, const std::filesystem::path& database, const RemoteData& data,
                const std::filesystem::path& folder);

    // A backup to the server's disk and one streamed here: the warm-up, and
    // the files the restores read.
    void prepare();
    void measure(int runs);
    void cleanUp();

    const std::vector<Contender>& backups() const { return backups_; }
    const std::vector<Contender>& restores() const { return restores_; }
    // The first failure of each contender that failed, by name.
    const std::map<std::string, std::string>& failures() const { return failures_; }
    const std::string& server() const { return login_.server; }
    double gbkMegabytes() const { return gbkMegabytes_; }
    double gbzMegabytes() const { return gbzMegabytes_; }
    std::uint32_t pageSize() const { return pageSize_; }

private:
    std::filesystem::path file(const std::string& name) const { return folder_ / name; }
    std::filesystem::path onServer(const std::string& name) const;
    std::filesystem::path seenFromHere(const std::string& name) const;
    void removeOutputs() const;
    void run(Contender& contender);

    std::string service() const;
    Sample gbak(const std::vector<std::string>& arguments) const;
    Sample shell(const std::string& pipeline, const std::vector<std::string>& arguments) const;
    std::vector<std::string> restoreOptions() const;
    std::string zstdOptions() const;
    Sample streamedBackup(const std::filesystem::path& out) const;
    Sample commandLine(const std::vector<std::string>& arguments) const;
    std::vector<Contender> makeBackups() const;
    std::vector<Contender> makeRestores() const;

    Login login_;
    std::filesystem::path database_;
    RemoteData data_;
    std::filesystem::path folder_;
    std::string program_;
    unsigned threads_;
    double gbkMegabytes_ = 0;
    double gbzMegabytes_ = 0;
    std::uint32_t pageSize_ = 0;
    std::map<std::string, std::string> failures_;
    std::vector<Contender> backups_ = makeBackups();
    std::vector<Contender> restores_ = makeRestores();
};
