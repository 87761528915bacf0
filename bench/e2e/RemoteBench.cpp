#include "RemoteBench.h"

#include "backupzip/codec/CompressionLevel.h"
#include "firebird/BackupHeader.h"
#include "firebird/ServiceParameterBlock.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The "message" of the program's JSON summary in `output`, or the output
// itself when there is none.
std::string messageIn(const std::string& output) {
    const std::string key = "\"message\":\"";
    const auto start = output.rfind(key);
    if (start == std::string::npos)
        return output;
    std::string message;
    for (auto at = start + key.size(); at < output.size() && output[at] != '"'; ++at) {
        if (output[at] == '\\' && at + 1 < output.size())
            message += output[++at] == 'n' ? ' ' : output[at];
        else
            message += output[at];
    }
    return message;
}

} // namespace

RemoteBench::RemoteBench(const Login& login, const fs::path& database, const RemoteData& data,
                         const fs::path& folder)
    : login_(login), database_(database), data_(data), folder_(folder),
      program_((fs::path(selfPath()).parent_path() / "saverestore").string()),
      threads_(std::max(1u, std::thread::hardware_concurrency())) {}

fs::path RemoteBench::onServer(const std::string& name) const {
    return data_.serverFolder / name;
}

fs::path RemoteBench::seenFromHere(const std::string& name) const {
    return data_.hostFolder / name;
}

void RemoteBench::prepare() {
    fs::create_directories(folder_);
    removeOutputs();
    gbak({"-b", "-g", "-l", "-nt", "-se", service(), database_.string(),
          onServer("remote-source.gbk").string()});
    streamedBackup(file("source.gbz"));
    gbkMegabytes_ = megabytes(seenFromHere("remote-source.gbk"));
    gbzMegabytes_ = megabytes(file("source.gbz"));
    // The page size the program would restore at, from the backup's own.
    pageSize_ = ServiceParameterBlock::restorePageSize(
        BackupHeader::pageSize(seenFromHere("remote-source.gbk").string()));
}

void RemoteBench::measure(int runs) {
    for (int round = 0; round < runs; ++round) {
        std::fprintf(stderr, "  round %d/%d\n", round + 1, runs);
        for (auto* group : {&backups_, &restores_})
            for (std::size_t step = 0; step < group->size(); ++step)
                run((*group)[(step + round) % group->size()]);
    }
    removeOutputs();
}

void RemoteBench::cleanUp() {
    removeOutputs();
    fs::remove(seenFromHere("remote-source.gbk"));
    fs::remove(file("source.gbz"));
}

void RemoteBench::removeOutputs() const {
    for (const char* name : {"ours.gbz", "stream.gbz"})
        fs::remove(file(name));
    for (const char* name :
         {"remote-file.gbk", "remote-ours.fdb", "remote-stream.fdb", "remote-file.fdb"})
        fs::remove(seenFromHere(name));
}

// Only the program's runs may fail: a failure of gbak or zstd ends the bench.
void RemoteBench::run(Contender& contender) {
    removeOutputs();
    ::sync();
    try {
        contender.samples.push_back(contender.run());
        std::fprintf(stderr, "    %-40s %7.2f s\n", contender.name.c_str(),
                     contender.samples.back().seconds);
    } catch (const std::runtime_error& error) {
        if (contender.name.rfind("saverestore", 0) != 0)
            throw;
        const std::string message = messageIn(error.what());
        std::fprintf(stderr, "    %-40s failed: %s\n", contender.name.c_str(), message.c_str());
        failures_.emplace(contender.name, message);
    }
}

// The user and the password come from ISC_USER and ISC_PASSWORD, out of the
// list of processes.
std::string RemoteBench::service() const {
    return login_.server + ":service_mgr";
}

Sample RemoteBench::gbak(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command{"gbak"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    Sample sample;
    sample.seconds = runChild(command).seconds;
    return sample;
}

// A pipeline of bash, which fails when any of its commands fails; its
// arguments are $1, $2...
Sample RemoteBench::shell(const std::string& pipeline,
                          const std::vector<std::string>& arguments) const {
    std::vector<std::string> command{"bash", "-c", "set -o pipefail; " + pipeline, "bash"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    Sample sample;
    sample.seconds = runChild(command).seconds;
    return sample;
}

// The program's restore: its page size, its buffers, all the space of each
// page; verbose, as the program asks for the lines it counts.
std::vector<std::string> RemoteBench::restoreOptions() const {
    return {"-c",
            "-v",
            "-use_all_space",
            "-page_size",
            std::to_string(pageSize_),
            "-buffers",
            std::to_string(ServiceParameterBlock::kRestoreBuffers),
            "-se",
            service()};
}

// The program's level, and a thread a core (-T2 on 2 cores).
std::string RemoteBench::zstdOptions() const {
    return "zstd -" + std::to_string(zipCompressionLevel) + " -T" + std::to_string(threads_);
}

// gbak's backup through the service's output, compressed as it comes.
Sample RemoteBench::streamedBackup(const fs::path& out) const {
    return shell("gbak -b -g -l -nt -se \"$1\" \"$2\" stdout | " + zstdOptions() +
                     " -q -f -o \"$3\"",
                 {service(), database_.string(), out.string()});
}

Sample RemoteBench::commandLine(const std::vector<std::string>& arguments) const {
    return runProgram(program_, login_, arguments);
}

// The program's backup options are gbak's -g -l -nt; a backup streamed
// through the service's output cannot be verbose, so none of the three is.
std::vector<Contender> RemoteBench::makeBackups() const {
    return {
        {"saverestore backup -> .gbz",
         [this] {
             return commandLine({"backup", "--database", database_.string(), "--output",
                                 file("ours.gbz").string()});
         }},
        {"gbak -b stdout | " + zstdOptions(),
         [this] { return streamedBackup(file("stream.gbz")); }},
        {"gbak -b to the server's disk",
         [this] {
             return gbak({"-b", "-g", "-l", "-nt", "-se", service(), database_.string(),
                          onServer("remote-file.gbk").string()});
         }},
    };
}

std::vector<Contender> RemoteBench::makeRestores() const {
    return {
        {"saverestore restore <- .gbz",
         [this] {
             return commandLine({"restore", "--input", file("source.gbz").string(), "--database",
                                 onServer("remote-ours.fdb").string()});
         }},
        {"zstd -dc | gbak -c stdin",
         [this] {
             std::vector<std::string> arguments{file("source.gbz").string(),
                                                onServer("remote-stream.fdb").string()};
             for (const auto& option : restoreOptions())
                 arguments.push_back(option);
             return shell("zstd -q -dc \"$1\" | gbak \"${@:3}\" stdin \"$2\"", arguments);
         }},
        {"gbak -c from the server's disk",
         [this] {
             std::vector<std::string> arguments = restoreOptions();
             arguments.push_back(onServer("remote-source.gbk").string());
             arguments.push_back(onServer("remote-file.fdb").string());
             return gbak(arguments);
         }},
    };
}
