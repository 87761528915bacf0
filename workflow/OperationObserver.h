#pragma once

#include "workflow/progress/OperationProgress.h"

#include <string>

// What a backup or a restore tells the one who runs it (the window, the
// command line), and the one question it asks. Every call comes from the
// thread that runs the operation. Texts are UTF-8.
class OperationObserver {
public:
    virtual ~OperationObserver() = default;

    // One line of the operation's log.
    virtual void logLine(const std::string& line) = 0;
    // Before each fetch of an output line of the server, numbered from 1.
    virtual void fetched(int fetchNumber) = 0;
    // How far the whole operation is, each time that changes.
    virtual void progressed(const OperationProgress& progress) { (void)progress; }
    // Called every few hundredths of a second while the server has not
    // answered the connection yet; a window lets its events through here.
    virtual void waiting() {}
    // Asked before the operation goes on with something that cannot be
    // undone; false stops it with everything as it was. Nobody to answer
    // (the command line) means no.
    virtual bool confirm(const std::string& question) {
        (void)question;
        return false;
    }
    // Asked only where stopping leaves the target and the database as they
    // were; true stops the operation with OperationCancelled.
    virtual bool cancelRequested() { return false; }
    // How this face names the undo of the last restore of `database` on
    // `server`, where a restore cut half way left that database (KilledRun):
    // the undo's own name, as the window's button shows it; the command line
    // names its command as well.
    virtual std::string undoNamed(const std::string& server, const std::string& database) const {
        (void)server;
        (void)database;
        return "« Annuler la dernière restauration »";
    }
};
