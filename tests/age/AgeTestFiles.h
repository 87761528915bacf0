#pragma once

#include "backupzip/age/AgeDecryptor.h"
#include "backupzip/age/AgeEncryptor.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <limits>

// Files of the age format made and read by the library in tests.
namespace AgeTestFiles {

// A whole number of chunks of plaintext, and of the payload.
constexpr qsizetype chunk = qsizetype(AgeStream::chunkSize);
constexpr qsizetype sealedChunk = qsizetype(AgeStream::sealedChunkSize);
constexpr qsizetype whole = std::numeric_limits<qsizetype>::max();

QByteArray randomBytes(qsizetype size);
// `plain` given to the encryptor in pieces of `piece` bytes, then finish().
QByteArray encrypted(AgeEncryptor& encryptor, const QByteArray& plain, qsizetype piece = whole);

// What a decryptor gave: its plaintext, and the text of its AgeError (empty when none).
struct Decrypted {
    QByteArray plain{};
    QString refusal{};
};
// `sealed` fed in pieces of `piece` bytes, then finish(), stopping at the first AgeError.
Decrypted decrypted(AgeDecryptor& decryptor, const QByteArray& sealed, qsizetype piece = whole);

// The text of the AgeError that `call` throws, "(none)" when it throws none.
QString refusalOf(const std::function<void()>& call);

// Where the payload starts: after the header's last line and the 16-byte nonce.
qsizetype payloadStart(const QByteArray& sealed);

} // namespace AgeTestFiles
