// Backup.dll under wine: Zip and UnZip through paths of Windows, the files
// they leave, and the .gbz files of zstd's Linux command line, which wine
// starts from the same folders (drive Z: is the Linux root).
#include "TempFolder.h"
#include "TestSupport.h"
#include "backupzip/library/Backup.h"
#include "backupzip/pipe/BackupFiles.h"
#include "exceptions/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace {

// GoogleTest shows a row of a table by its name (TestSupport.h).
using ::PrintTo;

// Records of text and numbers, now and then random bytes, as a backup holds
// them: zstd finds matches in them, but not everywhere.
std::string mixedData(std::size_t size, std::uint64_t seed = 1) {
    // Xorshift generator: the same seed gives the same bytes in every run, so a failing row can be
    // repeated. The + 1 keeps seed 0 from giving state 0, which the shifts below would never
    // leave.
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::string data;
    // The loop stops at the first record that reaches `size`, so it overshoots by less than one
    // record. The longest record is 79 random bytes, so 1024 spare bytes avoid a reallocation at
    // the end.
    data.reserve(size + 1024);
    for (std::uint64_t record = 0; data.size() < size; ++record) {
        switch (next() % 3) {
        case 0:
            data += "Client n° " + std::to_string(record) + " - livraison standard;";
            break;
        case 1:
            // The day runs from 1 to 28: record 27 gives 28, record 28 gives 1 again.
            data += std::to_string(next()) + ";2024-03-" + std::to_string(1 + record % 28) + ";";
            break;
        default:
            // The length is drawn once, 16 to 79, and then each byte takes a draw of its own.
            for (std::uint64_t i = 16 + next() % 64; i > 0; --i)
                data += static_cast<char>(next());
        }
    }
    // Cuts the last record short so that the size is exact. For size 0 the loop never ran and the
    // string stays empty.
    data.resize(size);
    return data;
}

// Read it right after the Zip or UnZip it belongs to. After a success the tests expect it to be
// empty.
std::string lastError() {
    return BackupLastError();
}

// The expected text comes from the C++ runtime's own message for the code, so the tables below
// name a reason and not its wording.
std::string systemText(std::errc reason) {
    return std::make_error_code(reason).message();
}

// Takes the data by value, so the caller's good frame stays whole for the next row. The mask isn't
// zero, so the byte does change; `index` must lie inside the data.
std::string withByteFlipped(std::string data, std::size_t index) {
    data[index] = static_cast<char>(data[index] ^ 0x5a);
    return data;
}

// These three are compared with the whole error text, not searched for in it, so a change of
// wording in the library shows up here.
const std::string truncated = "Compressed data is truncated";
const std::string checksumWrong = "Restored data doesn't match checksum";
const std::string unknownFrame = "Unknown frame descriptor";

// A folder both sides reach: Z:\tmp\... under wine is /tmp/... for the
// programs of Linux that wine starts.
class SharedFolder {
public:
    // The process id keeps two runs at the same time apart. What an earlier run with the same id
    // may have left is removed first, or its files would mix with the new ones.
    SharedFolder() : path_("Z:\\tmp\\sr-backup-windows-" + std::to_string(GetCurrentProcessId())) {
        RemoveAll(path_);
        CreateDirectoryW(Wide(path_).c_str(), nullptr);
    }
    ~SharedFolder() { RemoveAll(path_); }
    // Not copyable: the destructor removes the folder, so a copy that goes first would take it
    // away from the other.
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;

    std::string windowsPath(const std::string& name) const { return path_ + "\\" + name; }
    std::string linuxPath(const std::string& name) const {
        // Drops the two characters of the drive, then turns the separators: Z:\tmp\x\frame 0
        // becomes /tmp/x/frame 0. This works because drive Z: is the root of Linux.
        std::string path = windowsPath(name).substr(2);
        std::replace(path.begin(), path.end(), '\\', '/');
        return path;
    }

private:
    std::string path_;
};

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    // Inside single quotes the shell leaves everything but the quote itself alone. A quote
    // therefore closes the string, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'.
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Starts /bin/sh -c `command` through wine, which hands a program of Linux to
// the system and returns.
void startShell(const std::string& command) {
    // The double quotes make the whole command one argument of sh. A double quote inside `command`
    // would end that argument early, which is why runZstd quotes with single ones. CreateProcessW
    // may write into the command line, so it gets a buffer of its own.
    std::wstring line = L"sh -c \"" + Wide(command) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    ASSERT_TRUE(CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &started))
        << GetLastError();
    // Closing the handles ends nothing, it only gives up our hold on the started process. Its end
    // is seen through the files it leaves.
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
}

// zstd's command line of Linux, run in `shared`; fails the test when it
// fails. Wine starts a program of Linux without waiting for it, nor giving
// its exit code: the shell that runs it leaves the code in a file, renamed
// into place once written.
void runZstd(const SharedFolder& shared, const std::vector<std::string>& arguments) {
    // The assertions in here return from this function only. A caller that must stop as well wraps
    // the call in ASSERT_NO_FATAL_FAILURE.
    std::string command = "zstd -q";
    for (const std::string& argument : arguments)
        command += " " + shellQuoted(argument);
    const std::string status = shared.linuxPath("zstd status");
    const std::string errors = shared.linuxPath("zstd errors");
    // The semicolon lets echo run whether zstd succeeded or not, so $? is zstd's own code. The
    // rename stays in one folder and happens at once, so the wait below can't find a status file
    // that is still empty.
    command += " 2>" + shellQuoted(errors) + "; echo $? >" + shellQuoted(status + ".part") +
               " && mv " + shellQuoted(status + ".part") + " " + shellQuoted(status);
    startShell(command);
    const std::string statusFile = shared.windowsPath("zstd status");
    // 600 waits of 100 ms make a minute at most; the loop ends as soon as the status file is
    // there.
    for (int wait = 0; wait < 600 && !Exists(statusFile); ++wait)
        Sleep(100);
    ASSERT_TRUE(Exists(statusFile)) << "zstd did not end within a minute";
    const std::string code = ReadWholeFile(statusFile);
    const std::string text = ReadWholeFile(shared.windowsPath("zstd errors"));
    // Both files go before the code is checked. A status left behind would be found at once by the
    // next call in the same folder, which would then not wait for its own zstd.
    DeleteFileW(Wide(statusFile).c_str());
    DeleteFileW(Wide(shared.windowsPath("zstd errors")).c_str());
    // echo ends its line, hence the newline after the 0. On a failure the test shows what zstd
    // wrote to its error output.
    ASSERT_EQ(code, "0\n") << text;
}

struct RoundTripCase {
    const char* name;
    std::string contents;
};

class BackupRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Under a folder and names with accents and blanks, as users name them.
TEST_P(BackupRoundTrip, UnZipGivesBackWhatZipTook) {
    const TempFolder temp;
    const std::string folder = temp.File("Sauvegardes été 2024");
    ASSERT_TRUE(CreateDirectoryW(Wide(folder).c_str(), nullptr));
    const std::string plain = folder + "\\base de données.gbk";
    const std::string packed = folder + "\\copie à garder.gbz";
    const std::string restored = folder + "\\restaurée.gbk";
    WriteWholeFile(plain, GetParam().contents);

    // 0 means success for both calls. A failure stops the test here, since the later checks would
    // only repeat it.
    ASSERT_EQ(Zip(plain.c_str(), packed.c_str()), 0) << lastError();
    ASSERT_EQ(UnZip(packed.c_str(), restored.c_str()), 0) << lastError();

    // Compared inside EXPECT_TRUE, as EXPECT_EQ would print both contents on a failure, up to 12
    // MB each.
    EXPECT_TRUE(ReadWholeFile(restored) == GetParam().contents);
    EXPECT_EQ(lastError(), "");
    // Nothing else: no scratch file stays.
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"base de données.gbk",
                                                         "copie à garder.gbz", "restaurée.gbk"}));
}

// The empty file has to come back as an empty file, not as an error. The last row holds 12,000,000
// bytes against a window of 2,097,152, so the window has to move on several times.
INSTANTIATE_TEST_SUITE_P(
    Backup, BackupRoundTrip,
    testing::Values(RoundTripCase{"empty file", ""}, RoundTripCase{"one byte", "x"},
                    RoundTripCase{"small text", mixedData(10000)},
                    // Level 3 takes a window of 2 MiB (zstd's windowLog 21).
                    RoundTripCase{"12 MB, larger than the window", mixedData(12'000'000, 7)}),
    [](const auto& info) { return TestName(info.param.name); });

// `frames` holds plain contents, one for each file that zstd compresses; `options` are the same
// for all files of the row.
struct ZstdFilesCase {
    const char* name;
    std::vector<std::string> frames;
    std::vector<std::string> options;
};

class BackupZstdFiles : public testing::TestWithParam<ZstdFilesCase> {};

// Files of the command line, one after the other as cat joins them.
TEST_P(BackupZstdFiles, UnZipOpensWhatLinuxZstdMade) {
    const SharedFolder shared;
    std::string expected;
    std::string joined;
    // `expected` collects the plain contents and `joined` the compressed ones, in the same order.
    // For the row of two frames, one UnZip must give 100000 + 50000 = 150000 bytes, so it has to
    // go on after the end of the first frame.
    for (std::size_t index = 0; index < GetParam().frames.size(); ++index) {
        const std::string name = "frame " + std::to_string(index);
        WriteWholeFile(shared.windowsPath(name), GetParam().frames[index]);
        // A copy, because the paths added below differ for each frame: -3, /tmp/.../frame 0, -o,
        // /tmp/.../frame 0.zst.
        std::vector<std::string> arguments = GetParam().options;
        arguments.insert(arguments.end(),
                         {shared.linuxPath(name), "-o", shared.linuxPath(name + ".zst")});
        ASSERT_NO_FATAL_FAILURE(runZstd(shared, arguments));
        expected += GetParam().frames[index];
        joined += ReadWholeFile(shared.windowsPath(name + ".zst"));
    }
    WriteWholeFile(shared.windowsPath("linux.gbz"), joined);

    ASSERT_EQ(
        UnZip(shared.windowsPath("linux.gbz").c_str(), shared.windowsPath("restored.gbk").c_str()),
        0)
        << lastError();
    EXPECT_TRUE(ReadWholeFile(shared.windowsPath("restored.gbk")) == expected);
}

// The empty first frame yields no bytes, yet more follows, so a frame without output must not pass
// for the end of the file. Without a size in the header, UnZip learns the length only by decoding
// to the end of the frame.
INSTANTIATE_TEST_SUITE_P(
    Backup, BackupZstdFiles,
    testing::Values(
        ZstdFilesCase{"one frame", {mixedData(200000)}, {"-3"}},
        ZstdFilesCase{"two frames", {mixedData(100000, 2), mixedData(50000, 3)}, {"-3"}},
        ZstdFilesCase{"frame of an empty file, then one frame", {"", mixedData(1000, 4)}, {}},
        ZstdFilesCase{"multithreaded, no size in the header, no checksum",
                      {mixedData(3'000'000, 5)},
                      {"-T2", "--no-check", "--no-content-size"}},
        ZstdFilesCase{
            "window of 128 MiB, as zstd --long makes", {mixedData(300000, 6)}, {"--long=27"}}),
    [](const auto& info) { return TestName(info.param.name); });

// The other direction. A plain TEST can share the name of the fixture above, because the
// instantiated suite is called Backup/BackupZstdFiles.
TEST(BackupZstdFiles, LinuxZstdOpensWhatZipMade) {
    const SharedFolder shared;
    const std::string contents = mixedData(3'000'000, 8);
    WriteWholeFile(shared.windowsPath("plain.gbk"), contents);
    ASSERT_EQ(Zip(shared.windowsPath("plain.gbk").c_str(), shared.windowsPath("wine.gbz").c_str()),
              0)
        << lastError();

    // -d checks the frame's content checksum too.
    ASSERT_NO_FATAL_FAILURE(runZstd(shared, {"-d", shared.linuxPath("wine.gbz"), "-o",
                                             shared.linuxPath("restored by linux.gbk")}));
    EXPECT_TRUE(ReadWholeFile(shared.windowsPath("restored by linux.gbk")) == contents);
}

// `source` holds the bytes of the file given to UnZip, `reason` the complete error text expected
// for them.
struct RejectCase {
    const char* name;
    std::string source;
    std::string reason;
};

std::string goodFrame() {
    const TempFolder temp;
    WriteWholeFile(temp.File("plain"), mixedData(400000, 9));
    // Throws because a fatal assertion needs a function that returns void. It runs while
    // GoogleTest builds the rows, before any test has started.
    if (Zip(temp.File("plain").c_str(), temp.File("packed").c_str()) != 0)
        throw std::runtime_error("Zip failed: " + lastError());
    return ReadWholeFile(temp.File("packed"));
}

std::vector<RejectCase> rejectCases() {
    // A zstd frame starts with a magic number of 4 bytes and, with a checksum, ends in 4 bytes of
    // it. Six bytes thus get past the magic number and count as truncated, not unknown; size - 1
    // cuts into the checksum and size - 2 flips a byte of it. Since frames may follow one another,
    // "garbage" is read as the start of a next frame.
    const std::string good = goodFrame();
    return {
        {"empty file", "", truncated},
        {"not zstd", "This is a plain text, not a compressed backup.\n", unknownFrame},
        {"only the frame header", good.substr(0, 6), truncated},
        {"truncated in the middle", good.substr(0, good.size() / 2), truncated},
        {"truncated checksum", good.substr(0, good.size() - 1), truncated},
        // Found by the checksum: the flipped byte still decodes.
        {"corrupted data", withByteFlipped(good, good.size() / 2), checksumWrong},
        {"corrupted checksum", withByteFlipped(good, good.size() - 2), checksumWrong},
        {"garbage after the frame", good + "garbage", unknownFrame},
    };
}

class BackupRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(BackupRejects, UnZipRefusesAndLeavesNothing) {
    const TempFolder temp;
    const std::string source = temp.File("mauvais fichier.gbz");
    const std::string dest = temp.File("restaurée.gbk");
    WriteWholeFile(source, GetParam().source);

    // No destination yet: none is made.
    EXPECT_NE(UnZip(source.c_str(), dest.c_str()), 0);
    EXPECT_EQ(lastError(), GetParam().reason);
    EXPECT_EQ(EntriesOf(temp.Path()), std::vector<std::string>{"mauvais fichier.gbz"});

    // An existing destination keeps its contents.
    WriteWholeFile(dest, "previous backup");
    EXPECT_NE(UnZip(source.c_str(), dest.c_str()), 0);
    EXPECT_EQ(lastError(), GetParam().reason);
    // With a corrupted checksum all 400000 bytes decode before the error is known, so UnZip must
    // not touch the destination until the whole source has passed.
    EXPECT_EQ(ReadWholeFile(dest), "previous backup");
    EXPECT_EQ(EntriesOf(temp.Path()),
              (std::vector<std::string>{"mauvais fichier.gbz", "restaurée.gbk"}));
}

INSTANTIATE_TEST_SUITE_P(Backup, BackupRejects, testing::ValuesIn(rejectCases()),
                         [](const auto& info) { return TestName(info.param.name); });

// `source` is a name inside the temporary folder and `compressing` chooses Zip or UnZip.
struct FailureCase {
    const char* name;
    const char* source;
    bool compressing;
    std::errc reason;
};

class BackupFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(BackupFailures, FailedCallKeepsTheTarget) {
    const TempFolder temp;
    // Made for every row, though only two use it as their source; the list of entries at the end
    // counts on it.
    ASSERT_TRUE(CreateDirectoryW(Wide(temp.File("un dossier")).c_str(), nullptr));
    const std::string dest = temp.File("copie.gbz");
    WriteWholeFile(dest, "previous backup");
    const std::string source = temp.File(GetParam().source);

    const int result = GetParam().compressing ? Zip(source.c_str(), dest.c_str())
                                              : UnZip(source.c_str(), dest.c_str());

    EXPECT_NE(result, 0);
    // Windows itself reports a denied access when a folder is opened as a file, so the rows with a
    // folder need the library to tell that case apart.
    EXPECT_EQ(lastError(), systemText(GetParam().reason));
    EXPECT_EQ(ReadWholeFile(dest), "previous backup");
    EXPECT_EQ(EntriesOf(temp.Path()), (std::vector<std::string>{"copie.gbz", "un dossier"}));
}

INSTANTIATE_TEST_SUITE_P(Backup, BackupFailures,
                         testing::Values(FailureCase{"Zip: missing source", "absente.gbk", true,
                                                     std::errc::no_such_file_or_directory},
                                         FailureCase{"Zip: source is a folder", "un dossier", true,
                                                     std::errc::is_a_directory},
                                         FailureCase{"UnZip: missing source", "absente.gbz", false,
                                                     std::errc::no_such_file_or_directory},
                                         FailureCase{"UnZip: source is a folder", "un dossier",
                                                     false, std::errc::is_a_directory}),
                         [](const auto& info) { return TestName(info.param.name); });

// A missing folder of the target is not made.
TEST(BackupFailures, ZipIntoMissingFolder) {
    const TempFolder temp;
    WriteWholeFile(temp.File("base.gbk"), mixedData(1000));

    // Differs from UnzipBackupFile, tested below, which does make the folders of its target.
    EXPECT_NE(Zip(temp.File("base.gbk").c_str(), temp.File("absent\\copie.gbz").c_str()), 0);
    EXPECT_EQ(lastError(), systemText(std::errc::no_such_file_or_directory));
    EXPECT_EQ(EntriesOf(temp.Path()), std::vector<std::string>{"base.gbk"});
}

// The target is open elsewhere, without leave to delete it: the rename over it
// fails at the very end, after all was written.
TEST(BackupFailures, TargetHeldOpenKeepsItsContents) {
    const TempFolder temp;
    const std::string plain = temp.File("base.gbk");
    const std::string dest = temp.File("copie.gbz");
    WriteWholeFile(plain, mixedData(100000));
    WriteWholeFile(dest, "previous backup");
    // FILE_SHARE_READ alone lets others read the file but not delete or replace it while the
    // handle is open.
    const HANDLE held = CreateFileW(Wide(dest).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    EXPECT_NE(Zip(plain.c_str(), dest.c_str()), 0);
    EXPECT_NE(lastError(), "");
    // Must be closed before the test ends, or the temporary folder could not be removed.
    CloseHandle(held);

    EXPECT_EQ(ReadWholeFile(dest), "previous backup");
    EXPECT_EQ(EntriesOf(temp.Path()), (std::vector<std::string>{"base.gbk", "copie.gbz"}));
}

// The program's wrappers: UnzipBackupFile makes the missing folders of its
// target, and a failure comes as the program's Exception with the reason.
TEST(BackupFiles, WrappersMakeTheFolderAndReportTheReason) {
    const TempFolder temp;
    const std::string contents = mixedData(50000, 10);
    WriteWholeFile(temp.File("base.gbk"), contents);
    const std::string packed = temp.File("copie été.gbz");
    // Two levels are missing here, so making only the last folder would not do.
    const std::string restored = temp.File("travail à faire\\sous dossier\\base.gbk");

    ZipBackupFile(temp.File("base.gbk"), packed);
    UnzipBackupFile(packed, restored);
    EXPECT_TRUE(ReadWholeFile(restored) == contents);

    // base.gbk is a plain file, so UnZip fails at its first bytes. The target exists by now from
    // the call above and must keep its contents.
    const auto failure =
        FailureOf<Exception>([&] { UnzipBackupFile(temp.File("base.gbk"), restored); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, "Impossible de dézipper le fichier " + temp.File("base.gbk") + " en " +
                            restored + ": " + unknownFrame);
    EXPECT_TRUE(ReadWholeFile(restored) == contents);
}

} // namespace
