// The server's output as the program reads it: the line replies, whatever
// bytes they hold, and a restore whose output stops before its end. The
// replies a real server does not send come from the fake client library.
#include "FakeClient.h"
#include "firebird/EIBClientError.h"
#include "firebird/LineReply.h"
#include "workflow/transport/ServerRestore.h"

#include <QtTest>

namespace {

// Lays the reply out as the item byte 62, the text's length in two bytes, the text, then the end
// byte 1, so a text of n bytes takes n + 4. The rest of the buffer stays zero.
QByteArray lineReply(const QByteArray& text, qsizetype bufferSize = 32000) {
    QByteArray reply(bufferSize, '\0');
    reply[0] = 62;
    reply[1] = char(text.size() & 0xFF);
    reply[2] = char(text.size() >> 8);
    // Overwrites as many bytes as it inserts, so the buffer keeps the size asked for when the text
    // fits.
    reply.replace(3, text.size(), text);
    reply[3 + text.size()] = 1;
    return reply;
}

} // namespace

// Qt Test runs each test once per row of the function of the same name ending in _data. The first
// two pairs call the parser directly; the last one drives a whole restore through the fake
// library.
class TestServiceOutput : public QObject {
    Q_OBJECT
private slots:
    void acceptedReplies_data();
    void acceptedReplies();
    void refusedReplies_data();
    void refusedReplies();
    void restoreOutput_data();
    void restoreOutput();
};

void TestServiceOutput::acceptedReplies_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("end");

    const QByteArray line = "gbak:restoring data for table CLIENTS";
    QTest::newRow("a line") << lineReply(line) << line << false;
    QTest::newRow("the end of the output") << lineReply({}) << QByteArray() << true;
    QTest::newRow("the end in a buffer of four bytes") << lineReply({}, 4) << QByteArray() << true;
    // The line has 37 bytes, so the buffer has 41 and the end byte sits at index 40, the last one.
    QTest::newRow("a line filling the buffer to its last byte")
        << lineReply(line, 3 + line.size() + 1) << line << false;
    // 257 does not fit in one byte: both length bytes are 1, read as 1 + 1 * 256.
    const QByteArray long257(257, 'x');
    QTest::newRow("a length over 255, low byte first") << lineReply(long257) << long257 << false;
    // The explicit size keeps the zero byte inside the text. The parser has to find the end byte
    // from the length, since searching for a 1 would stop after the first letter.
    const QByteArray markers("a\x01z\0b\x3e", 6);
    QTest::newRow("end and item bytes inside the text") << lineReply(markers) << markers << false;
}

void TestServiceOutput::acceptedReplies() {
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, text);
    QFETCH(bool, end);
    const LineReply parsed = LineReply::parse(reply.constData(), size_t(reply.size()));
    QCOMPARE(QByteArray::fromStdString(parsed.text), text);
    QCOMPARE(parsed.end, end);
}

void TestServiceOutput::refusedReplies_data() {
    QTest::addColumn<QByteArray>("reply");

    const QByteArray line = "gbak:restoring data for table CLIENTS";
    QTest::newRow("an empty buffer") << QByteArray();
    QTest::newRow("the item alone") << QByteArray("\x3e", 1);
    // Sized explicitly, because the literal holds zero bytes that would otherwise cut it short.
    QTest::newRow("the item and its length, no end byte") << QByteArray("\x3e\0\0", 3);
    QTest::newRow("another item first") << QByteArray("\x02\0\0\x01", 4);
    QTest::newRow("the end byte missing") << lineReply(line).replace(3 + line.size(), 1, "x");
    QTest::newRow("the end byte one past the buffer") << lineReply(line, 3 + line.size());
    // Only the two length bytes change: they now announce 65535 bytes of text in a buffer of
    // 32000.
    QTest::newRow("a length far past the buffer") << lineReply(line).replace(1, 2, "\xff\xff");
}

void TestServiceOutput::refusedReplies() {
    QFETCH(QByteArray, reply);
    try {
        // The result is dropped because only the exception counts; a normal return reaches the
        // failure below.
        LineReply::parse(reply.constData(), size_t(reply.size()));
        QFAIL("a malformed reply was read as a line");
    } catch (const EIBClientError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Unexpected Output buffer value"));
    }
}

// A backup file that ends early makes the server end the output of the
// restore as if all went well, only without gbak's closing line. The fake
// library sends that line last, when it sends any line at all.
void TestServiceOutput::restoreOutput_data() {
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<int>("fetches");
    // 25 lines take 26 fetches, the last one meeting the end of the output; with no line, that
    // single fetch remains.
    QTest::newRow("ending with gbak's closing line") << QByteArray("lines:25") << true << 26;
    QTest::newRow("ending at once") << QByteArray("lines:0") << false << 1;
}

void TestServiceOutput::restoreOutput() {
    QFETCH(QByteArray, mode);
    QFETCH(bool, complete);
    QFETCH(int, fetches);
    QVERIFY2(FakeClient::library().load(), qPrintable(FakeClient::library().errorString()));
    FakeClient::setMode(mode);
    FakeClient::reset();
    // Declared outside the try block so that the number of the last fetch survives an exception,
    // which leaves no return value to compare.
    int fetched = 0;
    QString failure;
    try {
        const int returned = ServerRestore::run(
            {"localhost", "sysdba", "x"},
            {.serverFile = "/srv/travail/_temp.gbk", .database = "/srv/base.fdb"},
            {.beforeFetch = [&](int n) { fetched = n; }});
        // Reached only when the restore completes; the incomplete row goes to the catch block.
        QCOMPARE(returned, fetches);
    } catch (const EIBClientError& e) {
        failure = QString::fromUtf8(e.what());
    }
    // A complete restore throws nothing, which leaves the message empty.
    QCOMPARE(failure, complete ? QString()
                               : QStringLiteral("La restauration de /srv/travail/_temp.gbk n'est "
                                                "pas allée à son terme : le fichier de "
                                                "sauvegarde est incomplet ou illisible"));
    // The whole output was read and the attachment released.
    QCOMPARE(fetched, fetches);
    // Compared after both outcomes, so a restore that throws must also detach as often as it
    // attached.
    const FakeClient::Counts counts = FakeClient::counts();
    QCOMPARE(counts.detaches, counts.attaches);
}

QTEST_GUILESS_MAIN(TestServiceOutput)
#include "tst_serviceoutput.moc"
