// Starting the program without the database client library.
#include "ModalDialog.h"
#include "app/ProgramEntry.h"
#include "app/SaveRestoreU.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QtTest>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void missingLibraryStopsBeforeTheWindow();
};

void TestStartup::missingLibraryStopsBeforeTheWindow() {
    QString title;
    QString text;
    bool windowShown = false;
    // The box is read and answered inside this callback, because its answer is what lets
    // runSaveRestore() go on and return. The strings are copied out, since the box is gone by the
    // time they are checked.
    ModalDialog<QMessageBox> modal([&](QMessageBox& box) {
        title = box.windowTitle();
        text = box.text();
        // topLevelWidgets() lists hidden windows too, so a main window that was made but not yet
        // shown would also be found.
        for (QWidget* widget : QApplication::topLevelWidgets())
            windowShown |= qobject_cast<TFormSaveRestore*>(widget) != nullptr;
        box.button(QMessageBox::Ok)->click();
    });
    QCOMPARE(runSaveRestore(), 1);
    QVERIFY2(modal.handled(), qPrintable(modal.failure()));
    QCOMPARE(title, QStringLiteral("Erreur d'application"));
    QVERIFY2(text.contains(QStringLiteral("InterBase library gds32.dll not found in the path. "
                                          "Please install InterBase to use this functionality")),
             qPrintable(text));
    QVERIFY(!windowShown);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
