#pragma once

#include "backupzip/age/AgeHeader.h"
#include "backupzip/age/AgeStanza.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// Reads the header of an age file as its bytes come, checking each line as it ends. What it
// keeps is bounded: a line of at most maxLineSize bytes, a header of at most maxHeaderSize.
class AgeHeaderReader {
public:
    // Far above what age writes (a stanza line of an X25519 recipient has 53 bytes, a body
    // line 64), and a bound on what a file that is not one costs before it is refused.
    static constexpr std::size_t maxLineSize = 4096;
    // About 2,500 X25519 stanzas: the number of recipients is not bounded by the format,
    // but each stanza costs a scalar multiplication per identity before the MAC can be checked.
    static constexpr std::size_t maxHeaderSize = 256 * 1024;

    // Takes header bytes from the front of `input`; true once the header's last line is
    // read, `input` then holding what follows it. Throws AgeError at the first line that
    // breaks the format.
    bool read(std::span<const char>& input);

    // Once read() is true:
    const std::vector<AgeStanza>& stanzas() const noexcept { return stanzas_; }
    // The header up to its "---": what the MAC authenticates.
    std::string_view macInput() const noexcept {
        return std::string_view(header_).substr(0, macInputSize_);
    }
    const AgeHeader::Mac& mac() const noexcept { return mac_; }

private:
    enum class Expect { Version, Stanza, Body, Done };

    void checkVersionSoFar() const;
    void takeLine(std::string_view line);
    void takeStanzaLine(std::string_view line);
    void takeBodyLine(std::string_view line);
    void takeMacLine(std::string_view line);

    Expect expect_ = Expect::Version;
    std::string header_;
    std::size_t lineStart_ = 0;
    std::string bodyText_;
    std::vector<AgeStanza> stanzas_;
    AgeHeader::Mac mac_{};
    std::size_t macInputSize_ = 0;
};
