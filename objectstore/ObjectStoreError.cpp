/*
 * Turns a failed request into a French sentence and sorts it for the callers. The constructor and
 * text() both go through sentence(), which puts the advice first and the store's own words in
 * brackets; they differ only in where they say the address comes from. kind() and transient() read
 * the same Failure, and a fault comes before the status in all of them.
 */
#include "objectstore/ObjectStoreError.h"

namespace {

// Where this module reads the store's address from.
const std::string environmentAddress = "AWS_ENDPOINT_URL";

// The first match wins, so the order counts. NoSuchBucket and NoSuchUpload also come with a 404
// and must be tested before the general 404, which serves answers without a code, such as those to
// HEAD.
std::string advice(const ObjectStoreError::Failure& failure, const std::string& addressSources) {
    const std::string& code = failure.code;
    if (!failure.fault.empty())
        return failure.fault;
    if (failure.status == 0)
        return "le stockage " + failure.endpoint + " ne répond pas : vérifiez son adresse (" +
               addressSources + ") et le réseau";
    if (code == "SignatureDoesNotMatch")
        return "la clé secrète ne correspond pas à la clé d'accès : vérifiez "
               "AWS_SECRET_ACCESS_KEY ou le profil AWS";
    if (code == "InvalidAccessKeyId")
        return "le stockage ne connaît pas cette clé d'accès : vérifiez AWS_ACCESS_KEY_ID ou le "
               "profil AWS";
    if (code == "AccessDenied")
        return "le stockage refuse l'accès : vérifiez les droits de cette clé sur le compartiment";
    if (code == "NoSuchBucket")
        return "le compartiment n'existe pas : vérifiez son nom dans l'adresse s3://";
    if (code == "NoSuchUpload")
        return "l'envoi de l'objet a été annulé dans le stockage pendant qu'il se faisait (par "
               "une autre sauvegarde vers le même objet, ou une règle du compartiment) : "
               "relancez la sauvegarde";
    if (code == "NoSuchKey" || failure.status == 404)
        return "l'objet n'existe pas : vérifiez son nom";
    if (code == "RequestTimeTooSkewed")
        return "l'horloge de cette machine est trop loin de celle du stockage : vérifiez-la";
    if (code == "InvalidBucketName")
        return "le nom du compartiment n'est pas valide : vérifiez l'adresse s3://";
    if (failure.status >= 500)
        return "le stockage a échoué plusieurs fois : réessayez plus tard";
    return "le stockage a refusé la requête";
}

// For a status 403, code "AccessDenied" and message "Denied", the end reads "(HTTP 403
// AccessDenied : Denied)"; with status 0 only the code, libcurl's text, stands in the brackets.
std::string sentence(const ObjectStoreError::Failure& failure, const std::string& addressSources) {
    std::string text =
        "Stockage objet, " + failure.object + " : " + advice(failure, addressSources) + " (";
    text += failure.status == 0 ? failure.code
                                : "HTTP " + std::to_string(failure.status) +
                                      (failure.code.empty() ? "" : " " + failure.code);
    if (!failure.message.empty() && failure.status != 0)
        text += " : " + failure.message;
    return text + ")";
}

} // namespace

// The base is built before failure_, so the sentence is made from the parameter, not the member.
ObjectStoreError::ObjectStoreError(const Failure& failure)
    : std::runtime_error(sentence(failure, environmentAddress)), failure_(failure) {}

ObjectStoreError::Kind ObjectStoreError::kind() const noexcept {
    // A fault carries the real status of the answer, perhaps 200 or 206, which would otherwise
    // pass for Refused.
    if (!failure_.fault.empty())
        return Kind::WrongAnswer;
    return failure_.status == 0 ? Kind::NoAnswer : Kind::Refused;
}

std::string ObjectStoreError::text(const std::string& addressSources) const {
    return sentence(failure_, addressSources);
}

bool ObjectStoreError::transient() const noexcept {
    if (!failure_.fault.empty())
        return false;
    // The codes count beside the status because a store may send them below 500: S3 gives
    // RequestTimeout with a 400.
    return failure_.status == 0 || failure_.status >= 500 || failure_.status == 429 ||
           failure_.code == "SlowDown" || failure_.code == "RequestTimeout";
}
