/*
 * Moves a backup between a plain file and its stored form. store() reads a plain file into a sink
 * that the caller's function makes; unpack() reads a source into a plain working file. Both commit
 * after the last byte, and both turn a failure into an Exception that names the files concerned.
 */
#include "workflow/transport/ServerFile.h"

#include "backupzip/codec/FailureReason.h"
#include "backupzip/codec/TemporaryFile.h"
#include "exceptions/Exception.h"
#include "files/FileDescriptor.h"
#include "workflow/OperationCancelled.h"

#include <span>

namespace {

std::string copyText(const std::string& from, const std::string& to,
                     FilteredStorage::Packing packing) {
    return packing == FilteredStorage::Packing::Compressed
               ? "Impossible de zipper le fichier " + from + " en " + to
               : "Impossible de copier le fichier " + from + " vers " + to;
}

// The plain backup of `source` into the working file, which it replaces only
// once complete.
void writeWorkingFile(BackupSource& source, const std::string& workFile,
                      const std::function<void()>& whileWaiting) {
    // The server's account restores from it: its group reads it (0640).
    TemporaryFile output(workFile, TemporaryFile::Durability::Cached,
                         TemporaryFile::Readers::Group);
    AsyncWriter& writer = output.writer();
    std::span<char> buffer = writer.firstBuffer();
    for (;;) {
        const std::size_t count = source.read(buffer.data(), buffer.size(), whileWaiting);
        // A block that is not full marks the end, so read() must fill the buffer until then. With
        // a buffer of 1000, 2500 bytes give 1000, 1000 and 500; 2000 bytes give 1000, 1000 and 0.
        const bool ended = count < buffer.size();
        // The short last block is handed over too, before the loop ends; each call gives the next
        // buffer to fill.
        buffer = writer.handOver(count);
        if (ended)
            break;
    }
    output.commit();
}

} // namespace

void ServerFile::store(const std::string& file, const std::string& target,
                       FilteredStorage::Packing packing,
                       const std::function<std::unique_ptr<BackupSink>()>& makeSink,
                       std::vector<char> trailer) {
    try {
        // Made inside the try, so that a target that cannot be created gets the same message as a
        // failed copy.
        const std::unique_ptr<BackupSink> sink = makeSink();
        const FileDescriptor input = FileDescriptor::openForReading(file);
        std::vector<char> buffer(1 << 20);
        // Reads up to 1 MiB at a time until nothing is left: 2.5 MiB takes two full blocks, a half
        // one and an empty read. An empty file writes nothing but is still committed.
        while (const std::size_t count = input.readFull(buffer.data(), buffer.size()))
            sink->write(buffer.data(), count);
        if (!trailer.empty())
            sink->setTrailer(std::move(trailer));
        sink->commit();
    } catch (...) {
        throw Exception(copyText(file, target, packing) + ": " +
                        failureReason(std::current_exception()));
    }
}

void ServerFile::unpack(BackupSource& source, const std::string& file, const Transport& transport,
                        const Transport::StageHooks& hooks) {
    try {
        // The source must be started before writeWorkingFile() reads from it.
        source.start(hooks.whileWaiting);
        writeWorkingFile(source, file, hooks.whileWaiting);
    } catch (const OperationCancelled&) {
        throw;
    } catch (...) {
        throw Exception(transport.sourceFailure({.name = source.path(),
                                                 .compressed = source.compressed(),
                                                 .encrypted = source.encrypted()}) +
                        ": " + failureReason(std::current_exception()));
    }
    // Logged after the commit, so the line tells of a complete file.
    if (hooks.logLine)
        hooks.logLine("Fichier " + source.path() +
                      (source.compressed() ? " dézippé vers : " : " copié vers : ") + file);
}
