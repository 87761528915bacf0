/*
 * Parses INI text into a map of sections, each a map of names to values. read() gives an empty
 * file for a missing path, and value() an empty string for a missing entry, so callers need no
 * separate check for either.
 */
#include "objectstore/IniFile.h"

#include "files/SmallFile.h"

#include <filesystem>
#include <sstream>
#include <system_error>

namespace {

// "\r" is trimmed too, since getline() leaves it at the end of lines that end in CRLF.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

} // namespace

IniFile IniFile::read(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return {};
    return parse(SmallFile::read(path, "Le fichier " + path, {}));
}

IniFile IniFile::parse(const std::string& text) {
    IniFile ini;
    std::istringstream lines(text);
    std::string line;
    std::string section;
    while (std::getline(lines, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = trimmed(line.substr(1, line.size() - 2));
            // Creates the section even if no value follows, so that hasSection() finds it.
            ini.sections_[section];
            continue;
        }
        // Splits at the first "=" only: "a = b=c" gives the name "a" and the value "b=c". A name
        // repeated in a section keeps its last value, and lines before any header go to the
        // section "".
        const auto equal = line.find('=');
        if (equal != std::string::npos)
            ini.sections_[section][trimmed(line.substr(0, equal))] =
                trimmed(line.substr(equal + 1));
    }
    return ini;
}

std::string IniFile::value(const std::string& section, const std::string& name) const {
    const auto found = sections_.find(section);
    if (found == sections_.end())
        return {};
    const auto value = found->second.find(name);
    return value == found->second.end() ? std::string() : value->second;
}
