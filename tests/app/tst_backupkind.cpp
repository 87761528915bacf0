// The window's choice between a logical and a page-level backup: the
// choice and the file name's extension follow each other, and the request
// gets the level the choice means.
#include "app/BackupKind.h"
#include "app/SaveRestoreU.h"
#include "ui_SaveRestoreU.h"

#include "EnvironmentScope.h"

#include <QTemporaryDir>
#include <QtTest>

using Kind = BackupKind::Kind;
// Lets a Kind travel through QtTest's data columns and QFETCH, which store values as QVariant
// does.
Q_DECLARE_METATYPE(BackupKind::Kind)

class TestBackupKind : public QObject {
    Q_OBJECT
private slots:
    void fileNames_data();
    void fileNames();
    void kindOfName_data();
    void kindOfName();
    void levels();
    void windowFollowsTheName();
};

void TestBackupKind::fileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("logical to pages") << "/b/base.gbz" << Kind::Pages << "/b/base.nbz";
    QTest::newRow("plain to incremental")
        << "/b/base.gbk" << Kind::IncrementalPages << "/b/base.nbz";
    // Upper case counts as the same extension: .NBZ is recognised and replaced by .gbz.
    QTest::newRow("pages to logical") << "/b/base.NBZ" << Kind::Logical << "/b/base.gbz";
    QTest::newRow("a plain backup stays plain") << "/b/base.gbk" << Kind::Logical << "/b/base.gbk";
    QTest::newRow("pages stay pages") << "/b/base.nbz" << Kind::IncrementalPages << "/b/base.nbz";
    QTest::newRow("a pattern's date kept")
        << "/b/{database}_{date}.gbz" << Kind::Pages << "/b/{database}_{date}.nbz";
    // The dot in the folder /b.d is not an extension, so the name gets none added.
    QTest::newRow("no extension yet") << "/b.d/base" << Kind::Pages << "/b.d/base";
    QTest::newRow("empty") << "" << Kind::Pages << "";
}

void TestBackupKind::fileNames() {
    QFETCH(QString, name);
    QFETCH(Kind, kind);
    QFETCH(QString, expected);
    QCOMPARE(BackupKind::fileNameFor(name, kind), expected);
}

// Pages and IncrementalPages share .nbz, so the name alone cannot tell them apart: the current
// choice decides, and only a logical one moves to Pages. A name without an extension leaves the
// choice as it was.
void TestBackupKind::kindOfName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Kind>("current");
    QTest::addColumn<Kind>("expected");
    QTest::newRow(".nbz, was logical") << "a.nbz" << Kind::Logical << Kind::Pages;
    QTest::newRow(".nbz, stays incremental")
        << "a.nbz" << Kind::IncrementalPages << Kind::IncrementalPages;
    QTest::newRow(".gbz, was incremental") << "a.gbz" << Kind::IncrementalPages << Kind::Logical;
    QTest::newRow("being typed") << "/backups/a" << Kind::IncrementalPages
                                 << Kind::IncrementalPages;
}

void TestBackupKind::kindOfName() {
    QFETCH(QString, name);
    QFETCH(Kind, current);
    QFETCH(Kind, expected);
    QCOMPARE(BackupKind::ofFileName(name, current), expected);
}

// Page-level each time a level 0; incremental by the rule, with a level 0
// every week.
void TestBackupKind::levels() {
    BackupRequest request;
    // A level set beforehand shows that applyTo replaces it: 2 becomes 0 for Pages, then no level
    // at all for IncrementalPages, which must clear the 0 left by the call before.
    request.level = 2;
    BackupKind::applyTo(Kind::Pages, request);
    QCOMPARE(request.level, std::optional<std::uint32_t>(0));
    BackupKind::applyTo(Kind::IncrementalPages, request);
    QVERIFY(!request.level);
    QCOMPARE(request.fullEveryDays, std::optional<int>(7));
    QVERIFY(BackupKind::advice(Kind::Pages).contains(QStringLiteral("même version majeure")));
    QVERIFY(BackupKind::advice(Kind::Logical).contains(QStringLiteral("toute version")));
}

// In the window: choosing changes the name's extension and the tip, typing
// a name changes the choice.
void TestBackupKind::windowFollowsTheName() {
    QTemporaryDir settings;
    // Set before the window is built, and declared before it, so the temporary configuration
    // folder is in place for the window's whole life.
    EnvironmentScope environment;
    environment.set("XDG_CONFIG_HOME", settings.path());
    TFormSaveRestore window;
    auto* ui = window.ui();
    ui->FilenameEditSave->setText(QStringLiteral("/b/base.gbz"));
    // The box's index is compared with the enumerator's value, so its entries must stay in the
    // order of Kind.
    QCOMPARE(ui->ComboBoxKind->currentIndex(), static_cast<int>(Kind::Logical));
    ui->ComboBoxKind->setCurrentIndex(static_cast<int>(Kind::IncrementalPages));
    QCOMPARE(ui->FilenameEditSave->text(), QStringLiteral("/b/base.nbz"));
    QVERIFY(ui->ComboBoxKind->toolTip().contains(QStringLiteral("version majeure")));
    // The choice is IncrementalPages at this point, so the move to Logical can only come from the
    // new name.
    ui->FilenameEditSave->setText(QStringLiteral("/b/other.gbk"));
    QCOMPARE(ui->ComboBoxKind->currentIndex(), static_cast<int>(Kind::Logical));
    QVERIFY(ui->ComboBoxKind->toolTip().contains(QStringLiteral("toute version")));
}

// The test builds a real window, so it needs the full GUI application and not the guiless one.
QTEST_MAIN(TestBackupKind)
#include "tst_backupkind.moc"
