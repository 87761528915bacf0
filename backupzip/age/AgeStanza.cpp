/*
 * Writes a stanza as header text: an arrow line with type and arguments, then the wrapped base64
 * body.
 */
#include "backupzip/age/AgeStanza.h"

#include "backupzip/age/AgeHeader.h"
#include "backupzip/age/Base64.h"

#include <algorithm>

void AgeStanza::appendTo(std::string& header) const {
    header += "-> ";
    header += type;
    for (const std::string& arg : args) {
        header += ' ';
        header += arg;
    }
    header += '\n';
    const std::string text = Base64::encode(body);
    // Ends on a short line: 43 characters make one line, 64 a full one and an empty one.
    for (std::size_t at = 0;; at += AgeHeader::bodyColumns) {
        const std::size_t part = std::min(AgeHeader::bodyColumns, text.size() - at);
        header.append(text, at, part);
        header += '\n';
        if (part < AgeHeader::bodyColumns)
            break;
    }
}
