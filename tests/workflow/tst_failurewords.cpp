// The workflow's words for the facts the client side of Firebird gives
// without a sentence: each length it refuses, said as users have always read
// it, and found under whatever sentence is composed around it.
#include "ServerFixture.h"
#include "ServerLogin.h"
#include "backupzip/codec/FailureReason.h"
#include "exceptions/Exception.h"
#include "firebird/DatabaseAttachment.h"
#include "firebird/DatabaseCallsMissing.h"
#include "firebird/LengthRefused.h"
#include "firebird/ServiceConnection.h"
#include "firebird/ServiceParameterBlock.h"
#include "firebird/ServiceStdin.h"
#include "workflow/FailureWords.h"

#include <ibase.h>

#include <QtTest>

#include <functional>
#include <system_error>

using Call = std::function<void()>;
// Lets a std::function travel in a QVariant, which is how Qt Test stores the cells of a data
// table; addColumn<Call> and QFETCH(Call, ...) need it. The macro specialises a Qt template, so it
// has to stay outside the anonymous namespace below.
Q_DECLARE_METATYPE(Call)

namespace {

// A query on a real connection to the service manager.
void queryWith(const std::vector<char>& sendItems, const std::vector<char>& receiveItems,
               unsigned short replySize) {
    // The connection is opened before the query is judged, so the rows that go through here need a
    // server that answers, even though the query itself is to be refused.
    ServiceConnection connection(serverLogin());
    connection.query(sendItems, receiveItems, replySize);
}

std::string text(std::size_t bytes, char c = 'x') {
    return std::string(bytes, c);
}

// What `call` threw, as the user reads it, and the fact under it.
struct Refusal {
    QString words;
    // Empty when nothing was thrown, and also when the exception was an EIBClientError of another
    // kind; words tells the two apart.
    std::optional<LengthRefused::Facts> facts;
};

// Runs the call and turns its exception into values that outlive the handler. Only EIBClientError
// is caught, so a refusal thrown as an unrelated type escapes and fails the test.
Refusal refusalOf(const Call& call) {
    try {
        call();
    } catch (const EIBClientError& e) {
        // The reference keeps the thrown object's real type, so the cast finds a LengthRefused
        // caught through its base and gives null for any other client error.
        const auto* length = dynamic_cast<const LengthRefused*>(&e);
        return {QString::fromStdString(FailureWords::of(e)),
                length ? std::optional(length->facts()) : std::nullopt};
    }
    // The call went through: no words and no facts, which lengths() reports as a failure.
    return {};
}

} // namespace

// Qt Test runs initTestCase first, then fills the table from lengths_data and calls lengths once
// for each row.
class TestFailureWords : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void lengths_data();
    void lengths();
    void composedAround();
    void clientLibraryWithoutDatabaseCalls();
};

void TestFailureWords::initTestCase() {
    SERVER_FIXTURE_REQUIRED();
}

void TestFailureWords::lengths_data() {
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("words");
    // Captured by value in the rows below, because their calls run later, when this function has
    // returned.
    const ServiceLogin login = serverLogin();
    QTest::newRow("service user name of 256 bytes")
        << Call([] { ServiceParameterBlock::attach(text(256), "p"); })
        << "Texte trop long pour le nom d'utilisateur : 256 octets, 255 au plus";
    QTest::newRow("service password of 300 bytes")
        << Call([] { ServiceParameterBlock::attach("u", text(300)); })
        << "Texte trop long pour le mot de passe : 300 octets, 255 au plus";
    // One byte over the limit: 65535 is the most that a 16-bit length can hold.
    QTest::newRow("database path of 65536 bytes")
        << Call([] { ServiceParameterBlock::backupRequest(text(65536), "f"); })
        << "Texte trop long pour le chemin de la base : 65536 octets, 65535 au plus";
    QTest::newRow("backup file of 70000 bytes")
        << Call([] { ServiceParameterBlock::backupRequest("db", text(70000)); })
        << "Texte trop long pour le fichier de sauvegarde : 70000 octets, 65535 au plus";
    // Each text of 65000 bytes is under 65535, so neither is refused alone; only the whole is. The
    // two make 130000 bytes, and the other 23 of the expected total are what the block adds around
    // them.
    QTest::newRow("request of 130023 bytes in all")
        << Call([] { ServiceParameterBlock::restoreRequest(text(65000), text(65000), false); })
        << "Texte trop long pour la requête au serveur : 130023 octets, 65535 au plus";
    // These words give the limit but not the length received, unlike the service rows above.
    QTest::newRow("database login of 256 bytes") << Call([login] {
        DatabaseAttachment({login.server, text(256), "p"}, "db");
    }) << "Texte de connexion trop long : 255 octets au plus";
    QTest::newRow("database address over 32767 bytes")
        << Call([login] { DatabaseAttachment(login, text(40000)); }) << "Chemin de base trop long";
    QTest::newRow("service address over 65535 bytes") << Call([login] {
        ServiceConnection({text(70000), login.user, login.password});
    }) << "Nom de serveur trop long";
    QTest::newRow("query sending 70000 bytes")
        << Call([] { queryWith(std::vector<char>(70000), {isc_info_svc_line}, 1024); })
        << "Trop d'octets pour les données envoyées au serveur : 70000, 65535 au plus";
    // Parentheses, not braces: 70000 copies of one item. The list to send is empty, so only the
    // items asked for can be too long.
    QTest::newRow("query asking 70000 items")
        << Call([] { queryWith({}, std::vector<char>(70000, isc_info_svc_line), 1024); })
        << "Trop d'octets pour les demandes au serveur : 70000, 65535 au plus";
    // The bound is exclusive: 64500 itself is refused, although it still fits the unsigned short
    // that carries it.
    QTest::newRow("reply buffer of 64500 bytes")
        << Call([] { queryWith({}, {isc_info_svc_line}, 64500); })
        << "Tampon de réponse de 64500 octets : moins de 64500, au-delà le serveur répond dix "
           "fois plus lentement";
    QTest::newRow("input block of 65533 bytes")
        << Call([] { ServiceStdin::data(text(65533)); })
        << "Bloc de données pour le serveur de 65533 octets : de 1 à 65532 octets";
    // The lower bound of the same rule: a block holds at least 1 byte, and the row above is one
    // byte past the upper bound of 65532.
    QTest::newRow("empty input block")
        << Call([] { ServiceStdin::data({}); })
        << "Bloc de données pour le serveur de 0 octets : de 1 à 65532 octets";
}

// Refused as a fact the callers still catch as EIBClientError, before
// anything reaches the server, and worded as before.
void TestFailureWords::lengths() {
    QFETCH(Call, call);
    QFETCH(QString, words);
    const Refusal refusal = refusalOf(call);
    // Checked before the words, so that a failure of another kind shows its own text instead of a
    // mere mismatch.
    QVERIFY2(refusal.facts.has_value(), qPrintable(refusal.words));
    QCOMPARE(refusal.words, words);
}

// The transports, the safety copy and the put-back compose their sentences
// around the failure they handle: the fact is worded in place, at any depth,
// and a face's own words come before the workflow's.
void TestFailureWords::composedAround() {
    // Wraps one refusal in two sentences: the inner handler puts text before the reason, the outer
    // one puts text after it.
    const auto restore = [] {
        try {
            try {
                ServiceParameterBlock::attach(text(256), "p");
            } catch (...) {
                throw Exception("Impossible de lire le fichier b.gbz: " +
                                failureReason(std::current_exception()));
            }
        } catch (const std::exception& e) {
            // Built from e.what() alone, with the length two throws below; the words must still be
            // found from this outermost exception.
            throw Exception(std::string(e.what()) + ". La base précédente a été remise en place");
        }
    };
    try {
        restore();
        QFAIL("nothing was refused");
    } catch (const std::exception& e) {
        QCOMPARE(QString::fromStdString(FailureWords::of(e)),
                 "Impossible de lire le fichier b.gbz: Texte trop long pour le nom d'utilisateur "
                 ": 256 octets, 255 au plus. La base précédente a été remise en place");
        // Answers for the length refusal only; nullopt means that it has no words of its own for
        // the fact it was shown.
        const FailureWords::FaceWords face =
            [](const std::exception& fact) -> std::optional<std::string> {
            if (dynamic_cast<const LengthRefused*>(&fact) != nullptr)
                return "(the face's words)";
            return std::nullopt;
        };
        // Same exception as above: only the middle fragment changes, and the sentences on both
        // sides stay.
        QCOMPARE(QString::fromStdString(FailureWords::of(e, face)),
                 "Impossible de lire le fichier b.gbz: (the face's words). La base précédente a "
                 "été remise en place");
    }
    // A failure of the system under a sentence keeps the sentence as it is.
    try {
        try {
            throw std::system_error(std::make_error_code(std::errc::no_space_on_device));
        } catch (...) {
            throw Exception("Impossible d'écrire b.gbz: " +
                            failureReason(std::current_exception()));
        }
    } catch (const std::exception& e) {
        // Compared with what() rather than with a literal, because the text of a system error
        // depends on the platform.
        QCOMPARE(QString::fromStdString(FailureWords::of(e)), QString::fromUtf8(e.what()));
    }
}

void TestFailureWords::clientLibraryWithoutDatabaseCalls() {
    // The exception is built by hand, so no client library lacking these calls is needed to check
    // its words.
    QCOMPARE(QString::fromStdString(FailureWords::of(DatabaseCallsMissing())),
             "La bibliothèque cliente ne sait pas ouvrir une base");
}

QTEST_GUILESS_MAIN(TestFailureWords)
#include "tst_failurewords.moc"
