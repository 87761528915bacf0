#pragma once

#include "backupzip/codec/BackupSink.h"
#include "backupzip/codec/TemporaryFile.h"
#include "backupzip/codec/WriteTarget.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

// A sink that writes the backup as it comes, through the writer's fixed
// buffers, into a target (WriteTarget): a temporary file beside the file's
// place, or an upload.
class CopySink final : public BackupSink {
public:
    // Creates the temporary file; throws std::system_error when it cannot
    // (a missing folder: no folder is made).
    explicit CopySink(std::string target,
                      TemporaryFile::Durability durability = TemporaryFile::Durability::Flushed,
                      std::unique_ptr<ByteFilter> filter = {});
    explicit CopySink(std::unique_ptr<WriteTarget> target);
    ~CopySink() override { abort(); }

    void write(const char* data, std::size_t size) override;
    void commit() override;
    void abort() noexcept override;

private:
    struct Open {
        explicit Open(std::unique_ptr<WriteTarget> target);
        std::unique_ptr<WriteTarget> target;
        std::span<char> buffer;
        std::size_t used = 0;
    };
    std::optional<Open> open_;
};
