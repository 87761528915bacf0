#include "workflow/storage/UploadTarget.h"

namespace {

// Aborts the uploads of the object that runs of this machine left, before
// a new one begins.
const ObjectAddress& leftAborted(const UploadTarget::Target& target) {
    UploadRecord::abortLeft(target.settings, target.object);
    return target.object;
}

} // namespace

UploadTarget::UploadTarget(const Target& target, std::unique_ptr<ByteFilter> filter)
    : filter_(std::move(filter)), upload_(target.settings, leftAborted(target), target.shape),
      record_(target.settings, target.object, upload_.id()),
      writer_([this](const char* data, std::size_t size) { upload_.write(data, size); },
              filter_.get()),
      whileWaiting_(target.whileWaiting) {}

void UploadTarget::commit() {
    try {
        writer_.finish();
        upload_.complete(whileWaiting_);
    } catch (...) {
        abort();
        throw;
    }
    record_.drop();
    closed_ = true;
}

// Runs while the writer's thread may still be in the upload's write(),
// which the upload's abort makes fail.
void UploadTarget::abort() noexcept {
    if (closed_)
        return;
    closed_ = true;
    upload_.abort();
    if (!upload_.leftInStore())
        record_.drop();
}
