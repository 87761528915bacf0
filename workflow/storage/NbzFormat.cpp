/*
 * Writes the facts of a page-level backup as one line each and reads them back from the trailing
 * frame. text() and parse() share the heading and the first word of each line, so a change to one
 * needs the same change in the other. The factsOf() forms only fetch the frame's text in different
 * ways, and all give nothing when parse() refuses it.
 */
#include "workflow/storage/NbzFormat.h"

#include <sstream>

namespace {

constexpr char heading[] = "saverestore page backup 1";

std::string text(const PageBackupFacts& facts) {
    std::ostringstream out;
    out << heading << '\n'
        << "level " << facts.level << '\n'
        << "guid " << facts.guid << '\n'
        << "previous " << facts.previousGuid << '\n'
        << "scn " << facts.scn << '\n'
        << "page-size " << facts.pageSize << '\n'
        << "time " << facts.time << '\n'
        << "server-version " << facts.serverVersion << '\n'
        << "server " << facts.server << '\n'
        << "database " << facts.database << '\n';
    return out.str();
}

// The rest of the line after the word and one space.
std::string rest(std::istringstream& fields) {
    // Only one space is taken, and the value runs to the end of the line, so names that contain
    // spaces come back whole.
    fields.get();
    std::string value;
    std::getline(fields, value);
    return value;
}

std::optional<PageBackupFacts> parse(const std::string& frameText) {
    std::istringstream in(frameText);
    std::string line;
    // The frame of a .gbz has another heading, so its counts are not read as page facts.
    if (!std::getline(in, line) || line != heading)
        return std::nullopt;
    PageBackupFacts facts;
    // Lines may come in any order; unknown ones are ignored and absent ones leave the field's
    // default.
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word;
        fields >> word;
        if (word == "level")
            fields >> facts.level;
        else if (word == "guid")
            facts.guid = rest(fields);
        else if (word == "previous")
            facts.previousGuid = rest(fields);
        else if (word == "scn")
            fields >> facts.scn;
        else if (word == "page-size")
            fields >> facts.pageSize;
        else if (word == "time")
            fields >> facts.time;
        else if (word == "server-version")
            facts.serverVersion = rest(fields);
        else if (word == "server")
            facts.server = rest(fields);
        else if (word == "database")
            facts.database = rest(fields);
        // An empty value, such as "previous " at level 0, sets both fail and eof and is accepted
        // as empty. A number that starts with a wrong character fails before the end of the line
        // and refuses the frame.
        if (fields.fail() && !fields.eof())
            return std::nullopt;
    }
    // A link is a GUID; a level above 0 builds on one.
    if (facts.guid.empty() || (facts.level > 0) == facts.previousGuid.empty())
        return std::nullopt;
    // Reached by a level 0 without a previous GUID or a level 1 with one; the opposite pairings
    // were refused above.
    return facts;
}

std::optional<PageBackupFacts> parsed(const std::optional<std::string>& frameText) {
    if (!frameText)
        return std::nullopt;
    return parse(*frameText);
}

} // namespace

namespace NbzFormat {

std::vector<char> factsFrame(const PageBackupFacts& facts) {
    return TrailingFrame::make(text(facts));
}

std::optional<PageBackupFacts> factsOf(const SourceStream& bytes) {
    return parsed(TrailingFrame::textOf(bytes));
}

std::optional<PageBackupFacts> factsOf(std::uint64_t size, const TrailingFrame::ReadAt& read) {
    return parsed(TrailingFrame::textOf(size, read));
}

std::optional<PageBackupFacts> factsOf(const std::string& path) {
    return parsed(TrailingFrame::textOf(path));
}

} // namespace NbzFormat
