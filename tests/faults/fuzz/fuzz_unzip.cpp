// Any bytes as a .gbz file: UnZip never crashes nor reads past a buffer, and
// the folder of the destination holds the destination alone after an input
// it accepts, and nothing at all after one it refuses.
#include "backupzip/library/Backup.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path workFolder;

// The folder fuzz.sh gives, which it removes even after a crash; otherwise a
// folder of its own, in memory where there is one: every run writes a file.
fs::path makeWorkFolder() {
    if (const char* given = std::getenv("FUZZ_WORK_DIR")) {
        fs::create_directories(fs::path(given) / "out");
        return given;
    }
    const char* shm = "/dev/shm";
    std::string pattern =
        (fs::is_directory(shm) ? fs::path(shm) : fs::temp_directory_path()) / "unzip-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    fs::create_directory(fs::path(pattern) / "out");
    return pattern;
}

void removeWorkFolder() {
    std::error_code ignored;
    fs::remove_all(workFolder, ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    workFolder = makeWorkFolder();
    std::atexit(removeWorkFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path source = workFolder / "source.gbz";
    const fs::path out = workFolder / "out";
    const fs::path dest = out / "_temp.gbk";
    std::ofstream(source, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));

    const int result = UnZip(source.c_str(), dest.c_str());

    int entries = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
        ++entries;
        if (result != 0 || entry.path() != dest) {
            std::fprintf(stderr, "UnZip returned %d and left %s\n", result, entry.path().c_str());
            std::abort();
        }
    }
    if (result == 0 && entries != 1) {
        std::fprintf(stderr, "UnZip accepted the input and wrote nothing\n");
        std::abort();
    }
    fs::remove(dest);
    return 0;
}
