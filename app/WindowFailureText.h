#pragma once

#include <QString>

#include <exception>

// What the window says of a failure: the text the workflow words
// (FailureWords), where a refusal whose remedy is one of the window's fields
// names that field. The window has no options: it never names one.
namespace WindowFailureText {

QString of(const std::exception& failure);

} // namespace WindowFailureText
