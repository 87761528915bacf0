#pragma once

#include <ibase.h>

#include <string>

// The Firebird client library, opened at run time so that a missing library
// gives the program's own message instead of a loader failure.
// SAVERESTORE_FBCLIENT, when set, names the library to open instead of the
// system's (tests use it to load a fake library or none).
class FbClientLibrary {
public:
    using AttachFn = ISC_STATUS(ISC_EXPORT*)(ISC_STATUS*, unsigned short, const ISC_SCHAR*,
                                             isc_svc_handle*, unsigned short, const ISC_SCHAR*);
    using DetachFn = ISC_STATUS(ISC_EXPORT*)(ISC_STATUS*, isc_svc_handle*);
    using StartFn = ISC_STATUS(ISC_EXPORT*)(ISC_STATUS*, isc_svc_handle*, isc_resv_handle*,
                                            unsigned short, const ISC_SCHAR*);
    using QueryFn = ISC_STATUS(ISC_EXPORT*)(ISC_STATUS*, isc_svc_handle*, isc_resv_handle*,
                                            unsigned short, const ISC_SCHAR*, unsigned short,
                                            const ISC_SCHAR*, unsigned short, ISC_SCHAR*);
    using AttachDatabaseFn = ISC_STATUS(ISC_EXPORT*)(ISC_STATUS*, short, const ISC_SCHAR*,
                                                     isc_db_handle*, short, const ISC_SCHAR*);
    using DetachDatabaseFn = ISC_STATUS(ISC_EXPORT*)(ISC_STATUS*, isc_db_handle*);
    using DropDatabaseFn = ISC_STATUS(ISC_EXPORT*)(ISC_STATUS*, isc_db_handle*);
    using DatabaseInfoFn = ISC_STATUS(ISC_EXPORT*)(ISC_STATUS*, isc_db_handle*, short,
                                                   const ISC_SCHAR*, short, ISC_SCHAR*);
    using InterpretFn = ISC_LONG(ISC_EXPORT*)(ISC_SCHAR*, unsigned int, const ISC_STATUS**);
    using InterpreteFn = ISC_LONG(ISC_EXPORT*)(ISC_SCHAR*, ISC_STATUS**);

    // The loaded library; opens it on first use. Throws EIBClientError with
    // the "library not found" text when it cannot be opened.
    static const FbClientLibrary& instance();

    AttachFn serviceAttach = nullptr;
    DetachFn serviceDetach = nullptr;
    StartFn serviceStart = nullptr;
    QueryFn serviceQuery = nullptr;
    // Null when the library lacks them (DatabaseAttachment says so).
    AttachDatabaseFn attachDatabase = nullptr;
    DetachDatabaseFn detachDatabase = nullptr;
    DropDatabaseFn dropDatabase = nullptr;
    DatabaseInfoFn databaseInfo = nullptr;

    // The client library's texts for a status vector, one per entry.
    std::string interpret(const ISC_STATUS* status) const;
    // Throws EIBInterBaseError with the server's texts (its one final full
    // stop dropped) and the first error code when `status` holds an error.
    void check(const ISC_STATUS* status) const;

private:
    FbClientLibrary() = default;
    bool load();

    InterpretFn fbInterpret_ = nullptr;
    InterpreteFn iscInterprete_ = nullptr;
};
