/*
 * Passes a failure to FailureWords together with a function that rewords three refusals, so that
 * they name the command line's options.
 */
#include "cli/FailureText.h"

#include "objectstore/ObjectStoreError.h"
#include "workflow/EncryptionMismatch.h"
#include "workflow/FailureWords.h"
#include "workflow/storage/KeyNeeded.h"

namespace {

std::optional<std::string> commandLineWords(const std::exception& fact) {
    const auto* mismatch = dynamic_cast<const EncryptionMismatch*>(&fact);
    if (mismatch && mismatch->mismatch() == EncryptionMismatch::Case::NoRecipients)
        return std::string(fact.what()) + " (--encrypt-to ou --recipients-file)";
    if (dynamic_cast<const KeyNeeded*>(&fact) != nullptr)
        return std::string(fact.what()) + " (--identity)";
    const auto* store = dynamic_cast<const ObjectStoreError*>(&fact);
    // The other kinds of store error get no wording here, since an endpoint option answers just
    // the one where nothing replied.
    if (store && store->kind() == ObjectStoreError::Kind::NoAnswer)
        return store->text("AWS_ENDPOINT_URL ou --endpoint");
    // Nothing returned means that the command line has no words of its own for this failure.
    return std::nullopt;
}

} // namespace

std::string FailureText::of(const std::exception& failure) {
    return FailureWords::of(failure, commandLineWords);
}
