#pragma once

#include "workflow/progress/OperationProgress.h"

#include <chrono>
#include <functional>
#include <vector>

// Turns "phase i is this far" into the percentage and the time left of the
// whole operation. Each phase weighs its expected cost (seconds or any unit
// common to all phases); a phase whose cost cannot be foreseen makes the
// whole operation indeterminate. The percentage never goes back and stays
// below 100 until finish(); the time left appears once a few seconds have
// passed and the operation is measurably under way.
class ProgressTracker {
public:
    using Clock = std::chrono::steady_clock;
    using Listener = std::function<void(const OperationProgress&)>;

    // `listener` hears every change; `now` stands in for the clock in tests.
    explicit ProgressTracker(Listener listener,
                             std::function<Clock::time_point()> now = &Clock::now);

    // The phases in the order they run; a negative cost means unknown.
    void plan(std::vector<double> costs);
    // A phase turned out cheaper or dearer than planned (say, no old
    // database to copy): its new cost, fractions reported so far kept.
    void setCost(std::size_t phase, double cost);
    // `fraction` (0 to 1) of `phase` is done; the phases before it are.
    void report(std::size_t phase, double fraction);
    void finish();

    const OperationProgress& current() const { return current_; }

private:
    void show(OperationProgress progress);
    double done(std::size_t phase, double fraction) const;

    Listener listener_;
    std::function<Clock::time_point()> now_;
    Clock::time_point start_;
    std::vector<double> costs_;
    double bestFraction_ = 0;
    OperationProgress current_;
};
