#pragma once

#include "workflow/OperationObserver.h"

#include <string>

// The one way an operation stops at its user's request, with the one text
// that says so ("sauvegarde annulée", "restauration annulée"). Every step of
// the operation checks through it, so a stop reads the same wherever it was
// noticed.
class Cancellation {
public:
    Cancellation(OperationObserver& observer, std::string text)
        : observer_(observer), text_(std::move(text)) {}

    // Whether the user asked to stop.
    bool requested() const { return observer_.cancelRequested(); }
    // Throws OperationCancelled with the operation's text when the user asked
    // to stop.
    void check() const;
    // While something waits (the server's answer, a pipe's writer): lets the
    // observer breathe, then check().
    void whileWaiting() const;
    // Stops the operation: OperationCancelled with its text, followed by
    // " : <why>" when `why` is given.
    [[noreturn]] void stop(const std::string& why = {}) const;
    // The text, for what a stop leads to ("restauration annulée. La base
    // précédente a été remise en place").
    const std::string& text() const noexcept { return text_; }

private:
    OperationObserver& observer_;
    std::string text_;
};
