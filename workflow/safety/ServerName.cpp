/*
 * Reduces the spellings of a server, a host with an optional port after a slash, to one text that
 * can be compared. For example, " [::1]/03050 " becomes "localhost".
 */
#include "workflow/safety/ServerName.h"

#include <algorithm>
#include <cctype>

namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string hostKey(std::string host) {
    // Brackets and final dots go before the loopback comparison, which would otherwise miss
    // "[::1]" or "127.0.0.1.".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    while (!host.empty() && host.back() == '.')
        host.pop_back();
    host = lowered(host);
    if (host == "127.0.0.1" || host == "::1" || host == "0:0:0:0:0:0:0:1")
        return "localhost";
    return host;
}

// Empty for Firebird's own port.
std::string portKey(const std::string& port) {
    const std::string text = lowered(trimmed(port));
    if (text == "gds_db")
        return {};
    if (!text.empty() && std::all_of(text.begin(), text.end(),
                                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
        // Leading zeros are dropped, so "03051" equals "3051". For "000" nothing is left, and "0"
        // is returned so that it is not taken for the default port.
        const std::string digits = text.substr(std::min(text.find_first_not_of('0'), text.size()));
        return digits == "3050" ? std::string() : digits.empty() ? "0" : digits;
    }
    return text;
}

} // namespace

std::string ServerName::normalised(const std::string& server) {
    const std::string name = trimmed(server);
    const auto slash = name.find('/');
    const std::string host = hostKey(trimmed(name.substr(0, slash)));
    if (slash == std::string::npos)
        return host;
    const std::string port = portKey(name.substr(slash + 1));
    // An empty port, as in "host/", gives the host alone, just like the default port.
    return port.empty() ? host : host + "/" + port;
}
