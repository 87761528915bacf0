/*
 * Reads the current actions of the listed signals when built and sets those same actions again
 * when destroyed.
 */
#include "firebird/SignalHandlersKept.h"

SignalHandlersKept::SignalHandlersKept() noexcept {
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], nullptr, &kept_[i]);
}

SignalHandlersKept::~SignalHandlersKept() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &kept_[i], nullptr);
}
