/*
 * Repairs a database after a restore that failed or was stopped, and builds the sentence the user
 * reads about the outcome. The public methods choose the repair from the Protection state, or put
 * the copy back directly once the server has finished restoring. Both repairs run inside Retry and
 * return nothing on success or the last failure's text, which the sentence builders then quote.
 */
#include "workflow/safety/PutBack.h"

#include "firebird/ConnectionFailure.h"
#include "firebird/DatabaseAttachment.h"
#include "firebird/DatabaseStatus.h"
#include "firebird/EIBInterBaseError.h"
#include "workflow/Sentence.h"
#include "workflow/safety/LastRestore.h"
#include "workflow/safety/Retry.h"
#include "workflow/safety/SafetyCopy.h"
#include "workflow/storage/BackupFileName.h"
#include "workflow/storage/FilteredStorage.h"
#include "workflow/storage/LocalStorage.h"
#include "workflow/storage/PageChain.h"
#include "workflow/transport/PageTransport.h"

#include <ibase.h>

namespace {

std::string afterPutBack(const std::string& what, const std::string& copy,
                         const std::optional<std::string>& failure) {
    if (!failure)
        return Sentence::withoutFullStop(what) + ". La base précédente a été remise en place";
    // The copy's path goes into the text because the user now has to restore it by hand.
    return Sentence::withoutFullStop(what) +
           ". La base précédente n'a pas pu être remise en place (" +
           Sentence::withoutFullStop(*failure) + ") : sa copie de sécurité est " + copy +
           " ; restaurez-la avec ce programme dès que le serveur répond";
}

// Only a server that does not answer may answer later.
bool mayAnswerLater(const std::exception& failure) {
    // The cast gives null for an exception of another type, so a failure that is not the server's
    // ends the tries at once.
    const auto* server = dynamic_cast<const EIBInterBaseError*>(&failure);
    return server && isConnectionFailure(*server);
}

} // namespace

PutBack::PutBack(Transport& transport, const RestoreRequest& request, OperationObserver& observer)
    : transport_(transport), request_(request), observer_(observer) {}

std::optional<std::string> PutBack::restoreCopy(const std::string& copy) {
    // With Retry's defaults, any std::exception leads to another try: five at most, with four
    // pauses of two seconds between them. Each try starts again from opening the copy.
    return Retry{}.run([&] {
        const Transport::RestoreHooks hooks{
            .beforeFetch = [&](int fetchNumber) { observer_.fetched(fetchNumber); }};
        const FilteredStorage copies(std::make_unique<LocalStorage>());
        // A page-level copy is a level 0: a chain of itself.
        if (BackupFileName::isPageBackup(copy)) {
            PageTransport& pages = transport_.pagesOrRefuse();
            pages.restore(pages.stage(PageChain::open(copies, copy, pages.serverVersion()), {}),
                          request_.database, hooks);
        } else {
            // Staging must come first: it yields the page size that the restore is then given.
            const std::optional<std::uint32_t> pageSize =
                transport_.stage(transport_.openSource(copies, copy), {});
            transport_.restore({.database = request_.database, .pageSize = pageSize}, hooks);
        }
        // Reached only once the restore has returned, so a failed try records nothing. The key is
        // the copy's own content, which lets a later undo pass over copies holding that same
        // content.
        LastRestore::wrote(request_.login, request_.database,
                           SafetyCopy::contentOf(copy, SafetyCopy::Indexes::Built));
    });
}

std::optional<std::string> PutBack::removeHalfRestored() {
    // Unlike restoreCopy, this tries again only after a connection failure: a server that answers
    // with a refusal is taken at its word.
    return Retry{.mayPass = mayAnswerLater}.run([&] {
        try {
            DatabaseAttachment(request_.login, request_.database).drop();
        } catch (const EIBInterBaseError& e) {
            // No file there: the server removed it itself.
            if (e.code() != isc_io_error)
                throw;
        }
    });
}

// A restore the server refused before it touched the database (one in use
// is refused at once) leaves it whole and open: nothing to put back.
std::string PutBack::putBackOrSayWhy(const std::string& what, const std::string& copy) {
    // Asked before restoreCopy, which would otherwise overwrite a whole database with its copy.
    if (DatabaseStatus::isOnline(request_.login, request_.database))
        return Sentence::withoutFullStop(what) + ". La base existante n'a pas été remplacée";
    return afterPutBack(what, copy, restoreCopy(copy));
}

std::string PutBack::afterHalfRestore(const std::string& what, const std::string& failure) const {
    return Sentence::withoutFullStop(what) + ". La base incomplète " + request_.database +
           " est restée sur le serveur (" + Sentence::withoutFullStop(failure) + ") : supprimez-la";
}

std::optional<std::string> PutBack::afterFailure(const std::string& what,
                                                 const Protection& protection) {
    switch (protection.state) {
    case Protection::State::Copied:
        return putBackOrSayWhy(what, protection.copy);
    case Protection::State::NoDatabase:
        // `left` is set only when the removal failed. After a successful one the caller lets the
        // original failure through.
        if (const auto left = removeHalfRestored())
            return afterHalfRestore(what, *left);
        return std::nullopt;
    case Protection::State::LetGo:
        break;
    }
    return std::nullopt;
}

std::string PutBack::afterStop(const Cancellation& cancel, const Protection& protection) {
    const std::string& cancelled = cancel.text();
    switch (protection.state) {
    case Protection::State::Copied:
        return putBackOrSayWhy(cancelled, protection.copy);
    case Protection::State::LetGo:
        // With no copy to put back, the database is neither dropped nor restored, and the user is
        // told its state.
        return cancelled + " : la base " + request_.database + " est incomplète";
    case Protection::State::NoDatabase:
        break;
    }
    // Only NoDatabase gets here, the other states having returned above.
    const auto left = removeHalfRestored();
    return left ? afterHalfRestore(cancelled, *left) : cancelled;
}

std::string PutBack::afterFinishedStop(const Cancellation& cancel, const std::string& copy) {
    // No isOnline test here: the server finished the restore, so the database may well be online
    // with the new content, and putBackOrSayWhy would then say it had not been replaced.
    return afterPutBack(cancel.text(), copy, restoreCopy(copy));
}
