// Any bytes as an age file, for a decryptor holding the key the seeds in
// corpus/agedecrypt were made for by age, and for one holding their passphrase:
// either a refusal (AgeError, nothing else) or the plaintext, never more of it
// than bytes given; the same refusal and plaintext whether the bytes come at
// once or in small pieces.
#include "backupzip/age/AgeDecryptor.h"
#include "backupzip/age/AgeError.h"
#include "backupzip/age/AgeIdentity.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A key made by age-keygen for these tests only, which opens the seeds; their
// passphrase ones were typed as "fuzz".
constexpr const char* seedKey =
    "AGE-SECRET-KEY-1J3NNYTUJD4YY63YJMPNYCLTF4G23MZ8DYK7WRW3X2Z9TDA57VAUQLGF83P";
constexpr const char* seedPassphrase = "fuzz";
// Low enough for many runs a second: a seed's 2^18 is refused, a smaller
// work factor written over it is computed.
constexpr int maxLogN = 10;

struct Outcome {
    std::vector<char> plain;
    std::string refusal;
    bool opened = false;
};

Outcome decrypt(AgeDecryptor decryptor, const char* data, std::size_t size, std::size_t piece) {
    Outcome outcome;
    try {
        for (std::size_t at = 0; at < size; at += piece)
            decryptor.feed(data + at, std::min(piece, size - at), outcome.plain);
        decryptor.finish(outcome.plain);
    } catch (const AgeError& error) {
        outcome.refusal = error.what();
    }
    outcome.opened = decryptor.opened();
    return outcome;
}

void check(bool byPassphrase, const char* data, std::size_t size) {
    const auto decryptor = [&] {
        return byPassphrase ? AgeDecryptor::withPassphrase(seedPassphrase, maxLogN)
                            : AgeDecryptor({AgeIdentity::parse(seedKey)});
    };
    const Outcome whole = decrypt(decryptor(), data, size, size + 1);
    const Outcome pieces = decrypt(decryptor(), data, size, 1 + size % 61);
    if (whole.plain != pieces.plain || whole.refusal != pieces.refusal ||
        whole.opened != pieces.opened)
        __builtin_trap();
    if (whole.plain.size() > size || (whole.refusal.empty() && !whole.opened))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    check(false, bytes, size);
    check(true, bytes, size);
    return 0;
}
