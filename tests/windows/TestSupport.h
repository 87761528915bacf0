#pragma once

// Helpers of the Windows tests of utils/. Texts are UTF-8, as in the program;
// the system is reached through its wide calls, so that what a test checks
// does not go through the ANSI conversions under test.

#include <windows.h>

#include <concepts>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Arguments that make the test program do one thing and stop, so that a copy
// of it under another name can be asked what it sees.
//   --print-exe-names            prints GetExeName(false) and GetExeName(true)
//   --settings read NAME DEFAULT prints ReadAppSetting(true, NAME, DEFAULT)
//   --settings write NAME VALUE  calls WriteAppSetting(true, NAME, VALUE)
inline constexpr char PrintExeNamesMode[] = "--print-exe-names";
inline constexpr char SettingsMode[] = "--settings";

// Runs the child mode named by the arguments, if any; its exit code, or
// nothing when the arguments ask for the tests.
std::optional<int> RunChildMode(int argc, char* argv[]);

std::wstring Wide(const std::string& text);
std::string Utf8(const std::wstring& text);

// A text with its %VARIABLE% references replaced from the environment.
std::string Expanded(const std::string& text);

// The full path of this test program.
std::string ThisProgramPath();

bool IsDirectory(const std::string& path);
bool Exists(const std::string& path);
// The names in a folder, sorted; "." and ".." left out.
std::vector<std::string> EntriesOf(const std::string& folder);
// The names of the files in a folder, sorted; folders left out.
std::vector<std::string> FilesIn(const std::string& folder);
std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& content);
// Removes a file or a folder with all it holds; a missing one is no error.
void RemoveAll(const std::string& path);

struct ProgramRun {
    DWORD exitCode = 0;
    std::string output; // what it wrote to its standard output
};

// Starts a program with the arguments, waits for it and collects its output.
// Throws std::runtime_error when it cannot be started or does not end within
// a minute.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments);

// The message of the exception that `call` throws, of type E or derived; no
// value when it throws none.
template <typename E, typename Call> std::optional<std::string> FailureOf(Call call) {
    try {
        call();
    } catch (const E& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

// A test name made of the letters and digits of `text`, blanks and other
// characters turned into '_', as GoogleTest wants it.
std::string TestName(const std::string& text);

// GoogleTest shows a row of a table by its name rather than by its bytes.
template <typename Row>
requires requires(const Row& row) {
    { row.name } -> std::convertible_to<const char*>;
}
void PrintTo(const Row& row, std::ostream* stream) {
    *stream << row.name;
}

namespace UtilsCases {
using ::PrintTo;
} // namespace UtilsCases
