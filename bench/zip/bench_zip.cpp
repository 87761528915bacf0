// Times Zip and UnZip of libBackup.so against the zstd and gzip command
// lines on one file, and reports each operation's peak memory.
//
//   bench_zip <file> <runs> [--levels [--only]]
//
// Every operation runs in a child process of its own (Zip and UnZip through
// this program's --zip / --unzip modes), so the peak resident size that
// wait4() reports belongs to that one operation. The tools take turns within
// each run, every output is deleted before it is written again, and the first
// run only warms up. Zip and UnZip flush their output to disk before they
// return; the command lines do not, so the tables also show their times with
// an fsync of the output added. --levels adds a table of zstd levels, from
// which the level of Zip was chosen (--only: that table alone).

#include "backupzip/codec/CompressionLevel.h"
#include "backupzip/library/Backup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Measure {
    double seconds = 0;
    double peakMegabytes = 0;
    double syncSeconds = 0;
};

struct Tool {
    std::string name;
    std::vector<std::string> command; // argv; "{in}" and "{out}" are replaced
    bool toStdout = false;            // the output goes through standard output
    std::string output;
};

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double megabytes(double bytes) {
    return bytes / 1e6;
}

double fileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw std::runtime_error("missing " + path);
    return static_cast<double>(info.st_size);
}

std::string selfPath() {
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        throw std::runtime_error("cannot read /proc/self/exe");
    return std::string(buffer, static_cast<std::size_t>(length));
}

[[noreturn]] void execute(const std::vector<std::string>& command, const std::string& stdoutPath) {
    if (!stdoutPath.empty()) {
        const int fd = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::dup2(fd, 1) < 0)
            ::_exit(126);
        ::close(fd);
    }
    std::vector<char*> argv;
    for (const auto& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

// Runs one command in a child process: wall time and the child's peak RSS.
Measure runChild(const std::vector<std::string>& command, const std::string& stdoutPath) {
    const double start = now();
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0)
        execute(command, stdoutPath);
    int status = 0;
    struct rusage usage {};
    if (::wait4(child, &status, 0, &usage) < 0)
        throw std::runtime_error("wait4 failed");
    const double seconds = now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + command.front() + " " + command.back());
    return {seconds, static_cast<double>(usage.ru_maxrss) / 1024.0, 0};
}

// What the command line tools would still need for the guarantee that Zip
// and UnZip give: the output flushed to disk.
double syncTime(const std::string& path) {
    const double start = now();
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0)
        throw std::runtime_error("cannot fsync " + path);
    ::close(fd);
    return now() - start;
}

std::vector<std::string> expand(const Tool& tool, const std::string& in) {
    std::vector<std::string> command;
    for (const auto& argument : tool.command)
        command.push_back(argument == "{in}" ? in : argument == "{out}" ? tool.output : argument);
    return command;
}

Measure runTool(const Tool& tool, const std::string& in, bool ours) {
    ::unlink(tool.output.c_str());
    // Each tool starts with nothing left for the disk to write: the outputs
    // of the tool before would otherwise still be going out meanwhile.
    ::sync();
    Measure measure = runChild(expand(tool, in), tool.toStdout ? tool.output : std::string());
    if (!ours)
        measure.syncSeconds = syncTime(tool.output);
    return measure;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

bool sameContents(const std::string& first, const std::string& second) {
    FILE* a = std::fopen(first.c_str(), "rb");
    FILE* b = std::fopen(second.c_str(), "rb");
    bool same = a && b;
    std::vector<char> bufferA(1 << 20), bufferB(1 << 20);
    while (same) {
        const std::size_t countA = std::fread(bufferA.data(), 1, bufferA.size(), a);
        const std::size_t countB = std::fread(bufferB.data(), 1, bufferB.size(), b);
        same = countA == countB && std::memcmp(bufferA.data(), bufferB.data(), countA) == 0;
        if (countA == 0)
            break;
    }
    if (a)
        std::fclose(a);
    if (b)
        std::fclose(b);
    return same;
}

struct Row {
    std::string name;
    Measure median;
    double compressedBytes = 0;
};

// Runs every tool `runs` times, alternating, after one warm-up round.
std::vector<Row> measureAll(const std::vector<Tool>& tools, const std::vector<std::string>& inputs,
                            int runs) {
    std::map<std::size_t, std::vector<Measure>> results;
    for (int run = 0; run <= runs; ++run) {
        for (std::size_t step = 0; step < tools.size(); ++step) {
            const std::size_t index = (step + static_cast<std::size_t>(run)) % tools.size();
            const Measure measure = runTool(tools[index], inputs[index], index == 0);
            if (run > 0)
                results[index].push_back(measure);
        }
    }
    std::vector<Row> rows;
    for (std::size_t index = 0; index < tools.size(); ++index) {
        std::vector<double> seconds, peaks, syncs;
        for (const auto& measure : results[index]) {
            seconds.push_back(measure.seconds);
            peaks.push_back(measure.peakMegabytes);
            syncs.push_back(measure.syncSeconds);
        }
        rows.push_back({tools[index].name, {median(seconds), median(peaks), median(syncs)}, 0});
    }
    return rows;
}

void printTable(const char* title, const std::vector<Row>& rows, double originalBytes,
                bool withRatio) {
    std::printf("%-22s %8s %8s %10s %9s %12s %7s %10s\n", title, "seconds", "MB/s", "ours/this",
                "+fsync s", "ours/(+fsync)", "ratio", "peak RSS");
    const double ours = rows.front().median.seconds;
    for (const auto& row : rows) {
        const bool isOurs = &row == &rows.front();
        const double withSync = row.median.seconds + row.median.syncSeconds;
        std::printf("%-22s %8.3f %8.1f ", row.name.c_str(), row.median.seconds,
                    megabytes(originalBytes) / row.median.seconds);
        if (isOurs)
            std::printf("%10s %9s %12s ", "-", "(incl.)", "-");
        else
            std::printf("%10.2f %9.3f %12.2f ", ours / row.median.seconds, withSync,
                        ours / withSync);
        if (withRatio)
            std::printf("%7.2f ", originalBytes / row.compressedBytes);
        else
            std::printf("%7s ", "");
        std::printf("%7.1f MB\n", row.median.peakMegabytes);
    }
}

int compareTools(const std::string& source, int runs) {
    const std::string self = selfPath();
    const std::string level = "-" + std::to_string(zipCompressionLevel);
    const std::string gbz = source + ".bench.gbz", zst = source + ".bench.zst",
                      gz = source + ".bench.gz";
    const std::vector<Tool> compressors{
        {"Zip (libBackup)", {self, "--zip", "{in}", "{out}"}, false, gbz},
        {"zstd " + level + " -T0",
         {"zstd", "-q", "-f", level, "-T0", "{in}", "-o", "{out}"},
         false,
         zst},
        {"gzip -6", {"gzip", "-6", "-c", "{in}"}, true, gz}};
    const std::string outOurs = source + ".bench.unzip", outZstd = source + ".bench.unzstd",
                      outGzip = source + ".bench.gunzip";
    const std::vector<Tool> decompressors{
        {"UnZip (libBackup)", {self, "--unzip", "{in}", "{out}"}, false, outOurs},
        {"zstd -d", {"zstd", "-q", "-f", "-d", "{in}", "-o", "{out}"}, false, outZstd},
        {"gzip -d", {"gzip", "-d", "-c", "{in}"}, true, outGzip}};

    const double original = fileSize(source);
    std::printf("%s: %.1f MB, %d runs (median), zstd level %d, %u cores\n", source.c_str(),
                megabytes(original), runs, zipCompressionLevel,
                std::thread::hardware_concurrency());

    auto packed = measureAll(compressors, {source, source, source}, runs);
    for (std::size_t i = 0; i < packed.size(); ++i)
        packed[i].compressedBytes = fileSize(compressors[i].output);
    printTable("Compression", packed, original, true);

    // zstd -d reads the very file that Zip wrote.
    const auto unpacked = measureAll(decompressors, {gbz, gbz, gz}, runs);
    printTable("Decompression", unpacked, original, false);

    const bool identical = sameContents(source, outOurs) && sameContents(source, outZstd) &&
                           sameContents(source, outGzip);
    std::printf("Restored files identical to the original: %s\n", identical ? "yes" : "NO");
    for (const auto& path : {gbz, zst, gz, outOurs, outZstd, outGzip})
        ::unlink(path.c_str());
    return identical ? 0 : 1;
}

// zstd command line at several levels: the trade-off behind Zip's level.
// The levels take turns within each run, like the tools above.
void compareLevels(const std::string& source, int runs) {
    const std::vector<int> levels{1, 2, 3, 4, 6, 9};
    const double original = fileSize(source);
    const std::string packed = source + ".level.zst", unpacked = source + ".level.out";
    std::map<int, std::vector<double>> packSeconds, unpackSeconds;
    std::map<int, double> packedBytes;
    for (int run = 0; run < runs; ++run) {
        for (int level : levels) {
            ::unlink(packed.c_str());
            const std::string flag = "-" + std::to_string(level);
            packSeconds[level].push_back(
                runChild({"zstd", "-q", "-f", flag, "-T0", source, "-o", packed}, {}).seconds);
            packedBytes[level] = fileSize(packed);
            ::unlink(unpacked.c_str());
            unpackSeconds[level].push_back(
                runChild({"zstd", "-q", "-f", "-d", packed, "-o", unpacked}, {}).seconds);
        }
    }
    std::printf("\nzstd -T0 levels, %d runs %14s %8s %7s %11s %8s\n", runs, "seconds", "MB/s",
                "ratio", "-d seconds", "MB/s");
    for (int level : levels) {
        const double pack = median(packSeconds[level]), unpack = median(unpackSeconds[level]);
        std::printf("  level %-23d %8.3f %8.1f %7.2f %11.3f %8.1f\n", level, pack,
                    megabytes(original) / pack, original / packedBytes[level], unpack,
                    megabytes(original) / unpack);
    }
    ::unlink(packed.c_str());
    ::unlink(unpacked.c_str());
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--zip")
        return Zip(args[1].c_str(), args[2].c_str());
    if (args.size() == 3 && args[0] == "--unzip")
        return UnZip(args[1].c_str(), args[2].c_str());
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_zip <file> <runs> [--levels [--only]]\n");
        return 2;
    }
    try {
        const int runs = std::max(1, std::stoi(args[1]));
        const bool levels = args.size() > 2 && args[2] == "--levels";
        const bool toolsToo = !(args.size() > 3 && args[3] == "--only");
        const int result = toolsToo ? compareTools(args[0], runs) : 0;
        if (levels)
            compareLevels(args[0], runs);
        return result;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_zip: %s\n", error.what());
        return 1;
    }
}
