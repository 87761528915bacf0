#pragma once

#include <exception>
#include <string>

// What the command line says of a failure: the text the workflow words
// (FailureWords), where the refusals whose remedy is one of its options name
// the options that give it, wherever in the text they stand.
namespace FailureText {

std::string of(const std::exception& failure);

} // namespace FailureText
