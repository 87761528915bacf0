/*
 * Rewrites a failure's text for the user. of() starts from the outermost what(), then word()
 * follows the chain of nested exceptions inwards, replacing each failure's own text wherever it
 * stands in the sentence. Since an outer failure is worded first, a cause's text is replaced only
 * if it is still there after that.
 */
#include "workflow/FailureWords.h"

#include "firebird/DatabaseCallsMissing.h"
#include "firebird/LengthRefused.h"

namespace {

using Item = LengthRefused::Item;

std::string tooLong(const std::string& what, const LengthRefused::Facts& facts) {
    return "Texte trop long pour " + what + " : " + std::to_string(facts.length) + " octets, " +
           std::to_string(facts.limit) + " au plus";
}

std::string tooMany(const std::string& what, const LengthRefused::Facts& facts) {
    return "Trop d'octets pour " + what + " : " + std::to_string(facts.length) + ", " +
           std::to_string(facts.limit) + " au plus";
}

// Each case picks its sentence and the figures it shows; the last return serves a value that
// matches no case.
std::string lengthText(const LengthRefused::Facts& facts) {
    switch (facts.item) {
    case Item::LoginText:
        return "Texte de connexion trop long : " + std::to_string(facts.limit) + " octets au plus";
    case Item::UserName:
        return tooLong("le nom d'utilisateur", facts);
    case Item::Password:
        return tooLong("le mot de passe", facts);
    case Item::DatabasePath:
        return tooLong("le chemin de la base", facts);
    case Item::BackupFile:
        return tooLong("le fichier de sauvegarde", facts);
    case Item::Request:
        return tooLong("la requête au serveur", facts);
    case Item::ServiceAddress:
        return "Nom de serveur trop long";
    case Item::DatabaseAddress:
        return "Chemin de base trop long";
    case Item::SentItems:
        return tooMany("les données envoyées au serveur", facts);
    case Item::AskedItems:
        return tooMany("les demandes au serveur", facts);
    case Item::ReplyBuffer:
        // The limit is the largest size accepted, so "moins de" needs one more: a limit of 99
        // reads "moins de 100".
        return "Tampon de réponse de " + std::to_string(facts.length) + " octets : moins de " +
               std::to_string(facts.limit + 1) +
               ", au-delà le serveur répond dix fois plus lentement";
    case Item::InputBlock:
        return "Bloc de données pour le serveur de " + std::to_string(facts.length) +
               " octets : de 1 à " + std::to_string(facts.limit) + " octets";
    }
    return "Texte trop long";
}

std::optional<std::string> workflowWords(const std::exception& fact) {
    if (const auto* length = dynamic_cast<const LengthRefused*>(&fact))
        return lengthText(length->facts());
    if (dynamic_cast<const DatabaseCallsMissing*>(&fact) != nullptr)
        return "La bibliothèque cliente ne sait pas ouvrir une base";
    return std::nullopt;
}

void replaceAll(std::string& text, const std::string& found, const std::string& words) {
    // An empty text is found at every position, so the loop would never end.
    if (found.empty())
        return;
    // The search resumes after the words just put in, so words that hold the text they replace are
    // not replaced again: "lock" becoming "file lock" is done once.
    for (std::size_t at = text.find(found); at != std::string::npos;
         at = text.find(found, at + words.size()))
        text.replace(at, found.size(), words);
}

// Words `fact` in `text`, then the failure it was thrown for, if any.
void word(const std::exception& fact, std::string& text, const FailureWords::FaceWords& face) {
    std::optional<std::string> words = face ? face(fact) : std::nullopt;
    if (!words)
        words = workflowWords(fact);
    if (words)
        replaceAll(text, fact.what(), *words);
    // The cast goes across to a second base class, so it finds nothing in an exception that is not
    // nested. The pointer is null when no other failure was being handled at the throw.
    const auto* nested = dynamic_cast<const std::nested_exception*>(&fact);
    if (nested == nullptr || !nested->nested_ptr())
        return;
    // An exception_ptr can only be examined by throwing it again; the recursion runs inside the
    // handler, while the cause is still alive.
    try {
        std::rethrow_exception(nested->nested_ptr());
    } catch (const std::exception& cause) {
        word(cause, text, face);
    } catch (...) {
        // A failure of no known kind has no text to word.
    }
}

} // namespace

std::string FailureWords::of(const std::exception& failure, const FaceWords& face) {
    std::string text = failure.what();
    word(failure, text, face);
    return text;
}
