#pragma once

#include <stdexcept>
#include <string>

// The program's general failure: a message text (UTF-8) and nothing else.
// Every failure that reaches the user is one of these or derives from it.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};
