#pragma once

#include "files/FileDescriptor.h"
#include "objectstore/ObjectAddress.h"
#include "objectstore/StoreSettings.h"

#include <string>

// The mark, on this machine, of an upload to an object store under way
// (MultipartUpload): a file of $XDG_STATE_HOME/saverestore/uploads
// (~/.local/state/...) that names the store, the object and the upload,
// locked for as long as the run holds it. The lock goes with the process, so
// a mark that no one holds is an upload that its run could not end (the store
// out of reach at its abort, the run killed): the next upload of the same
// object from this machine aborts it. The upload of a run still going on,
// here or on another machine, is never touched; one that another machine
// left stays for that machine, or for the bucket's own rules.
class UploadRecord {
public:
    // Aborts the uploads of `object` in the store of `settings` that runs of
    // this machine left, and drops their marks; those the store does not
    // abort now keep their marks for a later run. Never throws.
    static void abortLeft(const StoreSettings& settings, const ObjectAddress& object) noexcept;

    // Marks the upload `uploadId` of `object` as under way. A mark that
    // cannot be written is let go: the upload goes on without. Never throws.
    UploadRecord(const StoreSettings& settings, const ObjectAddress& object,
                 const std::string& uploadId) noexcept;
    UploadRecord(const UploadRecord&) = delete;
    UploadRecord& operator=(const UploadRecord&) = delete;
    // Lets go of the mark: a mark not dropped stays, for abortLeft().
    ~UploadRecord() = default;

    // The upload ended (completed, or aborted in the store): its mark goes.
    void drop() noexcept;

    // The folder of the marks; empty when neither XDG_STATE_HOME nor HOME
    // is an absolute path.
    static std::string folder();

private:
    std::string path_;
    // Holds the lock.
    FileDescriptor held_;
};
