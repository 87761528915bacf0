// Replies a real server cannot be made to send, through the fake client
// library that SAVERESTORE_FBCLIENT points at.
#include "BackupService.h"
#include "EIBClientError.h"
#include "EIBInterBaseError.h"
#include "RestoreService.h"
#include "ServiceConnection.h"
#include "ServiceParameterBlock.h"

#include <QLibrary>
#include <QtTest>

namespace {

const ServiceLogin kLogin{"localhost", "sysdba", "secret"};

struct Counts {
    int attaches = 0;
    int detaches = 0;
    int queries = 0;
};

QLibrary& fakeLibrary() {
    static QLibrary library(QString::fromLocal8Bit(qgetenv("SAVERESTORE_FBCLIENT")));
    return library;
}

Counts counts() {
    using Fn = int (*)(int*, int*, int*);
    Counts c;
    reinterpret_cast<Fn>(fakeLibrary().resolve("fake_fbclient_counts"))(&c.attaches, &c.detaches,
                                                                        &c.queries);
    return c;
}

QByteArray lastStart() {
    using Fn = int (*)(char*, int);
    QByteArray buffer(70000, 0);
    const int length = reinterpret_cast<Fn>(fakeLibrary().resolve("fake_fbclient_last_start"))(
        buffer.data(), buffer.size());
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
};

void TestServiceFake::init() {
    QVERIFY2(fakeLibrary().load(), qPrintable(fakeLibrary().errorString()));
    using Reset = void (*)();
    reinterpret_cast<Reset>(fakeLibrary().resolve("fake_fbclient_reset"))();
}

void TestServiceFake::malformedReplies_data() {
    QTest::addColumn<QByteArray>("mode");
    QTest::newRow("reply without item 62") << QByteArray("no62");
    QTest::newRow("length runs past the buffer") << QByteArray("overrun");
    QTest::newRow("reply without its end byte") << QByteArray("noend");
}

void TestServiceFake::malformedReplies() {
    QFETCH(QByteArray, mode);
    qputenv("FAKE_FBCLIENT_MODE", mode);
    try {
        RestoreService::Run(kLogin, "/tmp/work.gbk", "/tmp/base.fdb", false, {});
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
    qputenv("FAKE_FBCLIENT_MODE", "lines:" + QByteArray::number(lines));
    QList<int> seen;
    bool openAtEnd = false;
    const int fetches = BackupService::Run(
        kLogin, "/tmp/base.fdb", "/tmp/work.gbk", [&](int n) { seen.append(n); },
        [&] { openAtEnd = counts().detaches == 0; });
    QCOMPARE(fetches, lines + 1);
    QCOMPARE(seen.size(), lines + 1);
    QCOMPARE(seen.last(), lines + 1);
    QVERIFY(openAtEnd);
    QCOMPARE(counts().queries, lines + 1);
    QCOMPARE(counts().detaches, 1);
}

void TestServiceFake::requestReachesLibraryUnchanged() {
    qputenv("FAKE_FBCLIENT_MODE", "lines:1");
    RestoreService::Run(kLogin, "/tmp/work.gbk", "/tmp/base.fdb", true, {});
    const std::vector<char> expected =
        ServiceParameterBlock::restoreRequest("/tmp/work.gbk", "/tmp/base.fdb", true);
    QCOMPARE(lastStart(), QByteArray(expected.data(), int(expected.size())));
}

void TestServiceFake::failedAttachIsNotDetached() {
    qputenv("FAKE_FBCLIENT_MODE", "attachfail");
    try {
        BackupService::Run(kLogin, "/tmp/base.fdb", "/tmp/work.gbk", {});
        QFAIL("the attach succeeded");
    } catch (const EIBInterBaseError& e) {
        // The library's text, its final full stop dropped.
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("fake client: I/O error"));
    }
    QCOMPARE(counts().detaches, 0);
}

QTEST_GUILESS_MAIN(TestServiceFake)
#include "tst_servicefake.moc"
