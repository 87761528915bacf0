#pragma once

#include <exception>
#include <string>

// What the command line says of a failure: the failure's own text, and for
// the refusals whose remedy is one of its options, the options that give it.
namespace FailureText {

std::string of(const std::exception& failure);

} // namespace FailureText
