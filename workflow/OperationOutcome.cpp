/*
 * Sorts a failure by its dynamic type, derived classes included, and falls back to "failed" for a
 * failure of neither known kind.
 */
#include "workflow/OperationOutcome.h"

#include "workflow/OperationCancelled.h"
#include "workflow/verification/VerificationFailed.h"

namespace OperationOutcome {

std::string of(const std::exception& failure) {
    if (dynamic_cast<const OperationCancelled*>(&failure) != nullptr)
        return "cancelled";
    if (dynamic_cast<const VerificationFailed*>(&failure) != nullptr)
        return "verification-failed";
    return "failed";
}

} // namespace OperationOutcome
