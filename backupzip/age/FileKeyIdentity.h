#pragma once

#include "backupzip/age/StanzaIdentity.h"

// A file key known already (AgeDecryptor::withFileKey): it opens any header, whatever its
// stanzas, and the header's MAC then says whether it is the file's.
class FileKeyIdentity : public StanzaIdentity {
public:
    explicit FileKeyIdentity(const AgeFileKey& fileKey) : fileKey_(fileKey) {}

    std::optional<AgeFileKey> unwrap(const std::vector<AgeStanza>&) const override {
        return fileKey_;
    }

private:
    AgeFileKey fileKey_;
};
