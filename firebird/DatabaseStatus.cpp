/*
 * Asks the statistics service for the database's header and judges it by the attributes line. True
 * needs that line to have arrived without a shutdown or maintenance mark, and the service to have
 * closed without an error.
 */
#include "firebird/DatabaseStatus.h"

#include "firebird/ServiceConnection.h"
#include "firebird/ServiceParameterBlock.h"

#include <exception>

bool DatabaseStatus::isOnline(const ServiceLogin& login, const std::string& database) noexcept {
    try {
        ServiceConnection connection(login);
        connection.start(ServiceParameterBlock::headerRequest(database));
        // Tells a header without a shutdown mark from output that held no attributes at all, which
        // counts as not online.
        bool attributesSeen = false;
        bool shutDown = false;
        // "Attributes  force write, full shutdown" / "single-user maintenance".
        connection.drainOutput({}, [&](const std::string& line) {
            if (line.find("Attributes") == std::string::npos)
                return;
            attributesSeen = true;
            shutDown = line.find("shutdown") != std::string::npos ||
                       line.find("maintenance") != std::string::npos;
        });
        connection.close();
        return attributesSeen && !shutDown;
    } catch (const std::exception&) {
        return false;
    }
}
