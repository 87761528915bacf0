/*
 * Seals and opens whole age files in memory for the tests, giving the library its input in pieces
 * of a chosen size and turning an AgeError into a text to compare, while other exceptions pass
 * through.
 */
#include "AgeTestFiles.h"

#include "backupzip/age/AgeError.h"

#include <sodium.h>

namespace AgeTestFiles {

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, '\0');
    randombytes_buf(bytes.data(), std::size_t(size));
    return bytes;
}

QByteArray encrypted(AgeEncryptor& encryptor, const QByteArray& plain, qsizetype piece) {
    // With `whole` the loop runs once, and for an empty plaintext not at all: finish() alone then
    // makes the file.
    std::vector<char> out;
    for (qsizetype at = 0; at < plain.size(); at += piece)
        encryptor.encrypt(plain.constData() + at, std::size_t(std::min(piece, plain.size() - at)),
                          out);
    encryptor.finish(out);
    return QByteArray(out.data(), qsizetype(out.size()));
}

Decrypted decrypted(AgeDecryptor& decryptor, const QByteArray& sealed, qsizetype piece) {
    std::vector<char> out;
    Decrypted result;
    try {
        for (qsizetype at = 0; at < sealed.size(); at += piece)
            decryptor.feed(sealed.constData() + at,
                           std::size_t(std::min(piece, sealed.size() - at)), out);
        decryptor.finish(out);
    } catch (const AgeError& error) {
        result.refusal = QString::fromUtf8(error.what());
    }
    // Taken after a refusal too, so that a test can check how much plaintext came out before it.
    result.plain = QByteArray(out.data(), qsizetype(out.size()));
    return result;
}

QString refusalOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const AgeError& error) {
        return QString::fromUtf8(error.what());
    }
    return "(none)";
}

qsizetype payloadStart(const QByteArray& sealed) {
    // The newline in the pattern keeps a "--- " inside a line from matching.
    const qsizetype mac = sealed.indexOf("\n--- ");
    return mac < 0 ? -1 : sealed.indexOf('\n', mac + 1) + 1 + qsizetype(AgeStream::nonceSize);
}

} // namespace AgeTestFiles
