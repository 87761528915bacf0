#include "backupzip/pipe/BackupPipe.h"

#include "backupzip/codec/CopySink.h"
#include "backupzip/codec/FailureReason.h"
#include "backupzip/codec/ZstdSink.h"
#include "exceptions/Exception.h"
#include "files/FolderPart.h"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// As much as the pipe holds: one read takes whatever the server has written.
constexpr std::size_t readSize = 1 << 20;

std::unique_ptr<BackupSink> defaultSink(const std::string& target, BackupPipe::Output output) {
    if (output == BackupPipe::Output::Zip)
        return std::make_unique<ZstdSink>(target);
    return std::make_unique<CopySink>(target);
}

} // namespace

std::unique_ptr<BackupPipe> BackupPipe::open(const std::string& workPath, const std::string& target,
                                             Output output, SinkMaker makeSink) {
    if (::mkfifo(workPath.c_str(), 0600) != 0)
        return nullptr;
    // The server writes into the pipe under its own account, through the
    // group class that the working folder gives it (the ACL mask, or the
    // firebird group); only the owner may read it, no one else may write.
    if (::chmod(workPath.c_str(), 0620) != 0) {
        ::unlink(workPath.c_str());
        return nullptr;
    }
    // As CopyFileChecked does, a plain copy makes its folder; Zip makes none.
    if (!makeSink && output == Output::Copy && !folderPart(target).empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(folderPart(target), ignored);
    }
    try {
        return std::unique_ptr<BackupPipe>(new BackupPipe(workPath, target, output, makeSink));
    } catch (const std::system_error&) {
        ::unlink(workPath.c_str());
        return nullptr;
    }
}

BackupPipe::BackupPipe(std::string workPath, std::string target, Output output,
                       const SinkMaker& makeSink)
    : work_(std::move(workPath)), target_(std::move(target)), output_(output), pipe_(work_),
      buffer_(readSize) {
    // A target that cannot be written is reported by finish(); until then
    // the pipe is read all the same.
    try {
        sink_ = makeSink ? makeSink() : defaultSink(target_, output_);
    } catch (...) {
        failure_ = std::current_exception();
    }
    thread_ = std::thread(&BackupPipe::run, this);
}

BackupPipe::~BackupPipe() {
    stop();
}

void BackupPipe::finish() {
    // A server that reports success without ever opening the pipe wrote its
    // backup somewhere else.
    if (!pipe_.writerCame()) {
        stop();
        throw Exception(
            failureText(std::make_error_code(std::errc::no_message_available).message()));
    }
    thread_.join();
    try {
        if (failure_)
            std::rethrow_exception(failure_);
        if (trailer_)
            sink_->setTrailer(trailer_(bytesRead_));
        sink_->commit();
    } catch (...) {
        throw Exception(failureText(failureReason(std::current_exception())));
    }
}

void BackupPipe::cancel() noexcept {
    refusing_ = true;
}

void BackupPipe::stop() noexcept {
    pipe_.stop();
    if (thread_.joinable())
        thread_.join();
    // Removed before it is closed: a server that opens it after that does
    // not wait for a reader that never comes, but fails.
    ::unlink(work_.c_str());
    pipe_.close();
    sink_.reset();
}

void BackupPipe::run() noexcept {
    try {
        while (const auto count = pipe_.read(buffer_)) {
            if (*count == 0)
                return;
            if (refusing_) {
                refuse();
                return;
            }
            feed(*count);
            bytesRead_ += *count;
        }
    } catch (...) {
        if (!failure_)
            failure_ = std::current_exception();
    }
}

void BackupPipe::refuse() noexcept {
    // The writer has come: its next write into the closed pipe fails.
    pipe_.close();
    sink_.reset();
}

void BackupPipe::feed(std::size_t count) noexcept {
    if (!sink_)
        return;
    try {
        sink_->write(buffer_.data(), count);
    } catch (...) {
        // The sink has dropped its file; the rest of the backup is read and
        // dropped too.
        failure_ = std::current_exception();
        sink_.reset();
    }
}

std::string BackupPipe::failureText(const std::string& reason) const {
    const std::string text = output_ == Output::Zip
                                 ? "Impossible de zipper le fichier " + work_ + " en " + target_
                                 : "Impossible de copier le fichier " + work_ + " vers " + target_;
    return text + ": " + reason;
}
