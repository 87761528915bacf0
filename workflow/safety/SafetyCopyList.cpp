/*
 * Builds the list of safety copies from the folder's file names and records, and answers questions
 * about that list. The reading and sorting happen in `in`; the other queries work on the vectors
 * they are given. The undo choice relies on the oldest-first order, which `in` sets and `of`
 * preserves.
 */
#include "workflow/safety/SafetyCopyList.h"

#include "workflow/workfolder/RecordFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A logical copy, or a page-level one where the server sees the working
// folder: the same length.
const std::string extension = ".gbz";
// parsed and recordPath cut names by the length of `extension` alone, so a suffix of another
// length would break both.
const std::string pagesExtension = ".nbz";
// "YYYY-MM-DD_HHMMSS-mmm"
const std::string timeForm = "dddd-dd-dd_dddddd-ddd";

// Checks the shape only: "9999-99-99_999999-999" passes.
bool isTime(const std::string& text) {
    if (text.size() != timeForm.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (timeForm[i] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i])) == 0
                               : text[i] != timeForm[i])
            return false;
    return true;
}

// A copy's name split into its key and time; nothing for any other file.
std::optional<SafetyCopyFile> parsed(const fs::path& path) {
    const std::string name = path.filename().string();
    // 21 characters of time and 4 of extension make 25. A name needs at least 27, for the dot and
    // one character of key.
    const std::size_t tail = timeForm.size() + extension.size();
    if (name.size() <= tail + 1 ||
        (name.compare(name.size() - extension.size(), extension.size(), extension) != 0 &&
         name.compare(name.size() - extension.size(), extension.size(), pagesExtension) != 0))
        return std::nullopt;
    // Counted from the end, so a key may itself contain dots. In "k.2024-01-02_030405-678.gbz", 27
    // characters long, the time starts at 2, the dot is at 1 and the key is "k".
    const std::size_t timeAt = name.size() - tail;
    SafetyCopyFile copy;
    copy.time = name.substr(timeAt, timeForm.size());
    if (!isTime(copy.time) || name[timeAt - 1] != '.')
        return std::nullopt;
    copy.path = path.string();
    copy.key = name.substr(0, timeAt - 1);
    return copy;
}

void readRecord(SafetyCopyFile& copy) {
    const QJsonObject record = RecordFile::read(SafetyCopyList::recordPath(copy.path));
    DatabasePlace place;
    RecordFile::readPlace(record, place);
    std::string content = RecordFile::text(record, "content");
    // A record that does not belong to the copy's name is none.
    if (!place.database.empty() && !content.empty() && place.fileKey() == copy.key) {
        copy.place = std::move(place);
        copy.content = std::move(content);
        return;
    }
    // File names are unique within the folder, so two copies without a usable record never pass
    // for duplicates.
    copy.content = "copie:" + fs::path(copy.path).filename().string();
}

} // namespace

std::vector<SafetyCopyFile> SafetyCopyList::in(const std::string& folder) {
    std::vector<SafetyCopyFile> copies;
    std::error_code ignored;
    // With the error code, a folder that does not exist gives an empty list instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        if (!entry.is_regular_file(ignored) || entry.is_symlink(ignored))
            continue;
        std::optional<SafetyCopyFile> copy = parsed(entry.path());
        if (!copy)
            continue;
        copy->bytes = entry.file_size(ignored);
        readRecord(*copy);
        copies.push_back(std::move(*copy));
    }
    std::sort(copies.begin(), copies.end(), [](const SafetyCopyFile& a, const SafetyCopyFile& b) {
        // The time has a fixed width and runs from year to millisecond, so text order is time
        // order. The path settles ties.
        return a.time != b.time ? a.time < b.time : a.path < b.path;
    });
    return copies;
}

std::string SafetyCopyList::recordPath(const std::string& copyPath) {
    // `copyPath` must end in one of the two extensions, as nothing checks it here.
    return copyPath.substr(0, copyPath.size() - extension.size()) + ".record";
}

std::vector<SafetyCopyFile> SafetyCopyList::of(const std::vector<SafetyCopyFile>& copies,
                                               const DatabasePlace& place) {
    std::vector<SafetyCopyFile> found;
    for (const SafetyCopyFile& copy : copies)
        if (copy.place && copy.place->sameAs(place))
            found.push_back(copy);
    return found;
}

std::optional<SafetyCopyFile> SafetyCopyList::forUndo(const std::vector<SafetyCopyFile>& ofOne,
                                                      const std::string& lastWritten) {
    if (ofOne.empty())
        return std::nullopt;
    // For contents A, B, B from oldest to newest and `lastWritten` B, this returns A. An empty
    // `lastWritten` differs from every content, so the newest is returned.
    for (auto copy = ofOne.rbegin(); copy != ofOne.rend(); ++copy)
        if (copy->content != lastWritten)
            return *copy;
    return ofOne.back();
}

bool SafetyCopyList::othersOfPath(const std::vector<SafetyCopyFile>& copies,
                                  const DatabasePlace& place) {
    const std::string oldKey = place.pathOnlyKey();
    return std::any_of(copies.begin(), copies.end(), [&](const SafetyCopyFile& copy) {
        if (copy.place)
            return copy.place->database == place.database && !copy.place->sameAs(place);
        // Without a record only the key can tell, whether the older one of the path alone or the
        // present one.
        return copy.key == oldKey || copy.key == place.fileKey();
    });
}
