#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The record of the operation under way, "_operation.json" in the working
// folder: what it is, on which server and database, and what it leaves behind
// if it is killed. It is written through a scratch file (whole or absent)
// before the operation makes any file or touches the database, rewritten as
// the operation goes on, and removed when the operation ends, whatever the
// outcome. Only a run that was killed leaves it, for the next run to find
// (KilledRun). Written and read with the working folder's lock held.
class OperationRecord {
public:
    struct Contents {
        // "restore" or "backup".
        std::string operation{};
        // The server as the user named it, and the database on it.
        std::string server{};
        std::string database{};
        // The process that runs the operation, whose scratch files carry it.
        long long pid = 0;
        // The server's restore over `database` has started: a run killed
        // from then on may leave it incomplete.
        bool replacing = false;
        // The copy of the database the restore replaces; empty when none.
        std::string safetyCopy{};
        // Files the operation makes and removes at its end.
        std::vector<std::string> files{};
        // Folders where the operation's scratch files (ScratchFile) go.
        std::vector<std::string> scratchFolders{};
        // Scratch databases the server makes for the operation, dropped
        // through the server: paths as the server names them.
        std::vector<std::string> databases{};

        bool operator==(const Contents&) const = default;
    };

    // Writes `contents`, with this process's pid. A record that cannot be
    // written is let go: the operation runs all the same.
    explicit OperationRecord(Contents contents);
    // Removes the record. Never throws.
    ~OperationRecord();
    OperationRecord(const OperationRecord&) = delete;
    OperationRecord& operator=(const OperationRecord&) = delete;

    // Rewrites the record once `change` has changed its contents.
    void update(const std::function<void(Contents&)>& change);
    const Contents& contents() const noexcept { return contents_; }

    static std::string path();
    // The record in the working folder; nothing when there is none, or
    // when what is there is no record of this program.
    static std::optional<Contents> find();
    // Removes the record in the working folder; never fails.
    static void remove() noexcept;

private:
    void write() noexcept;

    Contents contents_;
};
