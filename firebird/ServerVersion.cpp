/*
 * Asks a server for its version in two ways, through an attachment to a database or through the
 * service manager, and compares two such texts. The first way turns every std::exception into an
 * empty text, while the second lets errors through to the caller.
 */
#include "firebird/ServerVersion.h"

#include "firebird/DatabaseAttachment.h"
#include "firebird/DatabaseInfoReply.h"
#include "firebird/ServiceConnection.h"

#include <ibase.h>

#include <exception>

std::string ServerVersion::of(const ServiceLogin& login, const std::string& database) noexcept {
    try {
        DatabaseAttachment attachment(login, database);
        const std::vector<char> reply =
            attachment.info({isc_info_firebird_version, isc_info_end}, 512);
        const auto parsed = DatabaseInfoReply::parse(reply.data(), reply.size());
        const auto value = parsed ? parsed->value(isc_info_firebird_version) : std::nullopt;
        // A count of texts, then each with a length byte: the first is the version.
        if (!value || value->size() < 2)
            return {};
        // Read unsigned, as a length above 127 could otherwise turn negative and then huge. substr
        // cuts a length that runs past the value.
        const std::size_t length = static_cast<unsigned char>((*value)[1]);
        return value->substr(2, length);
    } catch (const std::exception&) {
        return {};
    }
}

std::string ServerVersion::ofServer(const ServiceLogin& login) {
    ServiceConnection connection(login);
    std::string version = connection.query({}, {isc_info_svc_server_version}, 512).output;
    // Closed by hand rather than left to the destructor, so that a failed detach is reported.
    connection.close();
    return version;
}

bool ServerVersion::sameLine(const std::string& made, const std::string& target) {
    // "LI-V3.0.11.33637": the platform and the major version, before the dot.
    const auto line = [](const std::string& version) {
        // A text without a dot is compared whole, as substr takes npos for "up to the end".
        return version.substr(0, version.find('.'));
    };
    return line(made) == line(target);
}
