/*
 * Repeats an action while its failures may pass, sleeping between tries but not after the last.
 */
#include "workflow/safety/Retry.h"

#include <thread>

std::optional<std::string> Retry::run(const std::function<void()>& attempt) const {
    std::string failure;
    for (int tried = 1; tried <= attempts; ++tried) {
        try {
            attempt();
            return std::nullopt;
        } catch (const std::exception& e) {
            // Copied now, since the exception does not outlive its catch block.
            failure = e.what();
            if (!mayPass(e))
                return failure;
        }
        if (tried < attempts)
            std::this_thread::sleep_for(pause);
    }
    return failure;
}
