// The encodings and derivations under the age format: HKDF (RFC 5869), Bech32 (BIP 173),
// unpadded base64, the keys' texts and the key files.
#include "AgeTestFiles.h"

#include "backupzip/age/AgeError.h"
#include "backupzip/age/AgeIdentity.h"
#include "backupzip/age/AgeKeyFile.h"
#include "backupzip/age/AgeRecipient.h"
#include "backupzip/age/Base64.h"
#include "backupzip/age/Bech32.h"
#include "backupzip/age/Hkdf.h"

#include <QtTest>

namespace {

// A view, not a copy: `bytes` must outlive the span, so give it a named array rather than a
// temporary that the span would survive.
std::span<const unsigned char> bytesOf(const QByteArray& bytes) {
    return {reinterpret_cast<const unsigned char*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

QByteArray fromBytes(std::span<const unsigned char> bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// What a key refusal's row parses its text as.
enum class Parsed { Recipient, Identity, RecipientsFile, IdentityFile };

} // namespace

// Lets Parsed be a column of a data table, which stores its values by meta-type. The macro has to
// stand outside any namespace, hence its place after the closing brace.
Q_DECLARE_METATYPE(Parsed)

using AgeTestFiles::refusalOf;

// Qt Test runs each slot whose name has a `_data` twin once per row of that twin's table, and the
// others once. A new slot must be declared under `private slots` to be run at all.
class TestAgeEncodings : public QObject {
    Q_OBJECT
private slots:
    void hkdfKnownAnswers_data();
    void hkdfKnownAnswers();
    void bech32Valid_data();
    void bech32Valid();
    void bech32Invalid_data();
    void bech32Invalid();
    void base64Canonical_data();
    void base64Canonical();
    void keyTextsRoundTrip();
    void keyRefusals_data();
    void keyRefusals();
    void keyFiles();
};

// RFC 5869, appendix A: test case 1, and test case 3 (empty salt and info, as age's header
// key has an empty salt).
void TestAgeEncodings::hkdfKnownAnswers_data() {
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<QByteArray>("prk");
    QTest::addColumn<QByteArray>("okm");
    // The output is 42 bytes, longer than one 32-byte SHA-256 block: expand() has to chain a
    // second block and cut it to 10 bytes, which a 32-byte output would not exercise.
    QTest::newRow("case 1")
        << QByteArray::fromHex("000102030405060708090a0b0c")
        << QByteArray::fromHex("f0f1f2f3f4f5f6f7f8f9")
        << QByteArray::fromHex("077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5")
        << QByteArray::fromHex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf"
                               "34007208d5b887185865");
    QTest::newRow("case 3, empty salt and info")
        << QByteArray() << QByteArray()
        << QByteArray::fromHex("19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04")
        << QByteArray::fromHex("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d"
                               "9d201395faa4b61a96c8");
}

void TestAgeEncodings::hkdfKnownAnswers() {
    QFETCH(QByteArray, salt);
    QFETCH(QByteArray, info);
    QFETCH(QByteArray, prk);
    QFETCH(QByteArray, okm);
    // Both cases have the same input key, 22 bytes of 0x0b, so it is no column of the table.
    const QByteArray ikm(22, '\x0b');

    // The two halves are checked one after the other: a wrong extract() shows at the intermediate
    // key, before expand() can blur the cause.
    const Hkdf::Key key = Hkdf::extract(bytesOf(salt), bytesOf(ikm));
    QCOMPARE(fromBytes(key.bytes()).toHex(), prk.toHex());
    // The size of the buffer tells expand() how many bytes to write, so it is set from the
    // expected output.
    QByteArray output(okm.size(), '\0');
    Hkdf::expand(key, info.toStdString(),
                 {reinterpret_cast<unsigned char*>(output.data()), std::size_t(output.size())});
    QCOMPARE(output.toHex(), okm.toHex());
    // derive() is the first 32 bytes of the same.
    QCOMPARE(
        fromBytes(Hkdf::derive(bytesOf(salt), bytesOf(ikm), info.toStdString()).bytes()).toHex(),
        okm.left(32).toHex());
}

// BIP 173's valid strings: decoded and written again, each gives its lowercase self.
void TestAgeEncodings::bech32Valid_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("hrp");
    QTest::addColumn<int>("dataSize");
    // Uppercase input is taken, but the prefix comes out in lowercase and so does the text written
    // again. With no data, the six characters after the separator are the checksum alone.
    QTest::newRow("uppercase") << QByteArray("A12UEL5L") << QByteArray("a") << 0;
    QTest::newRow("lowercase") << QByteArray("a12uel5l") << QByteArray("a") << 0;
    // The prefix has 83 characters, the most that fit: with the separator and six checksum
    // characters the text reaches BIP 173's limit of 90. It holds a "1" itself, so the separator
    // must be found as the last "1", not the first.
    QTest::newRow("long hrp")
        << QByteArray("an83characterlonghumanreadablepartthatcontainsthenumber1andtheexcludedcharac"
                      "tersbio1tt5tgs")
        << QByteArray("an83characterlonghumanreadablepartthatcontainsthenumber1andtheexcludedcharac"
                      "tersbio")
        << 0;
    // 32 data characters of 5 bits make 160 bits, exactly 20 bytes: no padding is left over.
    QTest::newRow("every character") << QByteArray("abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw")
                                     << QByteArray("abcdef") << 20;
    // The prefix is itself "1", followed by the separator. 82 groups of 5 bits make 410 bits: 51
    // whole bytes and 2 padding bits, which are zero and so accepted.
    QTest::newRow("hrp 1, 82 zero groups")
        << QByteArray("11" + QByteArray(82, 'q') + "c8247j") << QByteArray("1") << 51;
    // 48 characters stand between the separator and the checksum: 240 bits, or 30 bytes.
    QTest::newRow("words") << QByteArray(
                                  "split1checkupstagehandshakeupstreamerranterredcaperred2y9e3w")
                           << QByteArray("split") << 30;
}

void TestAgeEncodings::bech32Valid() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, hrp);
    QFETCH(int, dataSize);
    const Bech32::Decoded decoded = Bech32::decode(text.toStdString());
    QCOMPARE(QByteArray::fromStdString(decoded.hrp), hrp);
    QCOMPARE(int(decoded.data.size()), dataSize);
    // Encoding what was decoded also proves the data bytes, of which the line above checks the
    // count only.
    QCOMPARE(QByteArray::fromStdString(Bech32::encode(decoded.hrp, decoded.data)), text.toLower());
}

void TestAgeEncodings::bech32Invalid_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    // The messages are compared whole, so that a text refused for the wrong reason fails the test
    // too.
    const QString form = "clé age illisible : forme inattendue";
    const QString character = "clé age illisible : caractère interdit";
    const QString checksum = "clé age illisible : somme de contrôle fausse (clé mal recopiée ?)";
    // From BIP 173's invalid strings.
    QTest::newRow("hrp character out of range") << QByteArray("\x20"
                                                              "1nwldj5")
                                                << character;
    QTest::newRow("no separator") << QByteArray("pzry9x0s0muk") << form;
    // The separator is there, but at the very start, with nothing before it.
    QTest::newRow("empty hrp") << QByteArray("1pzry9x0s0muk") << form;
    // "b" is one of the four characters left out of Bech32's alphabet, with "1", "i" and "o".
    QTest::newRow("invalid data character") << QByteArray("x1b4n0q5v") << character;
    // Five characters follow the separator, one less than a checksum needs.
    QTest::newRow("checksum too short") << QByteArray("li1dgmt3") << form;
    // This checksum was computed over "A" instead of "a". The decoder must compute it over the
    // lowercase prefix, and so refuse it.
    QTest::newRow("checksum of the uppercase hrp") << QByteArray("A1G7SGD8") << checksum;
    // Others.
    QTest::newRow("mixed case") << QByteArray("a12UEL5L")
                                << "clé age illisible : majuscules et minuscules mêlées";
    // Only the last character differs from the valid "a12uel5l", and it is still in the alphabet:
    // nothing but the checksum can tell.
    QTest::newRow("one character changed") << QByteArray("a12uel5m") << checksum;
    QTest::newRow("non-ASCII") << QByteArray("a1\xc3\xa9uel5l") << character;
    const QString padding = "clé age illisible : remplissage incorrect";
    // One data character, "q", stands before the six of the checksum. Its 5 bits make no byte and
    // are one more than the 4 bits that padding may have. The checksum is right, so the padding
    // rule itself is tested.
    QTest::newRow("padding of 5 bits") << QByteArray("a1q3g6mn3") << padding;
    // "qp" gives the groups 00000 and 00001: one zero byte, then the two padding bits 01, which
    // must be zero.
    QTest::newRow("padding bits set") << QByteArray("a1qpamnt9j") << padding;
}

void TestAgeEncodings::bech32Invalid() {
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    QCOMPARE(refusalOf([&] { Bech32::decode(text.toStdString()); }), message);
}

void TestAgeEncodings::base64Canonical_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray() << true << QByteArray();
    // "Q" is 010000, so "QQ" holds the byte 01000001, "A", and four spare bits that are zero.
    QTest::newRow("one byte") << QByteArray("QQ") << true << QByteArray("A");
    QTest::newRow("two bytes") << QByteArray("QUI") << true << QByteArray("AB");
    QTest::newRow("three bytes") << QByteArray("QUJD") << true << QByteArray("ABC");
    // Qt's own decoder gives the expected 48 bytes, an answer independent of the code under test.
    QTest::newRow("every character")
        << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/") << true
        << QByteArray::fromBase64(
               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    // "R" is 010001: the byte is still "A", but the spare bits are 0001. Taking it would give one
    // value two spellings, and the round trip below would not return the text given.
    QTest::newRow("trailing bits set, one byte") << QByteArray("QR") << false << QByteArray();
    // "J" is 001001, so two spare bits are left as 01, where "QUI" leaves them 00.
    QTest::newRow("trailing bits set, two bytes") << QByteArray("QUJ") << false << QByteArray();
    QTest::newRow("padding") << QByteArray("QQ==") << false << QByteArray();
    // One character carries 6 bits, too few for a byte. The five characters of the next row end in
    // the same way, after a full group of four.
    QTest::newRow("one character") << QByteArray("Q") << false << QByteArray();
    QTest::newRow("five characters") << QByteArray("QUJDR") << false << QByteArray();
    QTest::newRow("newline") << QByteArray("QUJD\n") << false << QByteArray();
    QTest::newRow("space") << QByteArray("QU JD") << false << QByteArray();
    // "-" and "_" stand for "+" and "/" in the URL-safe alphabet, which is not accepted in their
    // place.
    QTest::newRow("URL alphabet") << QByteArray("-_-_") << false << QByteArray();
}

void TestAgeEncodings::base64Canonical() {
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(QByteArray, bytes);
    const auto decoded = Base64::decode(text.toStdString());
    QCOMPARE(decoded.has_value(), valid);
    // A refused text has no bytes to compare; its `bytes` column is only a filler.
    if (!valid)
        return;
    QCOMPARE(fromBytes(*decoded), bytes);
    QCOMPARE(QByteArray::fromStdString(Base64::encode(*decoded)), text);
}

void TestAgeEncodings::keyTextsRoundTrip() {
    const AgeIdentity identity = AgeIdentity::generate();
    const QByteArray secret = QByteArray::fromStdString(identity.text());
    QVERIFY(secret.startsWith("AGE-SECRET-KEY-1"));
    // 32 bytes are 256 bits, so 52 characters of 5 bits. With the 15 of "AGE-SECRET-KEY-", the
    // separator and 6 of checksum, that makes 74.
    QCOMPARE(secret.size(), 74);
    // Bech32::encode() writes lowercase, as the tests above show, so the capitals have to be put
    // in by text().
    QCOMPARE(secret, secret.toUpper());
    const QByteArray recipient = QByteArray::fromStdString(identity.recipient().text());
    QVERIFY(recipient.startsWith("age1"));
    // The same 52 and 6 characters after "age" and the separator: 3 + 1 + 52 + 6 = 62.
    QCOMPARE(recipient.size(), 62);

    const AgeIdentity parsed = AgeIdentity::parse(secret.toStdString());
    QCOMPARE(QByteArray::fromStdString(parsed.text()), secret);
    QVERIFY(parsed.recipient() == identity.recipient());
    // Bech32 takes either case whole.
    QVERIFY(AgeIdentity::parse(secret.toLower().toStdString()).recipient() == identity.recipient());
    QVERIFY(AgeRecipient::parse(recipient.toStdString()) == identity.recipient());
    QVERIFY(AgeRecipient::parse(recipient.toUpper().toStdString()) == identity.recipient());
    // Two new keys must differ: without this line an equality that answers true to everything
    // would pass the checks above.
    QVERIFY(!(AgeIdentity::generate().recipient() == identity.recipient()));
}

// Keys alone and in key files: a file's refusal names the line.
void TestAgeEncodings::keyRefusals_data() {
    QTest::addColumn<Parsed>("parsed");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    const AgeIdentity identity = AgeIdentity::generate();
    const QByteArray secret = QByteArray::fromStdString(identity.text());
    const QByteArray recipient = QByteArray::fromStdString(identity.recipient().text());
    // The character changed lies past the prefix, and both "q" and "p" belong to the alphabet, so
    // the text keeps its form and only the checksum is wrong. The choice between the two makes
    // sure that something does change.
    QByteArray typo = recipient;
    typo[10] = typo[10] == 'q' ? 'p' : 'q';
    QByteArray secretTypo = secret;
    secretTypo[30] = secretTypo[30] == 'Q' ? 'P' : 'Q';
    const QString checksum = "somme de contrôle fausse (clé mal recopiée ?)";
    const QString publicStart = "une clé publique commence par « age1 »";
    const QString secretStart = "une clé secrète commence par « AGE-SECRET-KEY-1 »";
    const QString key = "clé age illisible : ";
    QTest::newRow("a secret key as a recipient")
        << Parsed::Recipient << secret << key + publicStart;
    QTest::newRow("a public key as an identity")
        << Parsed::Identity << recipient << key + secretStart;
    QTest::newRow("a typing error") << Parsed::Recipient << typo << key + checksum;
    QTest::newRow("a space before")
        << Parsed::Recipient << " " + recipient << key + "caractère interdit";
    // Prefix and checksum are right, as the encoder itself writes them over 31 bytes: only the
    // check of the length is left to refuse it.
    QTest::newRow("a key one byte short")
        << Parsed::Recipient
        << QByteArray::fromStdString(Bech32::encode("age", std::vector<unsigned char>(31)))
        << key + "clé publique de longueur fausse";
    // This text also lacks the "age1" start and mixes its cases. The forbidden character, its
    // space, is what must be reported.
    QTest::newRow("an ssh key")
        << Parsed::Recipient
        << QByteArray(
               "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl")
        << key + "caractère interdit";
    // The comment and the empty line are skipped but counted: the key is the third line of the
    // file, not the first.
    QTest::newRow("a secret key with a typing error, line 3")
        << Parsed::IdentityFile << "# key\n\n" + secretTypo + "\n"
        << "clé age illisible à la ligne 3 : " + checksum;
    // Spaces before a key are not trimmed, and one bad line refuses the file even though its first
    // key is good.
    QTest::newRow("an indented key, line 2")
        << Parsed::RecipientsFile << recipient + "\n  " + recipient
        << "clé age illisible à la ligne 2 : caractère interdit";
    QTest::newRow("a public key in an identity file")
        << Parsed::IdentityFile << recipient + "\n"
        << "clé age illisible à la ligne 1 : " + secretStart;
    QTest::newRow("a secret key in a recipients file")
        << Parsed::RecipientsFile << secret << "clé age illisible à la ligne 1 : " + publicStart;
    // With nothing but a comment and empty lines there is no line to name, so the message goes
    // without a number. An empty file is treated alike.
    QTest::newRow("no identity") << Parsed::IdentityFile << QByteArray("# nothing\n\n")
                                 << key + "le fichier ne contient aucune clé secrète";
    QTest::newRow("no recipient") << Parsed::RecipientsFile << QByteArray()
                                  << key + "le fichier ne contient aucune clé publique";
}

// The leak check takes 12 characters from position 20 of each line longer than 40. That is past
// the 16 characters of "AGE-SECRET-KEY-1", so inside the key proper, and covers position 30, where
// the typing error was put. Shorter lines are comments and blanks.
void TestAgeEncodings::keyRefusals() {
    QFETCH(Parsed, parsed);
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    const std::string given = text.toStdString();
    const QString refusal = refusalOf([&] {
        switch (parsed) {
        case Parsed::Recipient:
            AgeRecipient::parse(given);
            break;
        case Parsed::Identity:
            AgeIdentity::parse(given);
            break;
        case Parsed::RecipientsFile:
            AgeKeyFile::recipients(given);
            break;
        case Parsed::IdentityFile:
            AgeKeyFile::identities(given);
            break;
        }
    });
    QCOMPARE(refusal, message);
    // No key is quoted, whole or in part: it may be a secret.
    for (const QByteArray& line : text.split('\n'))
        if (line.size() > 40)
            QVERIFY(!refusal.contains(QString::fromLatin1(line.mid(20, 12)), Qt::CaseInsensitive));
}

// age-keygen's layout: comments, then the key; a file written on Windows ends its lines in CR LF.
void TestAgeEncodings::keyFiles() {
    const AgeIdentity first = AgeIdentity::generate();
    const AgeIdentity second = AgeIdentity::generate();
    // The comment holds a valid public key, which must not be read as an entry. The second secret
    // key ends in CR LF, whose CR would be a forbidden character if it were kept.
    const std::string identities =
        "# created: 2024-05-02T10:00:00+02:00\n# public key: " + first.recipient().text() + "\n" +
        first.text() + "\n\n" + second.text() + "\r\n";
    const std::vector<AgeIdentity> read = AgeKeyFile::identities(identities);
    QCOMPARE(read.size(), std::size_t(2));
    QVERIFY(read[0].recipient() == first.recipient());
    QVERIFY(read[1].recipient() == second.recipient());

    // Lines that give no key come in several shapes here: a comment ended by CR LF, a line with a
    // CR alone, and a bare "#". The last key has no line end and must still be read.
    const std::string recipients = "# the administrators\r\n" + first.recipient().text() +
                                   "\r\n\r\n#" + "\n" + second.recipient().text();
    const std::vector<AgeRecipient> publicKeys = AgeKeyFile::recipients(recipients);
    QCOMPARE(publicKeys.size(), std::size_t(2));
    // Keys come back in the order of the file.
    QVERIFY(publicKeys[0] == first.recipient());
    QVERIFY(publicKeys[1] == second.recipient());
}

QTEST_GUILESS_MAIN(TestAgeEncodings)
#include "tst_ageencodings.moc"
