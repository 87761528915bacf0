#include "firebird/DatabaseValidation.h"

#include "firebird/ServiceParameterBlock.h"

namespace {

// The validation's lines begin with the time; its faults and warnings say
// so in these words.
bool isFault(const std::string& line) {
    for (const char* word : {"Error", "ERROR", "Warning", "WARNING"})
        if (line.find(word) != std::string::npos)
            return true;
    return false;
}

} // namespace

std::vector<std::string>
DatabaseValidation::faults(const ServiceLogin& login, const std::string& database,
                           const ServiceConnection::FetchHook& beforeFetch) {
    ServiceConnection connection(login);
    connection.start(ServiceParameterBlock::validationRequest(database));
    std::vector<std::string> found;
    connection.drainOutput(beforeFetch, [&](const std::string& line) {
        if (isFault(line))
            found.push_back(line);
    });
    connection.close();
    return found;
}
