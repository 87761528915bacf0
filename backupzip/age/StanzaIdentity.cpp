/*
 * Supplies the default sentence, for identities that have no closer reason.
 */
#include "backupzip/age/StanzaIdentity.h"

std::string StanzaIdentity::mismatch(const std::vector<AgeStanza>&) const {
    return "le fichier chiffré ne s'ouvre avec aucune des clés données";
}
