#pragma once

#include "firebird/EIBClientError.h"

#include <cstddef>

// A text or a block that does not fit the length the server's protocol gives
// it, refused before anything is sent rather than cut. A fact, not a
// sentence: facts() says which one, how long it is and the most its length
// field takes; the workflow words it. what() is a developer's text.
class LengthRefused : public EIBClientError {
public:
    enum class Item {
        // The user name or the password of an attachment to a database.
        LoginText,
        // Those of an attachment to the service manager.
        UserName,
        Password,
        // Texts of a request to the service manager, and the whole request.
        DatabasePath,
        BackupFile,
        Request,
        // What is attached to: the server with the service manager's name,
        // the server with the database's path.
        ServiceAddress,
        DatabaseAddress,
        // The items of one service query: those sent, those asked for.
        SentItems,
        AskedItems,
        // The reply buffer of one service query.
        ReplyBuffer,
        // A block of the service's input; an empty one too, which the service
        // would take for the end of the input.
        InputBlock,
    };

    struct Facts {
        Item item;
        std::size_t length;
        // The most its length field takes.
        std::size_t limit;
    };

    explicit LengthRefused(const Facts& facts);

    const Facts& facts() const noexcept { return facts_; }

private:
    Facts facts_;
};
