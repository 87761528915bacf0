#pragma once

#include <exception>
#include <stdexcept>
#include <string>

// The program's general failure: a message text (UTF-8). Every failure that
// reaches the user is one of these or derives from it. Thrown while another
// failure is handled, most often with that one's text in its own, it keeps
// it (std::nested_exception): a face still finds there a fact of a lower
// layer that it words itself.
class Exception : public std::runtime_error, public std::nested_exception {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};
