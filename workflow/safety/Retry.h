#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>

// Tries something again while it fails in a way that may pass with time: a
// server that has just died is often back within seconds (its guard
// restarts it).
struct Retry {
    int attempts = 5;
    std::chrono::milliseconds pause{2000};
    // Whether a failure may pass with time; any other ends the tries at once.
    std::function<bool(const std::exception&)> mayPass = [](const std::exception&) { return true; };

    // Runs `attempt` until it returns, at most `attempts` times, `pause`
    // apart. Nothing when it succeeded, otherwise the last failure's text.
    std::optional<std::string> run(const std::function<void()>& attempt) const;
};
