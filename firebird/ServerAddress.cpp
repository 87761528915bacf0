/*
 * Brackets only the part before the first slash, so a port stays outside: "::1/3051" gives
 * "[::1]/3051:object".
 */
#include "firebird/ServerAddress.h"

std::string serverAddress(const std::string& server, const std::string& object) {
    const std::string address = server.substr(0, server.find('/'));
    // front() is reached only when a colon was found, so the address is not empty there.
    if (address.find(':') == std::string::npos || address.front() == '[')
        return server + ":" + object;
    return "[" + address + "]" + server.substr(address.size()) + ":" + object;
}
