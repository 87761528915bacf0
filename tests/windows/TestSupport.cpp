/*
 * Gives the Windows tests their text conversion, file access and child processes. UTF-8 text
 * passes through Wide before it reaches the system, and Utf8 brings answers back. RunProgram and
 * RunChildMode are the two ends of one exchange: the first starts a program with a pipe as its
 * standard output, and the second, run inside a copy of the test program, prints its answer there
 * and returns an exit code.
 */
#include "TestSupport.h"

#include "utils/FonctionsUtiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <io.h>

namespace {

// A kernel handle, closed on every path.
class KernelHandle {
public:
    KernelHandle() = default;
    explicit KernelHandle(HANDLE handle) : FHandle(handle) {}
    ~KernelHandle() { Close(); }
    KernelHandle(KernelHandle&& other) noexcept : FHandle(std::exchange(other.FHandle, nullptr)) {}
    KernelHandle& operator=(KernelHandle&& other) noexcept {
        std::swap(FHandle, other.FHandle);
        return *this;
    }
    KernelHandle(const KernelHandle&) = delete;
    KernelHandle& operator=(const KernelHandle&) = delete;

    HANDLE Get() const { return FHandle; }
    // Lets a system call store a handle in place. A handle already held would be overwritten
    // without being closed, so use it on an empty object.
    HANDLE* Receive() { return &FHandle; }
    void Close() {
        if (FHandle != nullptr && FHandle != INVALID_HANDLE_VALUE)
            CloseHandle(FHandle);
        // Clearing the handle makes a second call harmless: RunProgram closes the write end early,
        // and the destructor calls Close again.
        FHandle = nullptr;
    }

private:
    HANDLE FHandle = nullptr;
};

constexpr DWORD ChildTimeoutMs = 60000;

std::filesystem::path PathOf(const std::string& path) {
    // Going through UTF-16 keeps names intact; a path built from the narrow string would be read
    // in the ANSI code page.
    return std::filesystem::path(Wide(path));
}

// One argument of a command line, quoted when it holds a blank.
std::wstring Quoted(const std::string& argument) {
    const std::wstring wide = Wide(argument);
    // An empty argument is quoted too. Left bare it would vanish from the command line, and the
    // child would count one argument fewer.
    if (!argument.empty() && argument.find_first_of(" \t") == std::string::npos)
        return wide;
    return L"\"" + wide + L"\"";
}

std::string ReadAll(HANDLE pipe) {
    std::string output;
    char buffer[4096];
    DWORD received = 0;
    // Once no write end is open and the pipe is drained, ReadFile fails, which ends the loop.
    while (ReadFile(pipe, buffer, sizeof buffer, &received, nullptr) && received > 0)
        output.append(buffer, received);
    return output;
}

} // namespace

std::optional<int> RunChildMode(int argc, char* argv[]) {
    if (argc < 2)
        return std::nullopt;
    const std::string_view mode = argv[1];
    if (mode != PrintExeNamesMode && mode != SettingsMode)
        return std::nullopt;
    // The parent reads bytes: no "\r" before each "\n".
    _setmode(_fileno(stdout), _O_BINARY);
    if (mode == PrintExeNamesMode) {
        std::printf("%s\n%s\n", GetExeName(false).c_str(), GetExeName(true).c_str());
        return 0;
    }
    // The five are the program, the mode, the operation, the name and the default or value. Exit
    // code 2 marks a malformed request.
    if (argc != 5)
        return 2;
    const std::string_view operation = argv[2];
    if (operation == "read")
        std::printf("%s", ReadAppSetting(true, argv[3], argv[4]).c_str());
    else if (operation == "write")
        WriteAppSetting(true, argv[3], argv[4]);
    else
        return 2;
    return 0;
}

std::wstring Wide(const std::string& text) {
    // The conversion call treats a size of 0 as an error, so empty text is answered here.
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // The first call only measures, the second fills. With an explicit size, NULs inside the text
    // are converted and no terminator is added: the two UTF-8 bytes of "é" give a length of 1.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

std::string Expanded(const std::string& text) {
    const std::wstring wide = Wide(text);
    const DWORD length = ExpandEnvironmentStringsW(wide.c_str(), nullptr, 0);
    std::wstring expanded(length, L'\0');
    ExpandEnvironmentStringsW(wide.c_str(), expanded.data(), length);
    // The returned length counts the terminating NUL, which must not stay in the string: "abc"
    // reports 4 and is cut to 3. A failed call reports 0 and gives an empty text.
    expanded.resize(length > 0 ? length - 1 : 0);
    return Utf8(expanded);
}

std::string ThisProgramPath() {
    std::wstring path(32768, L'\0');
    // The call returns the length without the NUL, so the large buffer shrinks to the path itself,
    // or to nothing on failure.
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return Utf8(path);
}

bool IsDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Exists(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> EntriesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code passed in, a folder that cannot be opened gives an empty list instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(PathOf(folder), error))
        names.push_back(Utf8(entry.path().filename().wstring()));
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names = EntriesOf(folder);
    // The names are relative to the folder, so each needs the folder in front before its
    // attributes can be looked up.
    std::erase_if(names,
                  [&](const std::string& name) { return IsDirectory(folder + "\\" + name); });
    return names;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(PathOf(path), std::ios::binary);
    if (!file)
        return "(unreadable)";
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::string& content) {
    std::ofstream file(PathOf(path), std::ios::binary);
    file << content;
    // Flushing pushes buffered bytes out now, so a write error shows here rather than being lost
    // in the destructor. A failed open is caught by the same test.
    if (!file.flush())
        throw std::runtime_error("cannot write " + path);
}

void RemoveAll(const std::string& path) {
    std::error_code ignored;
    // Errors are dropped, which lets the TempFolder destructor call this during clean-up.
    std::filesystem::remove_all(PathOf(path), ignored);
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    KernelHandle readEnd;
    KernelHandle writeEnd;
    // Both ends are created inheritable, then the read end is withdrawn, so the child receives
    // only the end it writes to.
    if (!CreatePipe(readEnd.Receive(), writeEnd.Receive(), &inheritable, 0) ||
        !SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0))
        throw std::runtime_error("cannot make a pipe");

    std::wstring commandLine = Quoted(program);
    for (const std::string& argument : arguments)
        commandLine += L" " + Quoted(argument);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd.Get();
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started = {};
    // Handle inheritance must be on for the child to use the standard handles given in startup.
    // The command line is passed as a writable buffer because CreateProcessW may modify it.
    if (!CreateProcessW(Wide(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                        nullptr, nullptr, &startup, &started))
        throw std::runtime_error("cannot start " + program);
    const KernelHandle process(started.hProcess);
    const KernelHandle thread(started.hThread);
    // Only the child holds the write end now: reading ends when it does.
    writeEnd.Close();

    ProgramRun run;
    // Output is drained before the wait: a child that filled the pipe would block on its next
    // write and never exit if nobody were reading.
    run.output = ReadAll(readEnd.Get());
    if (WaitForSingleObject(process.Get(), ChildTimeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.Get(), 1);
        throw std::runtime_error(program + " did not end");
    }
    GetExitCodeProcess(process.Get(), &run.exitCode);
    return run;
}

// Works byte by byte, so "REG_SZ of size 0" becomes "REG_SZ_of_size_0" and a two-byte UTF-8 letter
// becomes two underscores. Different texts can give the same name, as "a b" and "a-b" do, so rows
// of one table must differ in their letters, digits or length.
std::string TestName(const std::string& text) {
    std::string name = text;
    std::replace_if(
        name.begin(), name.end(),
        [](char c) {
            return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        },
        '_');
    return name;
}
