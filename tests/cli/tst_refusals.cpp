// The refusals of an operation before anything starts: each has a type of
// its own, which a face words or maps to an exit status, with the same text.
#include "backupzip/age/AgeIdentity.h"
#include "cli/FailureText.h"
#include "workflow/BackupOperation.h"
#include "workflow/EncryptionMismatch.h"
#include "workflow/RequestRefused.h"
#include "workflow/RestoreOperation.h"
#include "workflow/workfolder/WorkFile.h"

#include "RecordingObserver.h"

#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using Case = EncryptionMismatch::Case;
// QFETCH and addColumn carry values in a QVariant, which needs the optional registered as a
// metatype.
Q_DECLARE_METATYPE(std::optional<Case>)

class TestRefusals : public QObject {
    Q_OBJECT

private slots:
    void backups_data();
    void backups();
    void pagesRestoredWithoutIndexes();

private:
    // Gives the targets a folder that exists and starts empty, so a file found there after a
    // refusal can only come from the run.
    QTemporaryDir dir_;
};

// An empty mismatch stands for a refusal that is not about encryption: the exception must then be
// a RequestRefused but not an EncryptionMismatch.
void TestRefusals::backups_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("recipients");
    QTest::addColumn<std::optional<Case>>("mismatch");
    QTest::addColumn<QString>("commandLineText");
    const QString plain = dir_.filePath("base.gbz");
    QTest::newRow(".age without recipients")
        << dir_.filePath("base.gbz.age") << false << std::optional(Case::NoRecipients)
        << "Une sauvegarde .age est chiffrée : donnez la clé publique de son destinataire "
           "(--encrypt-to ou --recipients-file)";
    QTest::newRow(".nbz with recipients")
        << dir_.filePath("base.nbz") << true << std::optional(Case::EncryptedPages)
        << "Une sauvegarde page par page (.nbz) ne se chiffre pas : faites une sauvegarde "
           "logique .gbz.age";
    QTest::newRow(".gbz with recipients")
        << plain << true << std::optional(Case::PlainName)
        << "Une sauvegarde chiffrée se nomme .gbz.age ou .gbk.age : " + plain;
    // This path comes from the program itself, not from dir_, so the file may already exist before
    // the test.
    const QString work = QString::fromStdString(WorkFile::path());
    QTest::newRow("the working file") << work << false << std::optional<Case>()
                                      << "Le fichier à créer " + work +
                                             " est le fichier de travail du programme : "
                                             "choisissez un autre fichier";
}

// Runs the operation for real and checks the refusal twice: by its type, then by the words
// FailureText gives the command line for the same exception.
void TestRefusals::backups() {
    QFETCH(QString, target);
    QFETCH(bool, recipients);
    QFETCH(std::optional<Case>, mismatch);
    QFETCH(QString, commandLineText);
    BackupRequest request;
    request.login = {"localhost", "sysdba", "x"};
    // No such database is expected to exist: the refusal has to come from the request alone. Only
    // RequestRefused is caught, so a failure of another type fails the test.
    request.database = "/nowhere/base.fdb";
    request.target = target.toStdString();
    if (recipients)
        request.keys.recipients.push_back(AgeIdentity::generate().recipient());
    RecordingObserver observer;
    try {
        BackupOperation::run(request, observer);
        QFAIL("the backup was not refused");
    } catch (const RequestRefused& e) {
        // The cast gives null for a refusal of another type, which becomes nullopt: for the
        // working file, nullopt equals the row's empty mismatch.
        const auto* typed = dynamic_cast<const EncryptionMismatch*>(&e);
        QCOMPARE(typed ? std::optional(typed->mismatch()) : std::nullopt, mismatch);
        QCOMPARE(QString::fromStdString(FailureText::of(e)), commandLineText);
    }
    // A refused backup must not leave a file at its target. The working file is exempt, as its
    // presence says nothing about this run.
    QVERIFY(!QFileInfo::exists(target) || target == QString::fromStdString(WorkFile::path()));
}

// Checks the type alone, not the text; a class derived from RequestRefused would pass too.
void TestRefusals::pagesRestoredWithoutIndexes() {
    RestoreRequest request{{"localhost", "sysdba", "x"},
                           dir_.filePath("base.nbz").toStdString(),
                           "/nowhere/base.fdb",
                           true};
    RecordingObserver observer;
    QVERIFY_THROWS_EXCEPTION(RequestRefused, RestoreOperation::run(request, observer));
}

QTEST_GUILESS_MAIN(TestRefusals)
#include "tst_refusals.moc"
