#pragma once

#include <string>

// The command line that undoes the last restore of `database` on `server`,
// as a shell reads it back: "saverestore undo --database <database>", with
// --server unless the server is this machine's (empty or "localhost").
namespace UndoCommand {

std::string of(const std::string& server, const std::string& database);

} // namespace UndoCommand
