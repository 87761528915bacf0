#include "dialogs/FormPassU.h"
#include "ui_FormPassU.h"

#include "dialogs/PasswordHash.h"
#include "dialogs/StandardErrorBox.h"
#include "dialogs/WindowPlacement.h"
#include "utils/SystemSettings.h"

#include <QKeyEvent>
#include <QMessageBox>

namespace {

constexpr int ModalResultOk = 1;
constexpr int ModalResultCancel = 2;

QFont sansSerif13() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(13);
    return font;
}

} // namespace

TFormPass::TFormPass(QWidget* parent) : QDialog(parent), FUi(std::make_unique<Ui::TFormPass>()) {
    FUi->setupUi(this);
    // Fixed dialog frame, a title without buttons or system menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    setFont(sansSerif13());
    FUi->LabelMsg->setFont(sansSerif13());
    FUi->SkinLabel2->setFont(sansSerif13());
    // Its style sheet keeps it from taking the window's font.
    FUi->EditPasse->setFont(sansSerif13());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    for (QWidget* control : findChildren<QWidget*>()) {
        control->installEventFilter(this);
    }
    connect(FUi->Valider, &QPushButton::clicked, this, &TFormPass::ValiderClick);
    connect(FUi->Annuler, &QPushButton::clicked, this, [this] { done(ModalResultCancel); });
    FormCreate();
}

TFormPass::~TFormPass() = default;

void TFormPass::FormCreate() {
    FMasterCode = SystemSetting("MasterCode");
}

bool TFormPass::AskPassword(const QString& ExpectedPassword) {
    TFormPass form;
    if (!ExpectedPassword.isEmpty()) {
        form.FExpectedPassword = ExpectedPassword;
    }
    return form.exec() == ModalResultOk;
}

void TFormPass::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(*this);
    FUi->EditPasse->setFocus();
}

// The key goes on to the control afterwards: the filter never consumes it.
bool TFormPass::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        FormKeyDown(static_cast<QKeyEvent*>(event)->key());
    }
    return QDialog::eventFilter(watched, event);
}

void TFormPass::FormKeyDown(int Key) {
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        ValiderClick();
    } else if (Key == Qt::Key_Escape) {
        done(ModalResultCancel);
    }
}

void TFormPass::reject() {
    done(ModalResultCancel);
}

void TFormPass::ValiderClick() {
    setResult(0);
    const QString entry = FUi->EditPasse->text();
    if (EntryUnlocks(entry.toStdString(), FExpectedPassword.toStdString(), FMasterCode)) {
        done(ModalResultOk);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(),
                    QStringLiteral("Mot de passe incorrect"), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("PasswordRefusedBox"));
    box.exec();
    FUi->EditPasse->clear();
    FUi->EditPasse->setFocus();
}
