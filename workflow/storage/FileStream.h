/*
 * Lets a local file or a pipe be read as a SourceStream by passing calls on to a SourceFile, and
 * keeps the path so that it can be opened again.
 */
#pragma once

#include "workflow/storage/SourceFile.h"
#include "workflow/storage/SourceStream.h"

#include <string>

// A backup file of this machine, or a pipe (SourceFile).
class FileStream final : public SourceStream {
public:
    // Throws std::system_error as SourceFile does.
    explicit FileStream(const std::string& path) : path_(path), file_(path) {}

    std::size_t read(char* buffer, std::size_t size, const WaitHook& whileWaiting) override {
        return file_.read(buffer, size, whileWaiting);
    }
    bool isPipe() const override { return file_.isPipe(); }
    std::optional<std::uint64_t> size() const override;
    bool readAt(char* buffer, std::size_t count, std::uint64_t offset) const override;
    // Opens the path anew rather than sharing file_, so it reads whatever the path names by then.
    std::unique_ptr<SourceStream> again() const override {
        return std::make_unique<FileStream>(path_);
    }

private:
    std::string path_;
    SourceFile file_;
};
