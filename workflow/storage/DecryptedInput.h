#pragma once

#include "backupzip/age/AgeDecryptor.h"
#include "workflow/storage/PeekedStart.h"

#include <cstddef>
#include <vector>

// The plain bytes of a file encrypted in the age format, decrypted as the
// file's bytes are read once from their start: a filter between the stored
// bytes and what reads them. A changed or cut file throws AgeError when
// its bad bytes are reached, at the latest at its end.
class DecryptedInput {
public:
    using Input = PeekedStart::Input;

    // `input` gives the encrypted file from its start, `decryptor` opens it.
    DecryptedInput(Input input, AgeDecryptor decryptor)
        : input_(std::move(input)), decryptor_(std::move(decryptor)) {}

    // Fills `buffer` with up to `size` plain bytes; fewer only at the end.
    // Throws what `input` throws, and AgeError.
    std::size_t read(char* buffer, std::size_t size);
    // The decryptor at work, opened once the file's header was read.
    const AgeDecryptor& decryptor() const noexcept { return decryptor_; }

private:
    // Decrypts the next piece of the file into decrypted_.
    void decryptMore();

    Input input_;
    AgeDecryptor decryptor_;
    std::vector<char> chunk_;
    std::vector<char> decrypted_;
    std::size_t used_ = 0;
    bool ended_ = false;
};
