#pragma once

#include <QString>

#include <string>

// A secret kept in a file of its own (the server's password, the master
// code), so that it never shows in the list of processes: the file's first
// line, without its line end.
class SecretFile {
public:
    // `what` names the secret in messages ("mot de passe", "code maître").
    // Throws UsageError when the file cannot be read, is not a regular file,
    // may be read by its group or by others (the secret would be one no
    // more), or holds an empty first line.
    static std::string read(const QString& path, const std::string& what);
};
