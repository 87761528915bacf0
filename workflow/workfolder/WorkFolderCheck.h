#pragma once

#include <string>

// The working folder holds what the program reads back and trusts: the
// safety copies an undo restores over a database, the sizes it remembers,
// the working files the server reads. A user who may change it could have
// the program restore their file over a database, or write through a link
// they planted. So at each start of an operation the working folder, its
// folder of safety copies ("replaced") and the program's own files in them
// must belong to the user who runs the program and be writable by no one
// else but the database server's account, "firebird": through a named ACL
// entry, or as the folder's group (the systemd unit runs in that group).
// Files the server makes there itself (the scratch database of a verified
// backup) are its own and not looked at; nor is any file the program does
// not use.
class WorkFolderCheck {
public:
    // Throws Exception with a text that names the folder or file, what is
    // wrong (its owner, who else may write it, a link, not a file) and the
    // command that mends it. A folder that does not exist yet passes: the
    // program makes it closed.
    static void run(const std::string& folder);
};
