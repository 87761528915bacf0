/*
 * Parses an age header piece by piece, with expect_ as the state: the version line, then stanza
 * lines each followed by its body, then the MAC line. read() gathers bytes in header_, which keeps
 * the whole text because the MAC covers it, and passes each finished line to takeLine(), which
 * picks the step from expect_. The size limits are tested before bytes are appended, so an endless
 * line is refused without being stored.
 */
#include "backupzip/age/AgeHeaderReader.h"

#include "backupzip/age/AgeError.h"
#include "backupzip/age/Base64.h"

#include <algorithm>
#include <cstring>

namespace {

// The version line with its end.
constexpr std::size_t versionSize = AgeHeader::versionLine.size() + 1;

// age's "arbitrary string": one or more visible ASCII characters.
bool isArgument(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 33 && c <= 126; });
}

} // namespace

bool AgeHeaderReader::read(std::span<const char>& input) {
    while (!input.empty() && expect_ != Expect::Done) {
        // The version line is checked before anything past it is looked at, so that any
        // other file is refused alike, however its bytes come.
        const std::size_t looked = expect_ == Expect::Version
                                       ? std::min(input.size(), versionSize - header_.size())
                                       : input.size();
        const auto* newline = static_cast<const char*>(std::memchr(input.data(), '\n', looked));
        const std::size_t taken = newline ? std::size_t(newline - input.data()) + 1 : looked;
        // The current line without its newline: what earlier calls left after lineStart_, plus
        // what is taken now. With 10 bytes kept and 5 taken, the last a newline, it is 14.
        const std::size_t lineSize = header_.size() - lineStart_ + taken - (newline ? 1 : 0);
        if (lineSize > maxLineSize)
            throw AgeError::badHeader("ligne trop longue");
        if (header_.size() + taken > maxHeaderSize)
            throw AgeError::badHeader("en-tête trop long");
        header_.append(input.data(), taken);
        input = input.subspan(taken);
        // Has to run before takeLine(), which accepts the version line without looking at it. It
        // refuses an early newline or a 22nd byte that is not one, so header_ stays below
        // versionSize in this state and the subtraction above cannot wrap.
        if (expect_ == Expect::Version)
            checkVersionSoFar();
        if (newline) {
            const std::size_t start = lineStart_;
            // Moved past the newline before takeLine() runs, because takeMacLine() computes its
            // offset from this new value.
            lineStart_ = header_.size();
            takeLine(std::string_view(header_).substr(start, lineStart_ - 1 - start));
        }
    }
    return expect_ == Expect::Done;
}

// Any other file is told apart at its first byte that differs, not after a line.
void AgeHeaderReader::checkVersionSoFar() const {
    const std::string_view expected = AgeHeader::versionLine;
    const std::size_t compared = std::min(header_.size(), expected.size());
    if (header_.compare(0, compared, expected, 0, compared) != 0 ||
        (header_.size() > expected.size() && header_[expected.size()] != '\n'))
        throw AgeError("ce fichier n'est pas chiffré au format age");
}

void AgeHeaderReader::takeLine(std::string_view line) {
    switch (expect_) {
    case Expect::Version:
        expect_ = Expect::Stanza;
        break;
    case Expect::Stanza:
        if (line.starts_with(AgeHeader::stanzaStart))
            takeStanzaLine(line.substr(AgeHeader::stanzaStart.size()));
        else if (line.starts_with(AgeHeader::macStart))
            takeMacLine(line);
        else
            throw AgeError::badHeader("ligne qui n'est ni un destinataire ni la fin de l'en-tête");
        break;
    case Expect::Body:
        takeBodyLine(line);
        break;
    case Expect::Done:
        break;
    }
}

void AgeHeaderReader::takeStanzaLine(std::string_view line) {
    AgeStanza stanza;
    // Splits at single spaces: `X25519 abc` gives the type `X25519` and one argument, `abc`. Two
    // spaces in a row, or one at the end, leave an empty argument, which isArgument() refuses.
    for (bool first = true;; first = false) {
        const std::size_t space = line.find(' ');
        const std::string_view argument = line.substr(0, space);
        if (!isArgument(argument))
            throw AgeError::badHeader("ligne de destinataire mal écrite");
        (first ? stanza.type : stanza.args.emplace_back()) = argument;
        if (space == std::string_view::npos)
            break;
        line.remove_prefix(space + 1);
    }
    stanzas_.push_back(std::move(stanza));
    bodyText_.clear();
    expect_ = Expect::Body;
}

// Lines of exactly 64 columns, then a shorter one (maybe empty) that ends the body.
void AgeHeaderReader::takeBodyLine(std::string_view line) {
    if (line.size() > AgeHeader::bodyColumns)
        throw AgeError::badHeader("ligne de destinataire de plus de 64 colonnes");
    if (!std::all_of(line.begin(), line.end(), Base64::isDigit))
        throw AgeError::badHeader("destinataire qui n'est pas en base64");
    bodyText_ += line;
    // A full line means that more follows, so a body of 128 digits takes two full lines and then
    // an empty one. Decoding waits for the joined text.
    if (line.size() == AgeHeader::bodyColumns)
        return;
    std::optional<std::vector<unsigned char>> body = Base64::decode(bodyText_);
    if (!body)
        throw AgeError::badHeader("destinataire en base64 incorrect");
    stanzas_.back().body = std::move(*body);
    expect_ = Expect::Stanza;
}

void AgeHeaderReader::takeMacLine(std::string_view line) {
    if (stanzas_.empty())
        throw AgeError::badHeader("aucun destinataire");
    const std::string_view macText = line.substr(AgeHeader::macStart.size());
    std::optional<std::vector<unsigned char>> mac;
    if (macText.starts_with(' '))
        mac = Base64::decode(macText.substr(1));
    // A missing space leaves `mac` empty, so it is refused here along with bad base64. The size
    // test also guards the copy into the fixed array below.
    if (!mac || mac->size() != AgeHeader::macSize)
        throw AgeError::badHeader("code d'authentification mal écrit");
    std::copy(mac->begin(), mac->end(), mac_.begin());
    // Goes back from the line's end to its start, then past the `---`. For a 47-character line
    // starting at offset 200, lineStart_ is 248, and 248 - 47 - 1 + 3 gives 203.
    macInputSize_ = lineStart_ - line.size() - 1 + AgeHeader::macStart.size();
    expect_ = Expect::Done;
}
