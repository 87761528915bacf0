#pragma once

// Tables of cases whose rules are the same on Linux and on Windows, shared by
// the tests of utils/ on both (tests/utils and tests/windows).

#include <string>
#include <system_error>
#include <vector>

namespace UtilsCases {

// What ReadAppSetting is given as its default in the tables below.
inline const std::string Default = "DEFAULT";

struct StoredText {
    const char* name;
    std::string text;     // written with WriteAppSetting
    std::string expected; // what ReadAppSetting then gives
};

inline std::vector<StoredText> StoredTexts() {
    using namespace std::string_literals;
    return {
        {"plain", "localhost", "localhost"},
        {"empty reads as the default", "", Default},
        {"blanks only are text", "   ", "   "},
        {"blanks around kept", "  a b  ", "  a b  "},
        {"double quotes kept", "\"/srv/a b/base.fdb\"", "\"/srv/a b/base.fdb\""},
        {"comma is no list", "a, b", "a, b"},
        {"INI specials", "a;b#c=d[e]", "a;b#c=d[e]"},
        {"leading at sign", "@Variant(x)", "@Variant(x)"},
        {"backslashes", "C:\\Temp\\", "C:\\Temp\\"},
        {"environment references unexpanded", "%TEMP%\\x $HOME/y", "%TEMP%\\x $HOME/y"},
        {"accents and other scripts", "sauvé à Zürich, 字", "sauvé à Zürich, 字"},
        {"line breaks", "a\nb\r\nc", "a\nb\r\nc"},
        {"number", "3050", "3050"},
        {"text ends at the first NUL", "ab\0cd"s, "ab"},
        {"NUL first reads as the default", "\0ab"s, Default},
    };
}

struct Rewrite {
    const char* name;
    std::string first;    // written first
    std::string second;   // then written over it
    std::string expected; // what a read gives after the second write
};

inline std::vector<Rewrite> Rewrites() {
    return {
        // Same length: a settings file keeps its size, and may keep its time stamp.
        {"same length", "aaa", "bbb", "bbb"}, {"longer", "a", "bbbbbbbb", "bbbbbbbb"},
        {"shorter", "aaaaaaaa", "b", "b"},    {"same text", "a", "a", "a"},
        {"emptied", "a", "", Default},
    };
}

// CopyFileChecked from an existing source file.
struct Copy {
    const char* name;
    bool targetExists;
    bool overwrite;
    bool fails; // with the copy error, leaving the target as it was
};

inline std::vector<Copy> Copies() {
    return {
        {"new target", false, false, false},
        {"new target, overwrite", false, true, false},
        {"existing target replaced", true, true, false},
        {"existing target kept", true, false, true},
    };
}

// CopyFileChecked failures, with Overwrite on. The paths are relative to a
// folder that holds the file source.txt, the file blocker and the empty
// folder folder; '/' stands for the platform's separator. `reason` is the
// POSIX error the message ends with; Windows has its own codes.
struct CopyFailure {
    const char* name;
    const char* source;
    const char* dest;
    std::errc reason;
};

inline std::vector<CopyFailure> CopyFailures() {
    return {
        {"missing source", "missing.txt", "out/copy.txt", std::errc::no_such_file_or_directory},
        {"target folder blocked by a file", "source.txt", "blocker/copy.txt",
         std::errc::not_a_directory},
        {"target is a folder", "source.txt", "folder", std::errc::is_a_directory},
        {"source is a folder", "folder", "copy.txt", std::errc::is_a_directory},
        {"source onto itself", "source.txt", "source.txt", std::errc::file_exists},
    };
}

} // namespace UtilsCases
