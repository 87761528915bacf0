/*
 * Builds the main window, then hands control to the event loop and returns its exit code.
 */
#include "app/ProgramEntry.h"

#include "app/SaveRestoreU.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>
#include <memory>

namespace {

void showFatalError(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Erreur d'application"), message,
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("FatalErrorBox"));
    box.exec();
}

} // namespace

int runSaveRestore() {
    // Declared outside the try block so that the window lives until the event loop has ended.
    std::unique_ptr<TFormSaveRestore> window;
    try {
        window = std::make_unique<TFormSaveRestore>();
    } catch (const std::exception& e) {
        showFatalError(QString::fromUtf8(e.what()));
        return 1;
    }
    window->show();
    return QApplication::exec();
}
