#pragma once

#include <map>
#include <string>

// The INI files of AWS's tools (~/.aws/credentials, ~/.aws/config): named
// sections of "name = value" lines, "#" and ";" starting comments.
class IniFile {
public:
    // An empty file when there is none at `path`. Throws std::runtime_error,
    // worded for the user, when it is no regular file (a named pipe would
    // hold the run), is too big, or cannot be read.
    static IniFile read(const std::string& path);
    static IniFile parse(const std::string& text);

    // The value of `name` in `section`; empty when absent.
    std::string value(const std::string& section, const std::string& name) const;
    bool hasSection(const std::string& section) const { return sections_.contains(section); }

private:
    std::map<std::string, std::map<std::string, std::string>> sections_;
};
