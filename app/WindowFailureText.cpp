/*
 * Words a failure for the window by passing FailureWords a function that recognises two refusals
 * and adds the label of the field concerned.
 */
#include "app/WindowFailureText.h"

#include "workflow/EncryptionMismatch.h"
#include "workflow/FailureWords.h"
#include "workflow/storage/KeyNeeded.h"

namespace {

// The fields, as their labels on the pages name them.
const std::string recipientsField = " (champ « Chiffrer pour »)";
const std::string identityField = " (champ « Clé age »)";

std::optional<std::string> windowWords(const std::exception& fact) {
    const auto* mismatch = dynamic_cast<const EncryptionMismatch*>(&fact);
    // A mismatch of another case gets no field name here and goes on to the next test.
    if (mismatch && mismatch->mismatch() == EncryptionMismatch::Case::NoRecipients)
        return fact.what() + recipientsField;
    if (dynamic_cast<const KeyNeeded*>(&fact) != nullptr)
        return fact.what() + identityField;
    return std::nullopt;
}

} // namespace

QString WindowFailureText::of(const std::exception& failure) {
    return QString::fromStdString(FailureWords::of(failure, windowWords));
}
