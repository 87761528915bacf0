#include "workflow/storage/UploadRecord.h"

#include "files/ScratchFile.h"
#include "objectstore/ObjectStoreError.h"
#include "objectstore/Sha256.h"
#include "objectstore/StoreClient.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* suffix = ".upload";
// A mark holds a key of at most 1024 bytes and a few short names.
constexpr std::size_t largestMark = 16 * 1024;

// A mark's fields, each ended by a NUL, which no field holds: the store, the
// object, then the upload.
std::string objectPart(const StoreSettings& settings, const ObjectAddress& object) {
    std::string text;
    for (const std::string* field :
         {&settings.endpoint, &settings.region, &object.bucket, &object.key})
        text += *field + '\0';
    return text;
}

std::string markOf(const StoreSettings& settings, const ObjectAddress& object,
                   const std::string& uploadId) {
    return objectPart(settings, object) + uploadId + '\0';
}

// The upload id of `mark` when it marks an upload of `object` in the store of
// `settings`; empty otherwise.
std::string uploadOf(const std::string& mark, const StoreSettings& settings,
                     const ObjectAddress& object) {
    const std::string same = objectPart(settings, object);
    if (!mark.starts_with(same) || !mark.ends_with('\0'))
        return {};
    const std::string id = mark.substr(same.size(), mark.size() - same.size() - 1);
    return id.find('\0') == std::string::npos ? id : std::string();
}

bool isMark(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    return !name.starts_with('.') && name.ends_with(suffix);
}

// Aborts the upload that `mark` names when it is one of `object`; true when
// nothing of it is left in the store.
bool abortedInStore(const std::string& mark, const StoreSettings& settings,
                    const ObjectAddress& object) {
    const std::string id = uploadOf(mark, settings, object);
    if (id.empty())
        return false;
    try {
        StoreClient(settings).abortUpload(object, id);
    } catch (const ObjectStoreError& e) {
        // Completed, or aborted by a run that could not drop the mark.
        return e.notFound();
    }
    return true;
}

// Looks at the mark `path`: a mark held by a run under way is left alone.
void abortIfLeft(const std::filesystem::path& path, const StoreSettings& settings,
                 const ObjectAddress& object) {
    const FileDescriptor opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (opened.get() < 0 || ::flock(opened.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    std::string mark(largestMark, '\0');
    mark.resize(opened.readFull(mark.data(), mark.size()));
    if (abortedInStore(mark, settings, object))
        ::unlink(path.c_str());
}

} // namespace

std::string UploadRecord::folder() {
    // The XDG rules ignore a relative XDG_STATE_HOME.
    const char* stateHome = std::getenv("XDG_STATE_HOME");
    std::filesystem::path base = stateHome ? stateHome : "";
    if (!base.is_absolute()) {
        const char* home = std::getenv("HOME");
        base = home ? home : "";
        if (!base.is_absolute())
            return {};
        base /= ".local/state";
    }
    return (base / "saverestore" / "uploads").string();
}

void UploadRecord::abortLeft(const StoreSettings& settings, const ObjectAddress& object) noexcept {
    try {
        const std::string marks = folder();
        if (marks.empty())
            return;
        std::error_code error;
        std::vector<std::filesystem::path> paths;
        for (const auto& entry : std::filesystem::directory_iterator(marks, error))
            if (isMark(entry.path()))
                paths.push_back(entry.path());
        for (const std::filesystem::path& path : paths)
            abortIfLeft(path, settings, object);
    } catch (...) {
        // The uploads left stay in the store, as they would on another machine.
    }
}

UploadRecord::UploadRecord(const StoreSettings& settings, const ObjectAddress& object,
                           const std::string& uploadId) noexcept {
    try {
        const std::string marks = folder();
        if (marks.empty())
            return;
        std::filesystem::create_directories(marks);
        const std::string mark = markOf(settings, object, uploadId);
        const std::string path = marks + "/" + sha256Hex(mark).substr(0, 32) + suffix;
        // Locked before it takes its name, so that no one finds it unheld.
        ScratchFile file(path, ScratchFile::Durability::Cached);
        file.file().writeAll(mark.data(), mark.size());
        if (::flock(file.file().get(), LOCK_EX) != 0)
            return;
        FileDescriptor held(::fcntl(file.file().get(), F_DUPFD_CLOEXEC, 0));
        if (held.get() < 0)
            return;
        file.commit();
        held_ = std::move(held);
        path_ = path;
    } catch (...) {
        // Without its mark, an upload that its run cannot abort stays in the store.
    }
}

void UploadRecord::drop() noexcept {
    if (path_.empty())
        return;
    ::unlink(path_.c_str());
    path_.clear();
    held_ = FileDescriptor();
}
