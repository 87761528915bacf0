// Files that must not open: a byte changed anywhere, a file cut or lengthened, another's
// file, a wrong passphrase, headers that break the format. Each is refused with its own
// text, and no plaintext of a chunk whose tag was not checked is ever handed out.
#include "AgeTestFiles.h"

#include "backupzip/age/AgeError.h"
#include "backupzip/age/AgeHeader.h"
#include "backupzip/age/AgeIdentity.h"
#include "backupzip/age/X25519Stanza.h"

#include <QtTest>

#include <sodium.h>
#include <stdexcept>

using namespace AgeTestFiles;

namespace {

// The messages are the library's own, word for word: they tell which check refused the file, so a
// change of wording there has to be made here as well.
const QString noKeyOpens = "le fichier chiffré ne s'ouvre avec aucune des clés données";
const QString changed = "le fichier chiffré a été modifié ou abîmé";
// This one is for an end that is plainly missing. The next is for last bytes that fail their tag,
// where a cut and a change look the same.
const QString cut = "le fichier chiffré est coupé avant sa fin";
const QString cutOrChangedEnd = "le fichier chiffré est coupé ou modifié vers sa fin";
const QString notAge = "ce fichier n'est pas chiffré au format age";

QString badHeader(const QString& detail) {
    return "l'en-tête du fichier chiffré est illisible : " + detail;
}

// 32 zero bytes in base64, as a share, a body or a MAC.
const QByteArray zeros = QByteArray(43, 'A');

// `file` with the byte at `at` changed: in the header, to another base64 letter, so that
// the line keeps its form; in the payload, one bit.
QByteArray changedAt(QByteArray file, qsizetype at) {
    // payloadStart() lies after the nonce, so the bound is where the nonce begins: its bytes count
    // as payload and get one bit flipped. `file` is a copy, and the caller's file stays as it was.
    if (at < payloadStart(file) - qsizetype(AgeStream::nonceSize))
        file[at] = file[at] == 'A' ? 'B' : 'A';
    else
        file[at] = char(file[at] ^ 1);
    return file;
}

// Where line `line` of the header starts.
qsizetype lineStart(const QByteArray& file, int line) {
    qsizetype at = 0;
    for (int i = 0; i < line; ++i)
        at = file.indexOf('\n', at) + 1;
    return at;
}

// A file made by hand: this header, then a payload whose chunks are `chunks`, each sealed
// as the last one or not as given.
QByteArray handMade(const std::vector<AgeStanza>& stanzas, const AgeFileKey& fileKey,
                    const QList<std::pair<QByteArray, AgeStream::Chunk>>& chunks) {
    // The header gets a MAC that is right for `fileKey`, so a refusal comes from the stanzas or
    // chunks chosen by the test, not from the header's check.
    QByteArray file = QByteArray::fromStdString(AgeHeader::write(stanzas, fileKey));
    AgeStream::Nonce nonce;
    randombytes_buf(nonce.data(), nonce.size());
    file.append(reinterpret_cast<const char*>(nonce.data()), qsizetype(nonce.size()));
    AgeStream stream(fileKey, nonce);
    std::vector<char> out;
    // Whether a chunk is sealed as the last is up to the caller, which allows orders that do not
    // make a good file, such as an empty last chunk after a full one.
    for (const auto& [plain, which] : chunks)
        stream.seal(plain.constData(), std::size_t(plain.size()), which, out);
    return file + QByteArray(out.data(), qsizetype(out.size()));
}

AgeFileKey randomFileKey() {
    AgeFileKey fileKey;
    randombytes_buf(fileKey.data(), fileKey.size());
    return fileKey;
}

} // namespace

// initTestCase() runs before the other slots and their `_data` functions, which compute their
// offsets from `sealed`. The tests share that file and work on changed copies of it.
class TestAgeTampering : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void changedByte_data();
    void changedByte();
    void cutFile_data();
    void cutFile();
    void appendedByte_data();
    void appendedByte();
    void anotherRecipientsFile();
    void writersKey_data();
    void writersKey();
    void passphrases_data();
    void passphrases();
    void malformedHeaders_data();
    void malformedHeaders();
    void otherStanzasSkipped();
    void emptyLastChunkAfterOthers();
    void keepsAtMostAChunk();
    void tellsAgeFiles_data();
    void tellsAgeFiles();
    void misuse();

private:
    void expectRefusal(const QByteArray& file, const QString& message, qsizetype plainBefore);

    // Made once with the test object, so the same two keys serve all the tests.
    const AgeIdentity mine = AgeIdentity::generate();
    const AgeIdentity other = AgeIdentity::generate();
    // Three full chunks and a short one, to another recipient first, then to me.
    QByteArray plain;
    QByteArray sealed;
    // Offset in `sealed` of the first chunk, past the header and the nonce.
    qsizetype payload = 0;
    AgeFileKey keptKey; // the file key the encryptor of `sealed` kept
};

void TestAgeTampering::initTestCase() {
    // The 1000 bytes make the last chunk a short one, so that its refusals can be told from those
    // of the full chunks before it.
    plain = randomBytes(3 * chunk + 1000);
    // With the other key first, my decryptor must get past a stanza it cannot open. It also leaves
    // in the header a stanza that is not mine, which the tests change to reach the MAC.
    AgeEncryptor encryptor({other.recipient(), mine.recipient()});
    sealed = encrypted(encryptor, plain);
    keptKey = encryptor.fileKey();
    payload = payloadStart(sealed);
    // The layout the rows below count on.
    const QList<QByteArray> lines = sealed.left(payload).split('\n');
    // The offsets in the tables are fixed numbers within these lines. If the layout changed, they
    // would hit other bytes and fail in misleading ways, so it is checked first.
    QCOMPARE(lines[0], QByteArray("age-encryption.org/v1"));
    QVERIFY(lines[1].startsWith("-> X25519 ") && lines[3].startsWith("-> X25519 "));
    QVERIFY(lines[5].startsWith("--- "));
    // Each chunk grows by one tag: three full ones, then the 1000 bytes and their tag.
    QCOMPARE(sealed.size(), payload + 3 * sealedChunk + 1000 + qsizetype(AgeStream::tagSize));
}

// Fed whole, in pieces and byte by byte: the same refusal, and only the plaintext of the
// chunks before the first one that fails.
void TestAgeTampering::expectRefusal(const QByteArray& file, const QString& message,
                                     qsizetype plainBefore) {
    // A new decryptor for each size, since one that has refused keeps its refusal.
    for (const qsizetype piece : {whole, qsizetype(1000), qsizetype(1)}) {
        AgeDecryptor decryptor({mine});
        const Decrypted result = decrypted(decryptor, file, piece);
        QCOMPARE(result.refusal, message);
        // The size comes first, because QCOMPARE prints both numbers, where the QVERIFY below can
        // only say that the bytes differ.
        QCOMPARE(result.plain.size(), plainBefore);
        QVERIFY(result.plain == plain.left(plainBefore));
    }
}

void TestAgeTampering::changedByte_data() {
    QTest::addColumn<qsizetype>("at");
    QTest::addColumn<QString>("message");
    QTest::addColumn<qsizetype>("plainBefore");
    // Byte 3 is in "age-encryption.org/v1", so the file is no longer known as one of the format.
    QTest::newRow("version line") << qsizetype(3) << notAge << qsizetype(0);
    // My stanza no longer opens with my key.
    QTest::newRow("my stanza's type") << lineStart(sealed, 3) + 3 << noKeyOpens << qsizetype(0);
    // "-> X25519 " takes 10 characters, so 15 falls inside the share. The row above it hits the
    // "X" of the type, which makes a stanza of an unknown type, skipped like any such.
    QTest::newRow("my stanza's share") << lineStart(sealed, 3) + 15 << noKeyOpens << qsizetype(0);
    QTest::newRow("my stanza's body") << lineStart(sealed, 4) + 5 << noKeyOpens << qsizetype(0);
    // The file key is found, but the header's MAC does not match.
    QTest::newRow("another's stanza") << lineStart(sealed, 2) + 5 << changed << qsizetype(0);
    // Past the four characters of "--- ", inside the MAC itself.
    QTest::newRow("the MAC") << lineStart(sealed, 5) + 9 << changed << qsizetype(0);
    // The nonce is not under the header's MAC. The header passes, then the first chunk fails,
    // since the payload's key depends on the nonce.
    QTest::newRow("the payload nonce") << payload - 5 << changed << qsizetype(0);
    // A sealed chunk is its text, then its tag, so the offset `chunk` + 3 is in the tag.
    QTest::newRow("the first chunk's tag") << payload + chunk + 3 << changed << qsizetype(0);
    // The first chunk was checked and handed out before the second one failed, hence one chunk of
    // plaintext.
    QTest::newRow("a middle chunk") << payload + sealedChunk + 100 << changed << chunk;
    // The three full chunks are out by now. More data follows a middle chunk, so its failure can
    // only be a change; nothing follows this one, and the message leaves both causes open.
    QTest::newRow("the last chunk")
        << payload + 3 * sealedChunk + 10 << cutOrChangedEnd << 3 * chunk;
    QTest::newRow("the last byte") << sealed.size() - 1 << cutOrChangedEnd << 3 * chunk;
}

void TestAgeTampering::changedByte() {
    QFETCH(qsizetype, at);
    QFETCH(QString, message);
    QFETCH(qsizetype, plainBefore);
    expectRefusal(changedAt(sealed, at), message, plainBefore);
}

// The key the encryptor kept reads the file back without any identity, and
// still refuses a changed header or chunk: any stanza, mine or not, is under
// the MAC.
void TestAgeTampering::writersKey_data() {
    QTest::addColumn<qsizetype>("at"); // the byte changed, none when negative
    // How much of the file is kept, counted from its start.
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<QString>("message");
    QTest::addColumn<qsizetype>("plainBefore");
    const qsizetype all = sealed.size();
    QTest::newRow("unchanged") << qsizetype(-1) << all << QString() << plain.size();
    // The same change gives "no key opens" to a reader with an identity. Here no stanza has to be
    // opened, so the MAC is what catches it.
    QTest::newRow("my stanza") << lineStart(sealed, 4) + 5 << all << changed << qsizetype(0);
    QTest::newRow("another's stanza") << lineStart(sealed, 2) + 5 << all << changed << qsizetype(0);
    QTest::newRow("the MAC") << lineStart(sealed, 5) + 9 << all << changed << qsizetype(0);
    QTest::newRow("a middle chunk") << payload + sealedChunk + 100 << all << changed << chunk;
    // The third chunk opens, but as one that is not the last, and nothing comes after it: it is
    // held back, and two chunks are handed out.
    QTest::newRow("no last chunk")
        << qsizetype(-1) << payload + 3 * sealedChunk << cut << 2 * chunk;
}

void TestAgeTampering::writersKey() {
    QFETCH(qsizetype, at);
    QFETCH(qsizetype, size);
    QFETCH(QString, message);
    QFETCH(qsizetype, plainBefore);
    // The change is made on the whole file and the cut afterwards, so that `at` means the same
    // offset in each row.
    const QByteArray file = (at < 0 ? sealed : changedAt(sealed, at)).left(size);
    AgeDecryptor decryptor = AgeDecryptor::withFileKey(keptKey);
    const Decrypted result = decrypted(decryptor, file);
    QCOMPARE(result.refusal, message);
    QVERIFY(result.plain == plain.left(plainBefore));
    // A file that opened must give back the very key it was read with. sodium_memcmp() returns 0
    // when the bytes are equal.
    if (message.isEmpty())
        QVERIFY(sodium_memcmp(decryptor.fileKey().data(), keptKey.data(), keptKey.size()) == 0);
}

void TestAgeTampering::cutFile_data() {
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<QString>("message");
    QTest::addColumn<qsizetype>("plainBefore");
    QTest::newRow("empty") << qsizetype(0) << cut << qsizetype(0);
    // The ten bytes present are right, so this is a cut file and not a foreign one.
    QTest::newRow("in the version line") << qsizetype(10) << cut << qsizetype(0);
    QTest::newRow("in a stanza") << lineStart(sealed, 2) + 5 << cut << qsizetype(0);
    QTest::newRow("before the MAC") << lineStart(sealed, 5) << cut << qsizetype(0);
    // The 16 bytes taken off are the nonce: the header is whole, and its MAC can be checked.
    QTest::newRow("after the header") << payload - 16 << cut << qsizetype(0);
    QTest::newRow("in the nonce") << payload - 8 << cut << qsizetype(0);
    // Header and nonce without a chunk are not an empty file: even that one has a chunk, made of a
    // tag alone.
    QTest::newRow("after the nonce") << payload << cut << qsizetype(0);
    // A chunk sealed as not the last one ends the file: it is checked, not handed out.
    QTest::newRow("after the first chunk") << payload + sealedChunk << cut << qsizetype(0);
    QTest::newRow("no last chunk") << payload + 3 * sealedChunk << cut << 2 * chunk;
    // 100 bytes are more than a tag, so they are tried as a last chunk, and fail.
    QTest::newRow("in a middle chunk") << payload + sealedChunk + 100 << cutOrChangedEnd << chunk;
    // Without the last 5 bytes, what is taken for the tag is partly text, and the chunk does not
    // open.
    QTest::newRow("in the last chunk's tag") << sealed.size() - 5 << cutOrChangedEnd << 3 * chunk;
    // Ten bytes cannot hold a 16-byte tag, so the cut is certain. They still show that the third
    // chunk was not the end of the file, so it is handed out, unlike in the row "no last chunk".
    QTest::newRow("less than a tag left") << payload + 3 * sealedChunk + 10 << cut << 3 * chunk;
}

void TestAgeTampering::cutFile() {
    QFETCH(qsizetype, size);
    QFETCH(QString, message);
    QFETCH(qsizetype, plainBefore);
    expectRefusal(sealed.left(size), message, plainBefore);
}

// Two full chunks of plaintext give a last chunk of full size, so the extra byte falls after it,
// and the second chunk is withheld: one chunk comes out. After a shorter last chunk the byte is
// read as part of that chunk, whose tag then fails.
void TestAgeTampering::appendedByte_data() {
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<QString>("message");
    QTest::addColumn<qsizetype>("plainBefore");
    // A full last chunk is known as the last once it opens so.
    QTest::newRow("after a full last chunk")
        << 2 * chunk << "le fichier chiffré a des données après sa fin" << chunk;
    QTest::newRow("after a short last chunk") << 3 * chunk + 1000 << cutOrChangedEnd << 3 * chunk;
    // An empty file's only chunk is a 16-byte tag: with one more byte, the 17 are read as a chunk
    // and fail.
    QTest::newRow("after an empty file") << qsizetype(0) << cutOrChangedEnd << qsizetype(0);
}

void TestAgeTampering::appendedByte() {
    QFETCH(qsizetype, size);
    QFETCH(QString, message);
    QFETCH(qsizetype, plainBefore);
    AgeEncryptor encryptor({mine.recipient()});
    const QByteArray file = encrypted(encryptor, plain.left(size));
    expectRefusal(file + 'x', message, plainBefore);
    // The same file as it was opens.
    AgeDecryptor decryptor({mine});
    // Shows that the added byte alone caused the refusal above.
    QVERIFY(decrypted(decryptor, file).plain == plain.left(size));
}

void TestAgeTampering::anotherRecipientsFile() {
    AgeEncryptor encryptor({other.recipient()});
    const QByteArray file = encrypted(encryptor, plain);
    expectRefusal(file, noKeyOpens, 0);
    // Several keys, none of them the one: the same.
    AgeDecryptor decryptor({AgeIdentity::generate(), mine});
    // My key comes second, so each identity has to be tried before the refusal.
    QCOMPARE(decrypted(decryptor, file).refusal, noKeyOpens);
}

void TestAgeTampering::passphrases_data() {
    QTest::addColumn<int>("logN");
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<int>("maxLogN");
    QTest::addColumn<QString>("message");
    // The work factor is a power of two: 4 stands for 2^4 = 16, which keeps the test fast. The
    // limit of 22 is far above it.
    QTest::newRow("the passphrase") << 4 << QByteArray("mot de passe é") << 22 << QString();
    // One accent is missing: the passphrase is compared by its bytes, with no folding of similar
    // letters.
    QTest::newRow("a wrong passphrase")
        << 4 << QByteArray("mot de passe e") << 22 << "phrase secrète incorrecte";
    // The limit is included: 10 is allowed where the highest is 10, and 11 in the next row is not,
    // even with the right passphrase.
    QTest::newRow("at the highest work factor allowed")
        << 10 << QByteArray("mot de passe é") << 10 << QString();
    QTest::newRow("above the highest work factor allowed")
        << 11 << QByteArray("mot de passe é") << 10
        << "le fichier chiffré demande un travail de 2^11 pour sa phrase secrète, plus que les "
           "2^10 permis";
}

void TestAgeTampering::passphrases() {
    QFETCH(int, logN);
    QFETCH(QByteArray, given);
    QFETCH(int, maxLogN);
    QFETCH(QString, message);
    AgeEncryptor encryptor = AgeEncryptor::withPassphrase("mot de passe é", logN);
    // One byte more than a chunk makes a file of two chunks, and pieces of 999 bytes do not line
    // up with them.
    const QByteArray file = encrypted(encryptor, plain.left(chunk + 1), 999);
    QVERIFY(file.contains("\n-> scrypt "));
    AgeDecryptor decryptor = AgeDecryptor::withPassphrase(given.toStdString(), maxLogN);
    const Decrypted result = decrypted(decryptor, file);
    QCOMPARE(result.refusal, message);
    // A refused passphrase gives no plaintext at all, not even a first chunk.
    QVERIFY(result.plain == (message.isEmpty() ? plain.left(chunk + 1) : QByteArray()));
    QCOMPARE(decryptor.opened(), message.isEmpty());

    // A key does not open a passphrase's file, nor a passphrase a key's.
    AgeDecryptor byKey({mine});
    QCOMPARE(decrypted(byKey, file).refusal,
             QString("le fichier chiffré s'ouvre avec une phrase secrète, pas avec une clé"));
    // `sealed` has X25519 stanzas only, so there is nothing a passphrase could open. The message
    // says which kind of key is needed instead of calling the passphrase wrong.
    AgeDecryptor byPassphrase = AgeDecryptor::withPassphrase("mot de passe é");
    QCOMPARE(decrypted(byPassphrase, sealed).refusal,
             QString("le fichier chiffré s'ouvre avec une clé age, pas avec une phrase secrète"));
}

// Headers that break age's rules, each refused as it is read; the stanzas' own rules once
// the header is whole.
void TestAgeTampering::malformedHeaders_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("byPassphrase");
    QTest::addColumn<QString>("message");
    // The pieces that the rows put together. `zeros` is 43 characters, 258 bits: 32 bytes and 2
    // spare bits, so well formed as a share, a body or a MAC. The MAC is not the right one, but
    // these headers are refused for another reason first.
    const QByteArray version = "age-encryption.org/v1\n";
    const QByteArray stanza = "-> X25519 " + zeros + "\n" + zeros + "\n";
    const QByteArray macLine = "--- " + zeros + "\n";
    // The line must end right after "v1", so the CR is already a difference.
    QTest::newRow("CR LF line ends") << "age-encryption.org/v1\r\n" + stanza << false << notAge;
    QTest::newRow("another version") << "age-encryption.org/v2\n" + stanza << false << notAge;
    // Refused at its first byte that differs, not for its long line, however it comes.
    QTest::newRow("a long first line")
        << "age-encryption/" + QByteArray(5000, 'x') << false << notAge;
    QTest::newRow("armored") << QByteArray("-----BEGIN AGE ENCRYPTED FILE-----\n") << false
                             << notAge;
    QTest::newRow("no stanza") << version + macLine << false << badHeader("aucun destinataire");
    const QString malformedStanza = badHeader("ligne de destinataire mal écrite");
    // The space promises a type, and the line ends there.
    QTest::newRow("stanza without type") << version + "-> \n" << false << malformedStanza;
    // Between two spaces lies an empty argument, which the format does not have. A space at the
    // end of the line, in the next row, leaves one too.
    QTest::newRow("two spaces") << version + "-> X25519  " + zeros + "\n"
                                << false << malformedStanza;
    QTest::newRow("a space at the end") << version + "-> X25519 " + zeros + " \n"
                                        << false << malformedStanza;
    QTest::newRow("control character") << version + "-> X25519\t" + zeros + "\n"
                                       << false << malformedStanza;
    QTest::newRow("neither stanza nor MAC")
        << version + stanza + "- \n"
        << false << badHeader("ligne qui n'est ni un destinataire ni la fin de l'en-tête");
    QTest::newRow("body line of 65 columns")
        << version + "-> X25519 " + zeros + "\n" + QByteArray(65, 'A') + "\n"
        << false << badHeader("ligne de destinataire de plus de 64 colonnes");
    const QString notBase64 = badHeader("destinataire qui n'est pas en base64");
    // A stanza's body must follow its first line even when empty, so the MAC line is read as a
    // body, and "-" is not base64.
    QTest::newRow("no body") << version + "-> X25519 " + zeros + "\n" + macLine << false
                             << notBase64;
    // A line of 64 columns says that more follows; the body ends at a shorter line, which may be
    // empty. Without one, the MAC line is again taken for the body.
    QTest::newRow("body without its short last line")
        << version + "-> X25519 " + zeros + "\n" + QByteArray(64, 'A') + "\n" + macLine << false
        << notBase64;
    QTest::newRow("body with padding") << version + "-> X25519 " + zeros + "\nAA==\n"
                                       << false << notBase64;
    // "QR" has only letters of the alphabet but leaves spare bits set, hence a message other than
    // the one for characters that are not base64.
    QTest::newRow("body not canonical") << version + "-> X25519 " + zeros + "\nQR\n"
                                        << false << badHeader("destinataire en base64 incorrect");
    // The line has no end: it must be refused once it is too long, without waiting for a newline
    // that may not come.
    QTest::newRow("line too long")
        << version + "-> " + QByteArray(5000, 'a') << false << badHeader("ligne trop longue");
    // Each stanza added is well formed and its lines are short, so only the total size can refuse
    // this header.
    QByteArray many = version;
    while (many.size() <= qsizetype(AgeHeaderReader::maxHeaderSize))
        many += "-> grease\n" + zeros + "\n";
    QTest::newRow("header too long") << many << false << badHeader("en-tête trop long");
    const QString badMac = badHeader("code d'authentification mal écrit");
    // "AAAA" is good base64, but for 3 bytes instead of 32.
    QTest::newRow("MAC too short") << version + stanza + "--- AAAA\n" << false << badMac;
    QTest::newRow("MAC without space") << version + stanza + "---" + zeros + "\n"
                                       << false << badMac;
    // The line obeys the general form of a stanza, so the refusal comes from the X25519 rules,
    // once the whole header is read.
    QTest::newRow("X25519 with two arguments")
        << version + "-> X25519 " + zeros + " " + zeros + "\n" + zeros + "\n" + macLine << false
        << badHeader("destinataire X25519 mal écrit");
    QTest::newRow("X25519 body too short") << version + "-> X25519 " + zeros + "\nAAAA\n" + macLine
                                           << false << badHeader("destinataire X25519 mal écrit");
    // The zero point gives an all-zero shared secret, whatever the key.
    QTest::newRow("X25519 share of low order")
        << version + stanza + macLine << false
        << badHeader("destinataire X25519 à la clé éphémère invalide");
    // 22 characters are 132 bits: a 16-byte salt and 4 spare bits. "10" is the work factor.
    const QByteArray scrypt = "-> scrypt " + QByteArray(22, 'A') + " 10\n" + zeros + "\n";
    const QString notAlone = badHeader("un destinataire par phrase secrète doit y être seul");
    // Refused for a reader with a key as well, though the X25519 stanza beside it is of its own
    // kind.
    QTest::newRow("scrypt beside X25519")
        << version + scrypt + stanza + macLine << false << notAlone;
    QTest::newRow("two scrypt stanzas") << version + scrypt + scrypt + macLine << true << notAlone;
    const QString badScrypt = badHeader("destinataire scrypt mal écrit");
    // A leading zero would give the same factor a second spelling.
    QTest::newRow("scrypt work factor with a leading zero")
        << version + "-> scrypt " + QByteArray(22, 'A') + " 010\n" + zeros + "\n" + macLine << true
        << badScrypt;
    QTest::newRow("scrypt work factor zero")
        << version + "-> scrypt " + QByteArray(22, 'A') + " 0\n" + zeros + "\n" + macLine << true
        << badScrypt;
    QTest::newRow("scrypt salt too short")
        << version + "-> scrypt " + QByteArray(21, 'A') + "A 10\n" + zeros.left(42) + "\n" + macLine
        << true << badScrypt;
}

void TestAgeTampering::malformedHeaders() {
    QFETCH(QByteArray, header);
    QFETCH(bool, byPassphrase);
    QFETCH(QString, message);
    for (const qsizetype piece : {whole, qsizetype(1)}) {
        // The passphrase's value does not matter: the header is refused before it could count.
        AgeDecryptor decryptor =
            byPassphrase ? AgeDecryptor::withPassphrase("mot de passe") : AgeDecryptor({mine});
        // Refused while the header is read: the rest of a file is never needed.
        std::vector<char> out;
        // finish() is not called, so the refusal has to come from feed() itself.
        QCOMPARE(refusalOf([&] {
                     for (qsizetype at = 0; at < header.size(); at += piece)
                         decryptor.feed(header.constData() + at,
                                        std::size_t(std::min(piece, header.size() - at)), out);
                 }),
                 message);
        QVERIFY(out.empty());
        QVERIFY(!decryptor.opened());
    }
}

// Stanzas of types it does not know (a plugin's, or age's grease) are skipped, their bodies
// read over several lines, one ending in an empty line.
void TestAgeTampering::otherStanzasSkipped() {
    const AgeFileKey fileKey = randomFileKey();
    // 100 bytes make 134 characters: two lines of 64 and one of 6. 48 bytes make exactly 64, a
    // full line, so the body needs an empty line to end it.
    const std::vector<AgeStanza> stanzas = {
        {.type = "example.org/plugin",
         .args = {"a", "b=c"},
         .body = std::vector<unsigned char>(100, 7)},
        {.type = "x-grease", .args = {}, .body = std::vector<unsigned char>(48, 9)},
        X25519Stanza::wrap(fileKey, mine.recipient())};
    const QByteArray file = handMade(stanzas, fileKey, {{plain.left(10), AgeStream::Chunk::Last}});
    // Makes sure that the writer did put that empty line before the next stanza, without which the
    // case would not be tested.
    QVERIFY(file.contains("\n" + QByteArray(48, 9).toBase64() + "\n\n-> X25519 "));
    AgeDecryptor decryptor({mine});
    // Pieces of 7 bytes cut the lines at arbitrary places, so the reader must keep an unfinished
    // line between calls.
    const Decrypted result = decrypted(decryptor, file, 7);
    QCOMPARE(result.refusal, QString());
    QVERIFY(result.plain == plain.left(10));
}

// Only an empty file ends in an empty chunk, though such a chunk opens.
void TestAgeTampering::emptyLastChunkAfterOthers() {
    const AgeFileKey fileKey = randomFileKey();
    // Tags and MAC are all right here. The refusal comes from the order of the chunks alone, after
    // the first one was handed out.
    const QByteArray file = handMade(
        {X25519Stanza::wrap(fileKey, mine.recipient())}, fileKey,
        {{plain.left(chunk), AgeStream::Chunk::NotLast}, {QByteArray(), AgeStream::Chunk::Last}});
    expectRefusal(file, "le fichier chiffré est mal formé : son dernier bloc est vide", chunk);
}

// Each call hands out all but at most one chunk of what came in, both ways, and never the
// plaintext of a chunk not wholly read.
void TestAgeTampering::keepsAtMostAChunk() {
    const QByteArray data = plain.left(3 * chunk + 1000);
    const qsizetype piece = 1000;
    AgeEncryptor encryptor({mine.recipient()});
    std::vector<char> out;
    QByteArray file;
    for (qsizetype at = 0; at < data.size(); at += piece) {
        encryptor.encrypt(data.constData() + at, std::size_t(std::min(piece, data.size() - at)),
                          out);
        file.append(out.data(), qsizetype(out.size()));
        // `out` is emptied after each call, so that `file` counts exactly what was handed over so
        // far.
        out.clear();
        const qsizetype given = std::min(at + piece, data.size());
        // A chunk just filled may still be the last, so it can be sealed only when one more byte
        // comes: the "- 1" allows for that. With chunks of 65536 bytes, 65536 given promise none
        // and 65537 promise one.
        const qsizetype sealedChunks = (given - 1) / chunk;
        // The header is in `file` too, which makes this a lower bound only.
        QVERIFY(file.size() >= sealedChunks * sealedChunk);
    }
    encryptor.finish(out);
    file.append(out.data(), qsizetype(out.size()));
    out.clear();

    const qsizetype start = payloadStart(file);
    AgeDecryptor decryptor({mine});
    QByteArray back;
    for (qsizetype at = 0; at < file.size(); at += piece) {
        decryptor.feed(file.constData() + at, std::size_t(std::min(piece, file.size() - at)), out);
        back.append(out.data(), qsizetype(out.size()));
        out.clear();
        // Counts the sealed chunks received in full. While the header is still coming in, the
        // difference is negative and is taken as 0.
        const qsizetype wholeChunks =
            std::max<qsizetype>(0, std::min(at + piece, file.size()) - start) / sealedChunk;
        // The newest whole chunk may be held back until it is known not to be the last. With two
        // whole chunks in, between one and two must be out. With none, the bound is negative and
        // always holds.
        QVERIFY(back.size() >= (wholeChunks - 1) * chunk);
        // More than this would be plaintext of a chunk whose tag has not come in yet.
        QVERIFY(back.size() <= wholeChunks * chunk);
    }
    // The short last chunk is known to be the last only here, so its 1000 bytes come out of this
    // call.
    decryptor.finish(out);
    back.append(out.data(), qsizetype(out.size()));
    QVERIFY(back == data);
}

void TestAgeTampering::tellsAgeFiles_data() {
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<bool>("age");
    // 100 bytes go past the version line into the first stanza: what follows the line does not
    // matter.
    QTest::newRow("an age file") << sealed.left(100) << true;
    QTest::newRow("its first line only") << QByteArray("age-encryption.org/v1\n") << true;
    // Without its newline the line could still go on as another version, so the answer is no.
    QTest::newRow("without the line's end") << QByteArray("age-encryption.org/v1") << false;
    QTest::newRow("another version") << QByteArray("age-encryption.org/v2\n") << false;
    QTest::newRow("CR LF") << QByteArray("age-encryption.org/v1\r\n") << false;
    QTest::newRow("zstd") << QByteArray("\x28\xb5\x2f\xfd\x04\x58") << false;
    // An empty start is answered with false, not with an error.
    QTest::newRow("nothing") << QByteArray() << false;
}

void TestAgeTampering::tellsAgeFiles() {
    QFETCH(QByteArray, start);
    QFETCH(bool, age);
    QCOMPARE(AgeDecryptor::startsAsAge({start.constData(), std::size_t(start.size())}), age);
}

void TestAgeTampering::misuse() {
    AgeEncryptor encryptor({mine.recipient()});
    std::vector<char> out;
    // Nothing was encrypted before it, so `out` now holds a valid file with an empty plaintext.
    encryptor.finish(out);
    // A call out of order is the caller's mistake, so it throws std::logic_error and not the
    // AgeError kept for files and keys.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, encryptor.encrypt("x", 1, out));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, encryptor.finish(out));

    AgeDecryptor decryptor({mine});
    decryptor.feed(out.data(), out.size(), out);
    decryptor.finish(out);
    QVERIFY_THROWS_EXCEPTION(std::logic_error, decryptor.feed("x", 1, out));

    // After a refusal, the same refusal.
    AgeDecryptor refused({mine});
    QCOMPARE(refusalOf([&] { refused.feed("\x28\xb5", 2, out); }), notAge);
    // "age" would be a good start in a new decryptor, but this one has already refused.
    QCOMPARE(refusalOf([&] { refused.feed("age", 3, out); }), notAge);
    // finish() repeats the refusal too, instead of calling the file cut.
    QCOMPARE(refusalOf([&] { refused.finish(out); }), notAge);

    // No recipient would make a file that nobody can open, so the constructor refuses it before
    // anything is written.
    QCOMPARE(refusalOf([] { AgeEncryptor({}); }),
             QString("aucune clé publique age à qui chiffrer"));
    QCOMPARE(refusalOf([] { AgeDecryptor({}); }), QString("aucune clé age pour déchiffrer"));
    // An empty passphrase is refused when the object is made, for writing and for reading alike.
    QCOMPARE(refusalOf([] { AgeEncryptor::withPassphrase(""); }), QString("phrase secrète vide"));
    QCOMPARE(refusalOf([] { AgeDecryptor::withPassphrase(""); }), QString("phrase secrète vide"));
    // 31 is the first value past the upper bound that the message gives.
    QCOMPARE(refusalOf([] { AgeEncryptor::withPassphrase("x", 31); }),
             QString("facteur de travail de la phrase secrète hors des bornes (1 à 30)"));
}

QTEST_GUILESS_MAIN(TestAgeTampering)
#include "tst_agetampering.moc"
