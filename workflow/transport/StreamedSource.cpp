#include "workflow/transport/StreamedSource.h"

#include "backupzip/codec/FailureReason.h"
#include "exceptions/Exception.h"
#include "firebird/ServiceStdin.h"
#include "workflow/OperationCancelled.h"

#include <exception>

namespace {

// The server asks for a quarter MiB at a time, in pieces of at most this.
constexpr std::size_t chunkSize = ServiceStdin::kMaxData;
constexpr std::size_t chunksAhead = 8;

// Inside a catch block: the failure being handled, with the file it was for.
[[noreturn]] void throwReadFailure(const std::string& path) {
    throw Exception("Impossible de lire le fichier " + path + ": " +
                    failureReason(std::current_exception()));
}

} // namespace

StreamedSource::StreamedSource(BackupSource& source)
    : source_(source),
      ahead_(
          [this](char* buffer, std::size_t size, const ReadAhead::WaitHook& whileWaiting) {
              return source_.read(buffer, size, whileWaiting);
          },
          chunkSize, chunksAhead) {}

std::size_t StreamedSource::read(char* buffer, std::size_t size,
                                 const ReadAhead::WaitHook& whileWaiting) {
    try {
        return ahead_.read(buffer, size, whileWaiting);
    } catch (const OperationCancelled&) {
        throw;
    } catch (...) {
        throwReadFailure(source_.path());
    }
}
