// SAVERESTORE_FBCLIENT points at a library that does not exist.
#include "firebird/BackupService.h"
#include "firebird/EIBClientError.h"
#include "firebird/FbClientLibrary.h"

#include <QtTest>

class TestNoLibrary : public QObject {
    Q_OBJECT
private slots:
    void missingLibraryIsNamed();
};

// An exception of another type is not caught here, so it cannot pass for the expected message.
void TestNoLibrary::missingLibraryIsNamed() {
    const QString expected = QStringLiteral("InterBase library gds32.dll not found in the path. "
                                            "Please install InterBase to use this functionality");
    // The second attempt checks that a failed load leaves nothing behind that changes the outcome:
    // the same error, with the same text, must come again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            BackupService::run({"localhost", "sysdba", "x"},
                               {.database = "/tmp/b.fdb", .serverFile = "/tmp/w.gbk"}, {});
            QFAIL("the backup ran without a client library");
        } catch (const EIBClientError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), expected);
        }
    }
}

QTEST_GUILESS_MAIN(TestNoLibrary)
#include "tst_nolibrary.moc"
