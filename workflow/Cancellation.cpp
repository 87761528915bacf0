/*
 * Turns the observer's stop request into an OperationCancelled exception; whileWaiting() calls
 * waiting() first, so a request made during that call is seen at once.
 */
#include "workflow/Cancellation.h"

#include "workflow/OperationCancelled.h"

void Cancellation::check() const {
    if (requested())
        stop();
}

void Cancellation::whileWaiting() const {
    observer_.waiting();
    check();
}

void Cancellation::stop(const std::string& why) const {
    throw OperationCancelled(why.empty() ? text_ : text_ + " : " + why);
}
