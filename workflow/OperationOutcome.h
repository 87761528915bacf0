#pragma once

#include <exception>
#include <string>

// How an operation ended, as the history and the command line's summary name
// it: "done", or what the failure it threw was.
namespace OperationOutcome {

inline const std::string done = "done";

// "cancelled" (OperationCancelled), "verification-failed"
// (VerificationFailed) or "failed".
std::string of(const std::exception& failure);

} // namespace OperationOutcome
