/*
 * Opens the Firebird client library once per process and turns its status vectors into exceptions.
 * instance() runs load(), which tries the candidate names in order until one provides the service
 * calls and a function for error texts, then hands out the same object on every later call.
 * Callers work through its function pointers and pass the status vector they had filled to
 * check(), which throws with the text that interpret() gathers. The database pointers may stay
 * null after a successful load, since load() does not require them.
 */
#include "firebird/FbClientLibrary.h"

#include "firebird/EIBClientError.h"
#include "firebird/EIBInterBaseError.h"

#include <QLibrary>
#include <QStringList>

#include <cstdlib>

namespace {

const char* const kLibraryMissing = "InterBase library gds32.dll not found in the path. Please "
                                    "install InterBase to use this functionality";

QStringList candidateNames() {
    // Once set, the variable gives the only candidate: a name that fails to open does not fall
    // back to the system's names.
    if (const char* override = std::getenv("SAVERESTORE_FBCLIENT"))
        return {QString::fromLocal8Bit(override)};
#ifdef _WIN32
    return {QStringLiteral("fbclient.dll"), QStringLiteral("gds32.dll")};
#else
    return {QStringLiteral("libfbclient.so.2"), QStringLiteral("libfbclient.so")};
#endif
}

template <typename Fn> Fn resolve(QLibrary& library, const char* name) {
    return reinterpret_cast<Fn>(library.resolve(name));
}

// The client library catches SIGINT and SIGTERM once a connection has been
// made, shuts its connections down and swallows the signal, so that a logout
// or a kill no longer ends the program. Refusing its shutdown for a signal
// leaves the signal to the program's own handlers.
int refuseSignalShutdown(const int reason, const int, void*) {
    return reason == fb_shutrsn_signal ? 1 : 0;
}

void leaveSignalsToTheProgram(QLibrary& library) {
    using ShutdownCallbackFn =
        ISC_STATUS(ISC_EXPORT*)(ISC_STATUS*, FB_SHUTDOWN_CALLBACK, const int, void*);
    const auto registerCallback = resolve<ShutdownCallbackFn>(library, "fb_shutdown_callback");
    // A library without this call is still accepted; its signal handling is then left as it is.
    if (!registerCallback)
        return;
    ISC_STATUS_ARRAY status = {};
    registerCallback(status, refuseSignalShutdown, fb_shut_confirmation, nullptr);
}

} // namespace

const FbClientLibrary& FbClientLibrary::instance() {
    static FbClientLibrary library;
    // Both statics are initialised once, even when threads race for the first call. A failed load
    // is remembered too, so later calls throw without trying again.
    static const bool loaded = library.load();
    if (!loaded)
        throw EIBClientError(kLibraryMissing);
    return library;
}

bool FbClientLibrary::load() {
    for (const QString& name : candidateNames()) {
        // Never unloaded: the handles it gives out live as long as the process.
        auto* library = new QLibrary(name);
        if (!library->load()) {
            delete library;
            continue;
        }
        // A symbol the library lacks resolves to null. Each candidate that opens overwrites all
        // the pointers, so none from a rejected library is left after a success.
        serviceAttach = resolve<AttachFn>(*library, "isc_service_attach");
        serviceDetach = resolve<DetachFn>(*library, "isc_service_detach");
        serviceStart = resolve<StartFn>(*library, "isc_service_start");
        serviceQuery = resolve<QueryFn>(*library, "isc_service_query");
        attachDatabase = resolve<AttachDatabaseFn>(*library, "isc_attach_database");
        detachDatabase = resolve<DetachDatabaseFn>(*library, "isc_detach_database");
        dropDatabase = resolve<DropDatabaseFn>(*library, "isc_drop_database");
        databaseInfo = resolve<DatabaseInfoFn>(*library, "isc_database_info");
        fbInterpret_ = resolve<InterpretFn>(*library, "fb_interpret");
        iscInterprete_ = resolve<InterpreteFn>(*library, "isc_interprete");
        if (serviceAttach && serviceDetach && serviceStart && serviceQuery &&
            (fbInterpret_ || iscInterprete_)) {
            leaveSignalsToTheProgram(*library);
            return true;
        }
    }
    return false;
}

std::string FbClientLibrary::interpret(const ISC_STATUS* status) const {
    std::string message;
    // Both calls walk the vector forward, one entry per call.
    const ISC_STATUS* cursor = status;
    char buffer[1024];
    for (;;) {
        ISC_LONG length = 0;
        // fb_interpret is preferred because it is told the buffer's size. The other call takes a
        // non-const vector, hence the cast; only the local cursor is moved on.
        if (fbInterpret_) {
            length = fbInterpret_(buffer, sizeof buffer, &cursor);
        } else {
            auto* writable = const_cast<ISC_STATUS*>(cursor);
            length = iscInterprete_(buffer, &writable);
            cursor = writable;
        }
        if (length <= 0)
            break;
        if (!message.empty())
            message += "\r\n";
        message.append(buffer, static_cast<size_t>(length));
    }
    return message;
}

void FbClientLibrary::check(const ISC_STATUS* status) const {
    // An error vector opens with 1 (isc_arg_gds) and a non-zero code. Success, or warnings alone,
    // leave the code 0 and pass without a throw.
    if (status[0] != 1 || status[1] == 0)
        return;
    std::string message = interpret(status);
    if (!message.empty() && message.back() == '.')
        message.pop_back();
    throw EIBInterBaseError(message, status[1]);
}
