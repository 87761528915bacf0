/*
 * Runs a modal password prompt and reports whether the entry unlocked it. AskPassword puts the
 * expected password into a fresh dialog whose constructor has already loaded the master code hash,
 * then blocks in exec() until done() gives a result code. The Valider button and the Enter keys
 * lead to the same check in ValiderClick. A refused entry leaves the dialog open for another try.
 */
#include "dialogs/FormPassU.h"
#include "ui_FormPassU.h"

#include "dialogs/PasswordHash.h"
#include "dialogs/StandardErrorBox.h"
#include "dialogs/WindowPlacement.h"
#include "utils/SystemSettings.h"

#include <QKeyEvent>
#include <QMessageBox>

namespace {

constexpr int modalResultOk = 1;
// Differs from both QDialog::Accepted (1) and QDialog::Rejected (0); AskPassword counts every
// result other than modalResultOk as a refusal.
constexpr int modalResultCancel = 2;

QFont sansSerif13() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(13);
    return font;
}

} // namespace

TFormPass::TFormPass(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TFormPass>()) {
    ui_->setupUi(this);
    // Fixed dialog frame, a title without buttons or system menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    setFont(sansSerif13());
    ui_->LabelMsg->setFont(sansSerif13());
    ui_->SkinLabel2->setFont(sansSerif13());
    // Its style sheet keeps it from taking the window's font.
    ui_->EditPasse->setFont(sansSerif13());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    // Must follow setupUi, which creates the controls: a control added later would not have its
    // keys watched.
    for (QWidget* control : findChildren<QWidget*>()) {
        control->installEventFilter(this);
    }
    connect(ui_->Valider, &QPushButton::clicked, this, &TFormPass::ValiderClick);
    connect(ui_->Annuler, &QPushButton::clicked, this, [this] { done(modalResultCancel); });
    FormCreate();
}

TFormPass::~TFormPass() = default;

void TFormPass::FormCreate() {
    masterCode_ = SystemSetting("MasterCode");
}

bool TFormPass::AskPassword(const QString& expectedPassword) {
    TFormPass form;
    if (!expectedPassword.isEmpty()) {
        form.expectedPassword_ = expectedPassword;
    }
    return form.exec() == modalResultOk;
}

void TFormPass::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Done here because frameExtent needs the native window, which exists by the time of the show
    // event.
    centreOnScreen(*this);
    ui_->EditPasse->setFocus();
}

// The key goes on to the control afterwards: the filter never consumes it.
bool TFormPass::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        FormKeyDown(static_cast<QKeyEvent*>(event)->key());
    }
    return QDialog::eventFilter(watched, event);
}

void TFormPass::FormKeyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        ValiderClick();
    } else if (key == Qt::Key_Escape) {
        done(modalResultCancel);
    }
}

void TFormPass::reject() {
    // QDialog's own reject would end with 0, so this keeps one cancel code for every way out.
    done(modalResultCancel);
}

void TFormPass::ValiderClick() {
    setResult(0);
    const QString entry = ui_->EditPasse->text();
    // toStdString gives UTF-8, so the comparison and the hash check both work on the UTF-8 bytes
    // of the entry.
    if (entryUnlocks(entry.toStdString(), expectedPassword_.toStdString(), masterCode_)) {
        done(modalResultOk);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(),
                    QStringLiteral("Mot de passe incorrect"), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("PasswordRefusedBox"));
    box.exec();
    ui_->EditPasse->clear();
    ui_->EditPasse->setFocus();
}
