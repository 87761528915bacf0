/*
 * Weighs the fraction done of one phase against the costs of all, keeps the highest share reached,
 * and derives the percentage and the time left from it and the time since construction. plan() has
 * to come before report(), which ignores a phase outside the plan.
 */
#include "workflow/progress/ProgressTracker.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Before this, a rate measured over a start (connection, metadata) says
// little about the rest.
constexpr double secondsBeforeEstimate = 3.0;
constexpr double fractionBeforeEstimate = 0.02;

} // namespace

ProgressTracker::ProgressTracker(Listener listener, std::function<Clock::time_point()> now)
    : listener_(std::move(listener)), now_(std::move(now)), start_(now_()) {}

void ProgressTracker::plan(std::vector<double> costs) {
    costs_ = std::move(costs);
}

void ProgressTracker::setCost(std::size_t phase, double cost) {
    if (phase < costs_.size())
        costs_[phase] = cost;
}

double ProgressTracker::done(std::size_t phase, double fraction) const {
    const double total = std::accumulate(costs_.begin(), costs_.end(), 0.0);
    if (total <= 0)
        return 0;
    // `phase` must be inside costs_, as report() checks first. With costs 1, 3 and 6, phase 1 at
    // half gives (1 + 1.5) / 10 = 0.25.
    const double before = std::accumulate(costs_.begin(), costs_.begin() + phase, 0.0);
    return (before + costs_[phase] * std::clamp(fraction, 0.0, 1.0)) / total;
}

void ProgressTracker::report(std::size_t phase, double fraction) {
    if (phase >= costs_.size())
        return;
    if (std::any_of(costs_.begin(), costs_.end(), [](double cost) { return cost < 0; })) {
        show({});
        return;
    }
    // A cost raised by setCost() can lower the computed share; the maximum keeps the bar from
    // going back.
    bestFraction_ = std::max(bestFraction_, done(phase, fraction));
    OperationProgress progress;
    progress.percent = std::min(99, static_cast<int>(std::floor(bestFraction_ * 100)));
    const double elapsed = std::chrono::duration<double>(now_() - start_).count();
    // 10 s spent on a share of 0.25 leave 10 * 0.75 / 0.25 = 30 s. The least share also keeps the
    // divisor away from zero.
    if (elapsed >= secondsBeforeEstimate && bestFraction_ >= fractionBeforeEstimate)
        progress.secondsLeft =
            static_cast<int>(std::lround(elapsed * (1 - bestFraction_) / bestFraction_));
    show(progress);
}

void ProgressTracker::finish() {
    show({100, 0});
}

void ProgressTracker::show(OperationProgress progress) {
    if (progress == current_)
        return;
    current_ = progress;
    if (listener_)
        listener_(current_);
}
