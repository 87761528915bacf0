// What goes through isc_service_query besides the start request: the reply
// buffer as the server fills it, and the data blocks sent to a service that
// reads its standard input.
#include "firebird/EIBClientError.h"
#include "firebird/ServiceReply.h"
#include "firebird/ServiceStdin.h"
#include "workflow/FailureWords.h"

#include <ibase.h>

#include <QtTest>

using Bytes = QByteArray;

namespace {

const QString kUnexpected = QStringLiteral("Unexpected Output buffer value");

Bytes le16(qsizetype value) {
    Bytes bytes;
    bytes.append(char(value & 0xFF));
    bytes.append(char((value >> 8) & 0xFF));
    return bytes;
}

Bytes le32(quint32 value) {
    Bytes bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((value >> shift) & 0xFF));
    return bytes;
}

// An output item with its length, `extra` added to it.
Bytes output(char item, const Bytes& data, int extra = 0) {
    return item + le16(data.size() + extra) + data;
}

Bytes stdinCount(quint32 count) {
    return char(isc_info_svc_stdin) + le32(count);
}

const Bytes kEnd(1, char(isc_info_end));
const char kLine = isc_info_svc_line;
const char kToEof = isc_info_svc_to_eof;
const char kStdin = isc_info_svc_stdin;
const char kTimeout = isc_info_svc_timeout;
const char kTruncated = isc_info_truncated;
const char kNotReady = isc_info_data_not_ready;

Bytes items(std::initializer_list<char> list) {
    return Bytes(list.begin(), qsizetype(list.size()));
}

Bytes pattern(qsizetype size) {
    Bytes bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 256);
    return bytes;
}

} // namespace

class TestServiceQuery : public QObject {
    Q_OBJECT
private slots:
    void replies_data();
    void replies();
    void refusedReplies_data();
    void refusedReplies();
    void stdinBlocks_data();
    void stdinBlocks();
};

void TestServiceQuery::replies_data() {
    QTest::addColumn<Bytes>("reply");
    QTest::addColumn<Bytes>("items");
    QTest::addColumn<Bytes>("output");
    QTest::addColumn<quint32>("stdinWanted");

    const Bytes line = "gbak:restoring data for table CLIENTS";
    const Bytes binary("\x01\x00\x3e\x02\x04\xff", 6);
    QTest::newRow("the end alone") << kEnd << Bytes() << Bytes() << 0u;
    QTest::newRow("a line") << output(kLine, line) + kEnd << items({kLine}) << line << 0u;
    QTest::newRow("to eof, length 0")
        << output(kToEof, {}) + kEnd << items({kToEof}) << Bytes() << 0u;
    QTest::newRow("to eof, length 1")
        << output(kToEof, "x") + kEnd << items({kToEof}) << Bytes("x") << 0u;
    QTest::newRow("to eof, item and end bytes in the data")
        << output(kToEof, binary) + kEnd << items({kToEof}) << binary << 0u;
    QTest::newRow("to eof, length 32768 read unsigned")
        << output(kToEof, pattern(32768)) + kEnd << items({kToEof}) << pattern(32768) << 0u;
    QTest::newRow("to eof, length 65535 filling the buffer but the end byte")
        << output(kToEof, pattern(65535)) + kEnd << items({kToEof}) << pattern(65535) << 0u;
    QTest::newRow("a stdin count")
        << stdinCount(262144) + kEnd << items({kStdin}) << Bytes() << 262144u;
    QTest::newRow("a stdin count over 2^31 read unsigned")
        << stdinCount(0x80000001u) + kEnd << items({kStdin}) << Bytes() << 0x80000001u;
    QTest::newRow("a timeout") << Bytes(1, kTimeout) + kEnd << items({kTimeout}) << Bytes() << 0u;
    QTest::newRow("truncated in place of an item")
        << Bytes(1, kTruncated) + kEnd << items({kTruncated}) << Bytes() << 0u;
    QTest::newRow("backup data, more to follow") << output(kToEof, binary) + kTruncated + kEnd
                                                 << items({kToEof, kTruncated}) << binary << 0u;
    QTest::newRow("no data ready yet")
        << output(kToEof, {}) + kNotReady + kEnd << items({kToEof, kNotReady}) << Bytes() << 0u;
    QTest::newRow("restore: a count, then a line")
        << stdinCount(0) + output(kLine, line) + kEnd << items({kStdin, kLine}) << line << 0u;
    QTest::newRow("restore: a count, no output ready")
        << stdinCount(262144) + output(kToEof, {}) + kNotReady + kEnd
        << items({kStdin, kToEof, kNotReady}) << Bytes() << 262144u;
    QTest::newRow("a line and a timeout")
        << output(kLine, line) + kTimeout + kEnd << items({kLine, kTimeout}) << line << 0u;
    QTest::newRow("the server's version")
        << output(isc_info_svc_server_version, "LI-V4.0.5.3140 Firebird 4.0") + kEnd
        << items({isc_info_svc_server_version}) << Bytes("LI-V4.0.5.3140 Firebird 4.0") << 0u;
    QTest::newRow("bytes after the end are not read")
        << output(kLine, line) + kEnd + "\x3e\xff\xff" << items({kLine}) << line << 0u;
}

void TestServiceQuery::replies() {
    QFETCH(Bytes, reply);
    QFETCH(Bytes, items);
    QFETCH(Bytes, output);
    QFETCH(quint32, stdinWanted);
    // A copy of exactly that size, so that a read past it is a sanitizer error.
    const std::vector<char> buffer(reply.begin(), reply.end());
    const ServiceReply parsed = ServiceReply::parse(buffer.data(), buffer.size());
    QCOMPARE(Bytes::fromStdString(parsed.items).toHex(' '), items.toHex(' '));
    QCOMPARE(Bytes::fromStdString(parsed.output), output);
    QCOMPARE(parsed.stdinWanted, stdinWanted);
}

void TestServiceQuery::refusedReplies_data() {
    QTest::addColumn<Bytes>("reply");

    QTest::newRow("an empty buffer") << Bytes();
    QTest::newRow("an item alone") << Bytes(1, kToEof);
    QTest::newRow("one length byte") << Bytes(1, kToEof) + '\x05';
    QTest::newRow("a length one byte past the buffer") << output(kToEof, "abc", 1);
    QTest::newRow("a length of 65535 one byte past the buffer")
        << output(kToEof, pattern(65534), 1);
    QTest::newRow("the end missing") << output(kToEof, "abc");
    QTest::newRow("the end missing after a flag") << output(kToEof, "abc") + kTruncated;
    QTest::newRow("a stdin count cut short") << stdinCount(262144).left(4);
    QTest::newRow("item 0") << Bytes(1, '\0') + kEnd;
    QTest::newRow("an item never asked for (the server's root folder)")
        << output(isc_info_svc_get_env, "/usr/lib/firebird/3.0") + kEnd;
    QTest::newRow("two outputs") << output(kLine, "a") + output(kToEof, "b") + kEnd;
    QTest::newRow("two lines") << output(kLine, "a") + output(kLine, "b") + kEnd;
    QTest::newRow("two stdin counts") << stdinCount(1) + stdinCount(2) + kEnd;
}

void TestServiceQuery::refusedReplies() {
    QFETCH(Bytes, reply);
    const std::vector<char> buffer(reply.begin(), reply.end());
    try {
        ServiceReply::parse(buffer.data(), buffer.size());
        QFAIL("a malformed reply was read");
    } catch (const EIBClientError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), kUnexpected);
    }
}

void TestServiceQuery::stdinBlocks_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<Bytes>("header");
    QTest::newRow("1 byte") << 1 << Bytes("\x3e\x01\x00", 3);
    QTest::newRow("256 bytes") << 256 << Bytes("\x3e\x00\x01", 3);
    QTest::newRow("65532 bytes, the most a query sends") << 65532 << Bytes("\x3e\xfc\xff", 3);
    QTest::newRow("no byte: it would end the data") << 0 << Bytes();
    QTest::newRow("65533 bytes") << 65533 << Bytes();
}

void TestServiceQuery::stdinBlocks() {
    QFETCH(int, size);
    QFETCH(Bytes, header);
    const Bytes data = pattern(size);
    try {
        const std::vector<char> block = ServiceStdin::data(data.toStdString());
        QVERIFY2(!header.isEmpty(), "the block was built");
        QCOMPARE(Bytes(block.data(), qsizetype(block.size())).toHex(' '),
                 (header + data).toHex(' '));
    } catch (const EIBClientError& e) {
        QVERIFY2(header.isEmpty(), e.what());
        QCOMPARE(QString::fromStdString(FailureWords::of(e)),
                 QStringLiteral("Bloc de données pour le serveur de %1 octets : de 1 à 65532 "
                                "octets")
                     .arg(size));
    }
    const std::vector<char> end = ServiceStdin::end();
    QCOMPARE(Bytes(end.data(), qsizetype(end.size())), Bytes("\x3e\x00\x00", 3));
}

QTEST_APPLESS_MAIN(TestServiceQuery)
#include "tst_servicequery.moc"
