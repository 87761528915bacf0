#pragma once

#include "backupzip/age/AgeEncryptor.h"
#include "backupzip/codec/ByteFilter.h"

#include <vector>

// A file encrypted as it is written, to the public keys given (the age
// format: `age -d` opens it with any of their identities).
class AgeFilter final : public ByteFilter {
public:
    explicit AgeFilter(const std::vector<AgeRecipient>& recipients) : encryptor_(recipients) {}

    void pass(const char* data, std::size_t size, std::vector<char>& out) override {
        encryptor_.encrypt(data, size, out);
    }
    void end(std::vector<char>& out) override { encryptor_.finish(out); }
    const AgeFileKey& fileKey() const noexcept { return encryptor_.fileKey(); }

private:
    AgeEncryptor encryptor_;
};
