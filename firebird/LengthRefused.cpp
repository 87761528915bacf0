/*
 * Builds the developer's text for a refused length out of the item's name, the length and the
 * limit. The text goes to the base class, and the facts are kept beside it for a caller that words
 * its own message.
 */
#include "firebird/LengthRefused.h"

#include <string>

namespace {

const char* nameOf(LengthRefused::Item item) {
    using Item = LengthRefused::Item;
    switch (item) {
    case Item::LoginText:
        return "database login text";
    case Item::UserName:
        return "service user name";
    case Item::Password:
        return "service password";
    case Item::DatabasePath:
        return "database path";
    case Item::BackupFile:
        return "backup file";
    case Item::Request:
        return "service request";
    case Item::ServiceAddress:
        return "service address";
    case Item::DatabaseAddress:
        return "database address";
    case Item::SentItems:
        return "query send items";
    case Item::AskedItems:
        return "query receive items";
    case Item::ReplyBuffer:
        return "query reply buffer";
    case Item::InputBlock:
        return "service input block";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new item is left out.
    return "length";
}

std::string textOf(const LengthRefused::Facts& facts) {
    // A Password with length 300 and limit 255 gives "service password of 300 bytes refused, at
    // most 255".
    return std::string(nameOf(facts.item)) + " of " + std::to_string(facts.length) +
           " bytes refused, at most " + std::to_string(facts.limit);
}

} // namespace

LengthRefused::LengthRefused(const Facts& facts) : EIBClientError(textOf(facts)), facts_(facts) {}
