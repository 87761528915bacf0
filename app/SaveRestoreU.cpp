#include "app/SaveRestoreU.h"

#include "ui_SaveRestoreU.h"

#include "dialogs/FormPassU.h"
#include "dialogs/FormShowMessage.h"
#include "dialogs/StandardErrorBox.h"
#include "exceptions/Exception.h"
#include "utils/FonctionsUtiles.h"
#include "utils/SystemSettings.h"
#include "workflow/BackupOperation.h"
#include "workflow/ClientLibrary.h"
#include "workflow/RestoreOperation.h"
#include "workflow/TerminationSignals.h"
#include "workflow/progress/ProgressText.h"
#include "workflow/workfolder/KilledRun.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kLogHeight = 118;
// PageControl1 keeps these distances to the right and bottom of PanelMain.
constexpr int kPagesRightGap = 27;
constexpr int kPagesBottomGap = 24;
// Between the busy panel's text and its cancel button.
constexpr int kCancelGap = 16;
// The progress bar and the time left, above the panel's text.
constexpr int kProgressWidth = 320;
constexpr int kProgressMargin = 20;
constexpr int kProgressHeight = 20;
constexpr int kProgressAbove = 62;
constexpr int kTimeLeftAbove = 38;
constexpr int kTimeLeftHeight = 17;

// The warning of the restore without indexes. The double quote stands where an
// apostrophe would: the text is kept exactly as users know it.
const QString kNoIndexWarning =
    QStringLiteral("Attention la restauration sans index ne permet pas d\"utiliser la base. "
                   "Elle permet seulement de récupérer les données par la suite");
const QString kNoIndexQuestion =
    QStringLiteral("Confirmer la restauration sans index\r\r") + kNoIndexWarning;

std::string utf8(const QString& text) {
    return text.toStdString();
}
QString qstr(const std::string& text) {
    return QString::fromStdString(text);
}

QFont namedFont(const QString& family, int pixels) {
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

} // namespace

TFormSaveRestore::TFormSaveRestore(QWidget* parent)
    : QWidget(parent), FUi(std::make_unique<Ui::TFormSaveRestore>()) {
    ClientLibrary::load();
    FUi->setupUi(this);
    setFont(namedFont(QStringLiteral("MS Sans Serif"), 13));
    FUi->CheckBoxNoIndex->setFont(namedFont(QStringLiteral("MS Sans Serif"), 11));
    FUi->CheckBoxVerify->setFont(namedFont(QStringLiteral("MS Sans Serif"), 11));
    for (QLabel* label : {FUi->Label1, FUi->Label2, FUi->Label4, FUi->Label5, FUi->Label6,
                          FUi->Label7, FUi->LabelCount})
        label->adjustSize();
    FUi->EditPass->setText(QString::fromStdString(SystemSetting("DefaultPassword")));
    FUi->EditPass->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));

    connect(FUi->ButtonSave, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ButtonSaveClick(); }); });
    connect(FUi->ButtonRestore, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ButtonRestoreClick(); }); });
    connect(FUi->ButtonUndo, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ButtonUndoClick(); }); });
    connect(FUi->CheckBoxNoIndex, &QCheckBox::toggled, this,
            [this] { RunGuarded([this] { CheckBoxNoIndexClick(); }); });
    connect(FUi->ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
    connect(&TerminationSignals::install(), &TerminationSignals::requested, this,
            [this] { TerminationRequested(); });
    move(268, 194);
    LayOut();
    FormCreate();
    // A run that was killed may have left a database half restored: the log
    // says so before anything else is done.
    KilledRun::tidyUpAtStart(LoginShown(), [this](const std::string& line) { logLine(line); });
}

TFormSaveRestore::~TFormSaveRestore() {
    FormDestroy();
}

void TFormSaveRestore::FormCreate() {
    try {
        LoadSettings();
    } catch (...) {
        // A value that cannot be read leaves it and the later ones as designed.
    }
}

void TFormSaveRestore::FormDestroy() {
    try {
        SaveSettings();
    } catch (...) {
        // The window goes away all the same; nothing is said about it.
    }
}

void TFormSaveRestore::LoadSettings() {
    FUi->EditServeur->setText(qstr(ReadAppSetting(true, "server", "localhost")));
    FUi->EditBaseName->setText(qstr(ReadAppSetting(true, "basename", "")));
    FUi->FilenameEditRestore->setInitialDir(
        qstr(ReadAppSetting(true, "FilenameEditRestoreInitialDir", "")));
    FUi->FilenameEditSave->setText(qstr(ReadAppSetting(true, "baseSave", "")));
    FUi->CheckBoxVerify->setChecked(ReadAppSetting(true, "verifySave", "0") == "1");
}

void TFormSaveRestore::SaveSettings() {
    WriteAppSetting(true, "server", utf8(FUi->EditServeur->text()));
    WriteAppSetting(true, "basename", utf8(FUi->EditBaseName->Text()));
    WriteAppSetting(true, "FilenameEditRestoreInitialDir",
                    utf8(FUi->FilenameEditRestore->InitialDir()));
    WriteAppSetting(true, "baseSave", utf8(FUi->FilenameEditSave->text()));
    WriteAppSetting(true, "verifySave", FUi->CheckBoxVerify->isChecked() ? "1" : "0");
}

void TFormSaveRestore::SetBusy(bool busy) {
    // A close asked for while busy happens once the operation is over.
    if (!busy && FBusy && FCloseRequested)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    if (busy) {
        ShowProgress({});
        FUi->LabelCount->clear();
        FUi->MemoLog->clear();
        FLineCount = 0;
    }
    FBusy = busy;
    FBusyPanelFills = true;
    FUi->PanelEnCours->setVisible(busy);
    FUi->PanelMain->setVisible(!busy);
    LayOut();
    repaint();
}

void TFormSaveRestore::ButtonSaveClick() {
    QString failure;
    bool failed = false;
    try {
        SetBusy(true);
        RunOperation(Running::Backup,
                     [this] { BackupOperation::run(BackupRequestShown(), *this); });
        ShowOutcome(QStringLiteral("sauvegarde terminée"));
    } catch (const std::exception& e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    }
    SetBusy(false);
    if (failed)
        ShowOutcome(failure);
}

void TFormSaveRestore::ButtonUndoClick() {
    RunRestore([this](const RestoreRequest& request) { RestoreOperation::undo(request, *this); },
               QStringLiteral("la base est remise comme avant la dernière restauration"));
}

void TFormSaveRestore::ButtonRestoreClick() {
    RunRestore([this](const RestoreRequest& request) { RestoreOperation::run(request, *this); },
               QStringLiteral("restauration terminée"));
}

void TFormSaveRestore::RunRestore(const std::function<void(const RestoreRequest&)>& operation,
                                  const QString& done) {
    // The window leaves the busy state on every path, before a failure is shown.
    struct LeaveBusy {
        TFormSaveRestore* window;
        ~LeaveBusy() { window->SetBusy(false); }
    } leaveBusy{this};
    RestoreRequest request = RestoreRequestShown();
    SetBusy(true);
    try {
        RunOperation(Running::Restore, [&] { operation(request); });
    } catch (const std::exception& e) {
        if (!EndRequested())
            throw;
        ShowOutcome(QString::fromUtf8(e.what()));
        return;
    }
    ShowOutcome(done);
}

BackupRequest TFormSaveRestore::BackupRequestShown() const {
    return {LoginShown(), utf8(FUi->EditBaseName->Text()), utf8(FUi->FilenameEditSave->text()),
            FUi->CheckBoxVerify->isChecked()};
}

RestoreRequest TFormSaveRestore::RestoreRequestShown() const {
    return {LoginShown(), utf8(FUi->FilenameEditRestore->FileName()),
            utf8(FUi->EditBaseName->Text()), FUi->CheckBoxNoIndex->isChecked()};
}

ServiceLogin TFormSaveRestore::LoginShown() const {
    return {utf8(FUi->EditServeur->text()), utf8(FUi->EditUser->text()),
            utf8(FUi->EditPass->text())};
}

void TFormSaveRestore::RunOperation(Running kind, const std::function<void()>& operation) {
    FRunning = kind;
    FCancelClicked = false;
    // A backup can stop all through; a restore only until the server starts.
    ShowCancel(kind == Running::Backup);
    struct Finished {
        TFormSaveRestore* window;
        ~Finished() {
            window->FRunning = Running::None;
            window->ShowCancel(false);
        }
    } finished{this};
    operation();
}

void TFormSaveRestore::ButtonCancelClick() {
    FCancelClicked = true;
    FUi->ButtonCancel->setEnabled(false);
}

void TFormSaveRestore::ShowCancel(bool shown) {
    FUi->ButtonCancel->setEnabled(true);
    FUi->ButtonCancel->setVisible(shown);
}

void TFormSaveRestore::ShowOutcome(const QString& text) {
    // Once the program was asked to end, nobody may be there to answer a box.
    if (EndRequested())
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    else
        ShowInfoMessage(text);
}

void TFormSaveRestore::TerminationRequested() {
    FCloseRequested = true;
    // A backup stops at its next line and leaves the target as it was; a
    // restore is let finish, and the window closes once it has.
    if (FRunning != Running::None)
        return;
    while (QWidget* modal = QApplication::activeModalWidget())
        if (!modal->close())
            break;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TFormSaveRestore::CheckBoxNoIndexClick() {
    if (!FUi->CheckBoxNoIndex->isChecked())
        return;
    if (TFormPass::AskPassword(QString()) && AskYesNo(kNoIndexQuestion, false, kNoIndexWarning))
        return;
    // Unchecking comes back here and stops at the first test.
    FUi->CheckBoxNoIndex->setChecked(false);
    throw Exception("sans index annulé");
}

void TFormSaveRestore::logLine(const std::string& line) {
    AppendLog(qstr(line));
}

void TFormSaveRestore::fetched(int fetchNumber) {
    // The server has started: a restore runs to its end from here.
    if (FRunning == Running::Restore)
        ShowCancel(false);
    CountFetch(fetchNumber);
}

void TFormSaveRestore::progressed(const OperationProgress& progress) {
    ShowProgress(progress);
}

void TFormSaveRestore::ShowProgress(const OperationProgress& progress) {
    // Nothing to go by: the line counter alone says the work goes on. (A
    // busy bar's animation, left running past the operation, kept the
    // closing box from becoming the active window.)
    FUi->ProgressBarOperation->setVisible(progress.percent >= 0);
    FUi->ProgressBarOperation->setValue(std::max(progress.percent, 0));
    FUi->LabelTimeLeft->setText(qstr(ProgressText::timeLeft(progress)));
}

void TFormSaveRestore::waiting() {
    if (FRunning == Running::Restore && !FUi->ButtonCancel->isVisible())
        ShowCancel(true);
    QCoreApplication::processEvents();
}

bool TFormSaveRestore::cancelRequested() {
    // A restore under way is not cut: asked to stop, it puts the previous
    // database back once the server is done.
    return FCancelClicked || EndRequested();
}

bool TFormSaveRestore::confirm(const std::string& question) {
    // Nobody may be there to answer once the program was asked to end.
    return !EndRequested() && AskYesNo(qstr(question), false, QString());
}

bool TFormSaveRestore::EndRequested() const {
    // The signal is seen here before the event loop has delivered it.
    return FCloseRequested || TerminationSignals::received() != 0;
}

void TFormSaveRestore::CountFetch(int fetchNumber) {
    FLineCount = fetchNumber;
    if (FLineCount % 10 == 0) {
        FUi->LabelCount->setText(QString::number(FLineCount));
        FUi->LabelCount->adjustSize();
        QCoreApplication::processEvents();
    }
}

void TFormSaveRestore::AppendLog(const QString& line) {
    FUi->MemoLog->appendPlainText(line);
}

void TFormSaveRestore::resizeEvent(QResizeEvent*) {
    LayOut();
}

void TFormSaveRestore::closeEvent(QCloseEvent* event) {
    // Closing while an operation runs would destroy the window under it.
    if (FBusy)
        event->ignore();
    else
        event->accept();
}

void TFormSaveRestore::LayOut() {
    const int logTop = height() - kLogHeight;
    FUi->MemoLog->setGeometry(0, logTop, width(), kLogHeight);
    FUi->PanelMain->setGeometry(0, 0, width(), logTop);
    const QRect pages = FUi->PageControl1->geometry();
    FUi->PageControl1->setGeometry(pages.x(), pages.y(), width() - pages.x() - kPagesRightGap,
                                   logTop - pages.y() - kPagesBottomGap);
    if (FBusyPanelFills)
        FUi->PanelEnCours->setGeometry(0, 0, width(), logTop);
    // Centred below the panel's text; the bar and the time left above it.
    const int panelWidth = FUi->PanelEnCours->width();
    const int middle = FUi->PanelEnCours->height() / 2;
    const QRect cancel = FUi->ButtonCancel->geometry();
    FUi->ButtonCancel->move((panelWidth - cancel.width()) / 2, middle + kCancelGap);
    const int barWidth = std::min(kProgressWidth, panelWidth - 2 * kProgressMargin);
    FUi->ProgressBarOperation->setGeometry((panelWidth - barWidth) / 2, middle - kProgressAbove,
                                           barWidth, kProgressHeight);
    FUi->LabelTimeLeft->setGeometry((panelWidth - barWidth) / 2, middle - kTimeLeftAbove, barWidth,
                                    kTimeLeftHeight);
}
