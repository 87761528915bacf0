#include "cli/FailureText.h"

#include "workflow/EncryptionMismatch.h"

std::string FailureText::of(const std::exception& failure) {
    const auto* mismatch = dynamic_cast<const EncryptionMismatch*>(&failure);
    if (mismatch && mismatch->mismatch() == EncryptionMismatch::Case::NoRecipients)
        return std::string(failure.what()) + " (--encrypt-to ou --recipients-file)";
    return failure.what();
}
