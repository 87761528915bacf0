#include "firebird/DatabaseDrop.h"

#include "firebird/DatabaseAttachment.h"
#include "firebird/EIBInterBaseError.h"
#include "firebird/ServiceConnection.h"
#include "firebird/ServiceParameterBlock.h"

#include <ibase.h>

#include <chrono>
#include <thread>

namespace {

// The restore that made the database may still be ending on the server,
// attached to it: it lets go within a second or two.
constexpr int attempts = 4;
constexpr auto retryPause = std::chrono::seconds(1);

void bringOnline(const ServiceLogin& login, const std::string& database) {
    try {
        ServiceConnection connection(login);
        connection.start(ServiceParameterBlock::onlineRequest(database));
        connection.drainOutput({});
        connection.close();
    } catch (const std::exception&) {
        // The drop that follows says what is wrong.
    }
}

} // namespace

void dropDatabase(const ServiceLogin& login, const std::string& database, int timeoutSeconds) {
    for (int attempt = 1;; ++attempt) {
        try {
            DatabaseAttachment(login, database, timeoutSeconds).drop();
            return;
        } catch (const EIBInterBaseError& e) {
            if (e.code() != isc_shutdown || attempt == attempts)
                throw;
        }
        bringOnline(login, database);
        try {
            DatabaseAttachment(login, database, timeoutSeconds).drop();
            return;
        } catch (const EIBInterBaseError& e) {
            if (e.code() != isc_shutdown)
                throw;
        }
        std::this_thread::sleep_for(retryPause);
    }
}
