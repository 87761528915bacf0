/*
 * Tries one attach to the service manager and turns its outcome into yes or no. The hook given to
 * ServiceConnection throws NoAnswer once the deadline has passed, which ends the wait from inside
 * the constructor.
 */
#include "firebird/ServerAnswer.h"

#include "firebird/ConnectionFailure.h"
#include "firebird/EIBInterBaseError.h"
#include "firebird/ServiceConnection.h"

#include <ibase.h>

#include <chrono>
#include <exception>

namespace {

// Not a std::exception, so the handlers for real errors cannot take it for one.
struct NoAnswer {};

} // namespace

bool ServerAnswer::answers(const ServiceLogin& login, int timeout) noexcept {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    try {
        ServiceConnection connection(login, [&] {
            if (std::chrono::steady_clock::now() > deadline)
                throw NoAnswer{};
        });
        // A detach that fails throws here and is judged by the same handlers as a failed attach.
        connection.close();
        return true;
    } catch (const NoAnswer&) {
        return false;
    } catch (const EIBInterBaseError& e) {
        // A refusal (a wrong password) is an answer too.
        return !isConnectionFailure(e) || e.code() == isc_login;
    } catch (const std::exception&) {
        return false;
    }
}
