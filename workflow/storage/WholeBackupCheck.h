#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Whether a backup read to its end is the whole backup that was written.
// Firebird 3.0's restore service, reading a backup file of the server's
// side that ends too early, asks for the "next volume" by writing its
// prompt to the server process's standard output, which the daemon reuses
// for the first file it opened (a lock file, or its security database): a
// backup is handed to the server as a file only once proven whole.
//
// The proof is the frame of facts this program appends to every .gbz
// (GbzFormat): it gives the plain backup's size, which the plain bytes read
// must match. A truncated .gbz is a sound zstd stream without that frame; a
// .gbk, or a .gbz of the zstd command line, proves nothing.
class WholeBackupCheck {
public:
    // The stored bytes (compressed, decrypted), in order: only their end is
    // kept, where the frame is.
    void sawStored(const char* bytes, std::size_t count);
    // Plain bytes of the backup, in order.
    void sawPlain(std::size_t count) { plainBytes_ += count; }
    // Once every byte was seen: whether the frame found at the end of the
    // stored bytes gives exactly the plain bytes seen.
    bool proven() const;

private:
    std::vector<char> tail_;
    std::uint64_t plainBytes_ = 0;
};
