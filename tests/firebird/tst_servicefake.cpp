// Replies a real server cannot be made to send, through the fake client
// library that SAVERESTORE_FBCLIENT points at.
#include "FakeClient.h"
#include "firebird/BackupService.h"
#include "firebird/EIBClientError.h"
#include "firebird/EIBInterBaseError.h"
#include "firebird/RestoreService.h"
#include "firebird/ServiceConnection.h"
#include "firebird/ServiceParameterBlock.h"
#include "workflow/FailureWords.h"

#include <QtTest>

namespace {

const ServiceLogin kLogin{"localhost", "sysdba", "secret"};

using FakeClient::Counts;
using FakeClient::counts;

struct Query {
    QByteArray send;
    QByteArray receive;
    int replySize = -1;
};

Query lastQuery() {
    using Fn = int (*)(char*, int*, char*, int*, int);
    QByteArray send(70000, 0);
    QByteArray receive(70000, 0);
    int sendLength = 0;
    int receiveLength = 0;
    Query q;
    q.replySize = FakeClient::function<Fn>("fake_fbclient_last_query")(
        send.data(), &sendLength, receive.data(), &receiveLength, int(send.size()));
    q.send = send.left(sendLength);
    q.receive = receive.left(receiveLength);
    return q;
}

QByteArray lastStart() {
    using Fn = int (*)(char*, int);
    QByteArray buffer(70000, 0);
    const int length =
        FakeClient::function<Fn>("fake_fbclient_last_start")(buffer.data(), buffer.size());
    return buffer.left(length);
}

} // namespace

class TestServiceFake : public QObject {
    Q_OBJECT
private slots:
    void init();
    void malformedReplies_data();
    void malformedReplies();
    void exactLineCounts_data();
    void exactLineCounts();
    void requestReachesLibraryUnchanged();
    void failedAttachIsNotDetached();
    void lineQueryBytes();
    void replySizeLimit_data();
    void replySizeLimit();
};

void TestServiceFake::init() {
    QVERIFY2(FakeClient::library().load(), qPrintable(FakeClient::library().errorString()));
    FakeClient::reset();
}

void TestServiceFake::malformedReplies_data() {
    QTest::addColumn<QByteArray>("mode");
    QTest::newRow("reply without item 62") << QByteArray("no62");
    QTest::newRow("length runs past the buffer") << QByteArray("overrun");
    QTest::newRow("reply without its end byte") << QByteArray("noend");
}

void TestServiceFake::malformedReplies() {
    QFETCH(QByteArray, mode);
    FakeClient::setMode(mode);
    try {
        RestoreService::run(kLogin, {.serverFile = "/tmp/work.gbk", .database = "/tmp/base.fdb"},
                            {});
        QFAIL("a malformed reply was accepted");
    } catch (const EIBClientError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Unexpected Output buffer value"));
    }
    const Counts c = counts();
    QCOMPARE(c.attaches, 1);
    QCOMPARE(c.detaches, 1);
}

void TestServiceFake::exactLineCounts_data() {
    QTest::addColumn<int>("lines");
    QTest::newRow("no line") << 0;
    QTest::newRow("8 lines") << 8;
    QTest::newRow("9 lines") << 9;
    QTest::newRow("25 lines") << 25;
}

void TestServiceFake::exactLineCounts() {
    QFETCH(int, lines);
    FakeClient::setMode("lines:" + QByteArray::number(lines));
    QList<int> seen;
    bool openAtEnd = false;
    const int fetches =
        BackupService::run(kLogin, {.database = "/tmp/base.fdb", .serverFile = "/tmp/work.gbk"},
                           {.beforeFetch = [&](int n) { seen.append(n); },
                            .whileOpen = [&] { openAtEnd = counts().detaches == 0; }});
    QCOMPARE(fetches, lines + 1);
    QCOMPARE(seen.size(), lines + 1);
    QCOMPARE(seen.last(), lines + 1);
    QVERIFY(openAtEnd);
    QCOMPARE(counts().queries, lines + 1);
    QCOMPARE(counts().detaches, 1);
}

void TestServiceFake::requestReachesLibraryUnchanged() {
    FakeClient::setMode("lines:1");
    RestoreService::run(
        kLogin, {.serverFile = "/tmp/work.gbk", .database = "/tmp/base.fdb", .noIndex = true}, {});
    const std::vector<char> expected =
        ServiceParameterBlock::restoreRequest("/tmp/work.gbk", "/tmp/base.fdb", true);
    QCOMPARE(lastStart(), QByteArray(expected.data(), int(expected.size())));
}

void TestServiceFake::failedAttachIsNotDetached() {
    FakeClient::setMode("attachfail");
    try {
        BackupService::run(kLogin, {.database = "/tmp/base.fdb", .serverFile = "/tmp/work.gbk"},
                           {});
        QFAIL("the attach succeeded");
    } catch (const EIBInterBaseError& e) {
        // The library's text, its final full stop dropped.
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("fake client: I/O error"));
    }
    QCOMPARE(counts().detaches, 0);
}

// The line query as the program always sent it: no send items, the one
// receive item isc_info_svc_line, a reply buffer of 32000 bytes.
void TestServiceFake::lineQueryBytes() {
    FakeClient::setMode("lines:1");
    ServiceConnection connection(kLogin);
    QCOMPARE(connection.fetchLine(), std::string("gbak:finishing, closing, and going home"));
    const Query q = lastQuery();
    QCOMPARE(q.send, QByteArray());
    QCOMPARE(q.receive, QByteArray("\x3e"));
    QCOMPARE(q.replySize, 32000);
}

void TestServiceFake::replySizeLimit_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("sent");
    QTest::newRow("64499 bytes") << 64499 << true;
    QTest::newRow("64500 bytes") << 64500 << false;
    QTest::newRow("65535 bytes") << 65535 << false;
}

// From 64500 bytes on, a reply buffer makes every query ten times slower on
// the server: such a query never reaches the library.
void TestServiceFake::replySizeLimit() {
    QFETCH(int, size);
    QFETCH(bool, sent);
    ServiceConnection connection(kLogin);
    const std::vector<char> sendItems{isc_info_svc_line, 1, 0, 'x'};
    QString failure;
    try {
        connection.query(sendItems, {isc_info_svc_stdin, isc_info_svc_to_eof},
                         static_cast<unsigned short>(size));
    } catch (const EIBClientError& e) {
        failure = QString::fromStdString(FailureWords::of(e));
    }
    QCOMPARE(counts().queries, sent ? 1 : 0);
    if (sent) {
        QCOMPARE(failure, QString());
        const Query q = lastQuery();
        QCOMPARE(q.send, QByteArray("\x3e\x01\x00x", 4));
        QCOMPARE(q.receive, QByteArray("\x4e\x3f"));
        QCOMPARE(q.replySize, size);
    } else {
        QCOMPARE(failure, QStringLiteral("Tampon de réponse de %1 octets : moins de 64500, "
                                         "au-delà le serveur répond dix fois plus lentement")
                              .arg(size));
    }
}

QTEST_GUILESS_MAIN(TestServiceFake)
#include "tst_servicefake.moc"
