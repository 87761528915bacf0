#pragma once

#include "workflow/Cancellation.h"
#include "workflow/OperationObserver.h"
#include "workflow/RestoreRequest.h"
#include "workflow/safety/Protection.h"
#include "workflow/transport/Transport.h"

#include <optional>
#include <string>

// What follows a restore that did not go through: the safety copy restored
// over the database, or what the server left of a new database removed,
// and the sentence the user reads about it. A server that has just died is
// waited for a few seconds (Retry). The put-back itself is never stopped.
class PutBack {
public:
    PutBack(Transport& transport, const RestoreRequest& request, OperationObserver& observer);

    // After a restore that failed with `what`: the text to throw, or nothing
    // when the failure goes through as it is (nothing was there to put back,
    // nothing was left).
    std::optional<std::string> afterFailure(const std::string& what, const Protection& protection);
    // After a stop that ended the server's input: `cancel`'s text followed
    // by what became of the database.
    std::string afterStop(const Cancellation& cancel, const Protection& protection);
    // After a stop asked while the server restored, which it finished: the
    // copy is put back.
    std::string afterFinishedStop(const Cancellation& cancel, const std::string& copy);

private:
    // Restores `copy` over the database; nothing when it is back, otherwise
    // why not.
    std::optional<std::string> restoreCopy(const std::string& copy);
    // Drops what a restore cut short left where there was no database;
    // nothing when nothing is left, otherwise why it stays.
    std::optional<std::string> removeHalfRestored();
    std::string putBackOrSayWhy(const std::string& what, const std::string& copy);
    std::string afterHalfRestore(const std::string& what, const std::string& failure) const;

    Transport& transport_;
    const RestoreRequest& request_;
    OperationObserver& observer_;
};
