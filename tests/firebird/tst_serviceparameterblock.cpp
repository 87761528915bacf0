#include "firebird/EIBClientError.h"
#include "firebird/ServiceParameterBlock.h"
#include "workflow/FailureWords.h"

#include <QtTest>

using Bytes = QByteArray;

namespace {

Bytes toBytes(const std::vector<char>& block) {
    return Bytes(block.data(), int(block.size()));
}

Bytes le16(int value) {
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

Bytes item(char tag, const Bytes& text) {
    return char(tag) + le16(int(text.size())) + text;
}

} // namespace

class TestServiceParameterBlock : public QObject {
    Q_OBJECT
private slots:
    void attachBlock_data();
    void attachBlock();
    void startRequests_data();
    void startRequests();
    void restorePageSize_data();
    void restorePageSize();
    void refusedLengths_data();
    void refusedLengths();
};

void TestServiceParameterBlock::attachBlock_data() {
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::newRow("usual") << Bytes("sysdba") << Bytes("masterkey");
    QTest::newRow("both empty") << Bytes() << Bytes();
    QTest::newRow("one byte") << Bytes("u") << Bytes("p");
    QTest::newRow("255 bytes") << Bytes(255, 'u') << Bytes(255, 'p');
    QTest::newRow("utf-8 password") << Bytes("sysdba") << Bytes("mot de passe été");
}

void TestServiceParameterBlock::attachBlock() {
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    const Bytes expected = Bytes("\x02\x02", 2) + char(28) + char(quint8(user.size())) + user +
                           char(29) + char(quint8(password.size())) + password;
    QCOMPARE(toBytes(ServiceParameterBlock::attach(user.toStdString(), password.toStdString())),
             expected);
}

void TestServiceParameterBlock::startRequests_data() {
    QTest::addColumn<QByteArray>("actual");
    QTest::addColumn<QByteArray>("expected");

    const Bytes db = "/var/lib/firebird/data/base.fdb";
    const Bytes work = "/home/u/.local/share/saverestore/_temp.gbk";
    const Bytes verbose(1, char(107));

    QTest::newRow("backup") << toBytes(ServiceParameterBlock::backupRequest(db.toStdString(),
                                                                            work.toStdString()))
                            << char(1) + item(106, db) + char(108) + le32(42) + verbose +
                                   item(5, work);

    QTest::newRow("backup sent through the output, without verbose")
        << toBytes(ServiceParameterBlock::streamedBackupRequest(db.toStdString()))
        << char(1) + item(106, db) + char(108) + le32(42) + item(5, "stdout");

    const Bytes restoreHead = char(108) + le32(28672) + verbose + char(10) + le32(4096) + char(9) +
                              le32(3000) + item(5, work);
    QTest::newRow("restore") << toBytes(ServiceParameterBlock::restoreRequest(
                                    work.toStdString(), db.toStdString(), false))
                             << char(2) + restoreHead + item(106, db);

    const Bytes noIndexHead = char(108) + le32(29952) + verbose + char(10) + le32(4096) + char(9) +
                              le32(3000) + item(5, work);
    QTest::newRow("restore without indexes") << toBytes(ServiceParameterBlock::restoreRequest(
                                                    work.toStdString(), db.toStdString(), true))
                                             << char(2) + noIndexHead + item(106, db);
    QTest::newRow("restore, empty database path")
        << toBytes(ServiceParameterBlock::restoreRequest(work.toStdString(), "", false))
        << char(2) + restoreHead;
    QTest::newRow("restore, blank database path")
        << toBytes(ServiceParameterBlock::restoreRequest(work.toStdString(), "   ", false))
        << char(2) + restoreHead;
    const Bytes largePagesHead = char(108) + le32(28672) + verbose + char(10) + le32(16384) +
                                 char(9) + le32(3000) + item(5, work);
    QTest::newRow("restore with 16 KiB pages")
        << toBytes(ServiceParameterBlock::restoreRequest(work.toStdString(), db.toStdString(),
                                                         false, 16384))
        << char(2) + largePagesHead + item(106, db);
    const Bytes longPath(300, 'd');
    QTest::newRow("path longer than 255 bytes keeps a two-byte length")
        << toBytes(ServiceParameterBlock::backupRequest(longPath.toStdString(), work.toStdString()))
        << char(1) + item(106, longPath) + char(108) + le32(42) + verbose + item(5, work);
}

void TestServiceParameterBlock::startRequests() {
    QFETCH(QByteArray, actual);
    QFETCH(QByteArray, expected);
    QCOMPARE(actual.toHex(' '), expected.toHex(' '));
}

void TestServiceParameterBlock::restorePageSize_data() {
    QTest::addColumn<int>("backupPageSize"); // 0: not known
    QTest::addColumn<int>("expected");
    QTest::newRow("not known") << 0 << 4096;
    QTest::newRow("1 KiB") << 1024 << 4096;
    QTest::newRow("4 KiB") << 4096 << 4096;
    QTest::newRow("8 KiB") << 8192 << 8192;
    QTest::newRow("16 KiB") << 16384 << 16384;
    QTest::newRow("32 KiB") << 32768 << 32768;
}

void TestServiceParameterBlock::restorePageSize() {
    QFETCH(int, backupPageSize);
    QFETCH(int, expected);
    const std::optional<std::uint32_t> backup =
        backupPageSize ? std::optional<std::uint32_t>(backupPageSize) : std::nullopt;
    QCOMPARE(int(ServiceParameterBlock::restorePageSize(backup)), expected);
}

void TestServiceParameterBlock::refusedLengths_data() {
    QTest::addColumn<int>("which");
    QTest::newRow("user of 256 bytes") << 0;
    QTest::newRow("password of 256 bytes") << 1;
    QTest::newRow("database path of 65536 bytes") << 2;
    QTest::newRow("request over 65535 bytes in all") << 3;
}

void TestServiceParameterBlock::refusedLengths() {
    QFETCH(int, which);
    const std::string b256(256, 'x');
    const std::string b65536(65536, 'x');
    const std::string b65000(65000, 'x');
    try {
        switch (which) {
        case 0:
            ServiceParameterBlock::attach(b256, "p");
            break;
        case 1:
            ServiceParameterBlock::attach("u", b256);
            break;
        case 2:
            ServiceParameterBlock::backupRequest(b65536, "f");
            break;
        case 3:
            ServiceParameterBlock::restoreRequest(b65000, b65000, false);
            break;
        }
        QFAIL("the block was built");
    } catch (const EIBClientError& e) {
        const std::string text = FailureWords::of(e);
        QVERIFY2(QByteArray::fromStdString(text).contains("trop long"), text.c_str());
    }
}

QTEST_APPLESS_MAIN(TestServiceParameterBlock)
#include "tst_serviceparameterblock.moc"
