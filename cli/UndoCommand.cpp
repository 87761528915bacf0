/*
 * Builds the undo command as text to paste into a shell, quoting a name when it is empty or holds
 * a character outside a list of plain ones.
 */
#include "cli/UndoCommand.h"

namespace {

// `word` as a shell reads it back.
std::string shellWord(const std::string& word) {
    if (!word.empty() &&
        word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                               "0123456789/._-+:@%=,") == std::string::npos)
        return word;
    std::string quoted = "'";
    // An apostrophe closes the quotes, stands escaped, and opens them again: l'an becomes
    // 'l'\''an'.
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

std::string UndoCommand::of(const std::string& server, const std::string& database) {
    std::string command = "saverestore undo";
    if (!server.empty() && server != "localhost")
        command += " --server " + shellWord(server);
    return command + " --database " + shellWord(database);
}
