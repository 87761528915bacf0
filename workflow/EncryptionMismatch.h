#pragma once

#include "workflow/RequestRefused.h"

#include <string>

// A backup refused because its name and its keys disagree on whether it is
// encrypted. The text says why without naming how a face gives the keys:
// each face adds that in its own words (mismatch() tells which case).
class EncryptionMismatch : public RequestRefused {
public:
    enum class Case {
        // A page-level backup (.nbz) with recipients: it is never encrypted.
        EncryptedPages,
        // An encrypted name (.age) without any recipient.
        NoRecipients,
        // Recipients for a name that is not an encrypted one.
        PlainName,
    };

    EncryptionMismatch(Case mismatch, const std::string& text)
        : RequestRefused(text), mismatch_(mismatch) {}

    Case mismatch() const noexcept { return mismatch_; }

private:
    Case mismatch_;
};
