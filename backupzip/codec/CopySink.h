#pragma once

#include "backupzip/codec/BackupSink.h"
#include "backupzip/codec/TemporaryFile.h"

#include <optional>
#include <span>
#include <string>

// A sink that writes the backup as it comes, through the writer's fixed
// buffers, into a temporary file beside the target.
class CopySink final : public BackupSink {
public:
    // Creates the temporary file; throws std::system_error when it cannot
    // (a missing folder: no folder is made).
    explicit CopySink(std::string target,
                      TemporaryFile::Durability durability = TemporaryFile::Durability::Flushed,
                      std::unique_ptr<ByteFilter> filter = {});
    ~CopySink() override = default;

    void write(const char* data, std::size_t size) override;
    void commit() override;
    void abort() noexcept override;

private:
    struct Open {
        Open(std::string target, TemporaryFile::Durability durability,
             std::unique_ptr<ByteFilter> filter);
        TemporaryFile file;
        std::span<char> buffer;
        std::size_t used = 0;
    };
    std::optional<Open> open_;
};
