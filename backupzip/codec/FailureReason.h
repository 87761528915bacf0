#pragma once

#include <exception>
#include <string>

// Why an operation failed, in the words of the call that failed first: the
// system's text for an error code ("No space left on device"), zstd's own
// text for a zstd error, the text of any other exception. It follows the
// program's French message after a colon.
std::string failureReason(const std::exception_ptr& failure);
