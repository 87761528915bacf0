#include "app/SaveRestoreU.h"

#include "ui_SaveRestoreU.h"

#include "app/WindowFailureText.h"
#include "dialogs/FormPassU.h"
#include "dialogs/FormShowMessage.h"
#include "dialogs/StandardErrorBox.h"
#include "exceptions/Exception.h"
#include "history/BackupStatus.h"
#include "history/DatabaseBackups.h"
#include "history/LastBackupText.h"
#include "history/OperationHistory.h"
#include "utils/FonctionsUtiles.h"
#include "utils/SystemSettings.h"
#include "workflow/BackupOperation.h"
#include "workflow/ClientLibrary.h"
#include "workflow/OperationOutcome.h"
#include "workflow/RestoreOperation.h"
#include "workflow/TerminationSignals.h"
#include "workflow/progress/ProgressText.h"
#include "workflow/safety/ServerName.h"
#include "workflow/storage/BackupFileName.h"
#include "workflow/storage/BackupKeyFiles.h"
#include "workflow/storage/StorageChoice.h"
#include "workflow/workfolder/KilledRun.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int logHeight = 118;
// PageControl1 keeps these distances to the right and bottom of PanelMain.
constexpr int pagesRightGap = 27;
constexpr int pagesBottomGap = 24;
// Between the busy panel's text and its cancel button.
constexpr int cancelGap = 16;
// The progress bar and the time left, above the panel's text.
constexpr int progressWidth = 320;
constexpr int progressMargin = 20;
constexpr int progressHeight = 20;
constexpr int progressAbove = 62;
constexpr int timeLeftAbove = 38;
constexpr int timeLeftHeight = 17;
// The line of the last good backup when it is too old.
const QColor tooOldColour(192, 0, 0);

// The warning of the restore without indexes. The double quote stands where an
// apostrophe would: the text is kept exactly as users know it.
const QString noIndexWarning =
    QStringLiteral("Attention la restauration sans index ne permet pas d\"utiliser la base. "
                   "Elle permet seulement de récupérer les données par la suite");
const QString noIndexQuestion =
    QStringLiteral("Confirmer la restauration sans index\r\r") + noIndexWarning;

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
    : QWidget(parent), ui_(std::make_unique<Ui::TFormSaveRestore>()) {
    ClientLibrary::load();
    ui_->setupUi(this);
    setFont(namedFont(QStringLiteral("MS Sans Serif"), 13));
    ui_->CheckBoxNoIndex->setFont(namedFont(QStringLiteral("MS Sans Serif"), 11));
    ui_->CheckBoxVerify->setFont(namedFont(QStringLiteral("MS Sans Serif"), 11));
    ui_->LabelLastBackup->setFont(namedFont(QStringLiteral("MS Sans Serif"), 11));
    maxBackupAgeHours_ = BackupStatus::configuredMaxAgeHours();
    for (QLabel* label : {ui_->Label1, ui_->Label2, ui_->Label4, ui_->Label5, ui_->Label6,
                          ui_->Label7, ui_->LabelCount})
        label->adjustSize();
    ui_->EditPass->setText(QString::fromStdString(SystemSetting("DefaultPassword")));
    ui_->EditPass->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));

    connect(ui_->ButtonSave, &QPushButton::clicked, this,
            [this] { runGuarded([this] { ButtonSaveClick(); }); });
    connect(ui_->ButtonRestore, &QPushButton::clicked, this,
            [this] { runGuarded([this] { ButtonRestoreClick(); }); });
    connect(ui_->ButtonUndo, &QPushButton::clicked, this,
            [this] { runGuarded([this] { ButtonUndoClick(); }); });
    connect(ui_->CheckBoxNoIndex, &QCheckBox::toggled, this,
            [this] { runGuarded([this] { CheckBoxNoIndexClick(); }); });
    connect(ui_->ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
    ui_->ComboBoxKind->addItems(BackupKind::choices());
    showKindAdvice();
    connect(ui_->ComboBoxKind, &QComboBox::currentIndexChanged, this, [this] {
        showKindAdvice();
        const QString name = BackupKind::fileNameFor(ui_->FilenameEditSave->text(), kindShown());
        if (name != ui_->FilenameEditSave->text())
            ui_->FilenameEditSave->setText(name);
    });
    connect(ui_->FilenameEditSave, &QLineEdit::textChanged, this, [this](const QString& name) {
        ui_->ComboBoxKind->setCurrentIndex(
            static_cast<int>(BackupKind::ofFileName(name, kindShown())));
    });
    connect(ui_->EditServeur, &QLineEdit::textChanged, this, [this] { showLastBackup(); });
    connect(ui_->EditBaseName->lineEdit(), &QLineEdit::textChanged, this,
            [this] { showLastBackup(); });
    connect(&TerminationSignals::install(), &TerminationSignals::requested, this,
            [this] { terminationRequested(); });
    move(268, 194);
    layOut();
    FormCreate();
    showLastBackup();
    // A run that was killed may have left a database half restored: the log
    // says so before anything else is done.
    KilledRun::tidyUpAtStart(
        loginShown(), [this](const std::string& line) { logLine(line); },
        [this](const std::string& server, const std::string& database) {
            return undoNamed(server, database);
        });
}

TFormSaveRestore::~TFormSaveRestore() {
    FormDestroy();
}

void TFormSaveRestore::FormCreate() {
    try {
        loadSettings();
    } catch (...) {
        // A value that cannot be read leaves it and the later ones as designed.
    }
}

void TFormSaveRestore::FormDestroy() {
    try {
        saveSettings();
    } catch (...) {
        // The window goes away all the same; nothing is said about it.
    }
}

void TFormSaveRestore::loadSettings() {
    ui_->EditServeur->setText(qstr(ReadAppSetting(true, "server", "localhost")));
    ui_->EditBaseName->setText(qstr(ReadAppSetting(true, "basename", "")));
    ui_->FilenameEditRestore->setInitialDir(
        qstr(ReadAppSetting(true, "FilenameEditRestoreInitialDir", "")));
    ui_->FilenameEditSave->setText(qstr(ReadAppSetting(true, "baseSave", "")));
    ui_->CheckBoxVerify->setChecked(ReadAppSetting(true, "verifySave", "0") == "1");
    ui_->FilenameEditRecipients->setText(qstr(ReadAppSetting(true, "recipientsFile", "")));
}

void TFormSaveRestore::saveSettings() {
    WriteAppSetting(true, "server", utf8(ui_->EditServeur->text()));
    WriteAppSetting(true, "basename", utf8(ui_->EditBaseName->text()));
    WriteAppSetting(true, "FilenameEditRestoreInitialDir",
                    utf8(ui_->FilenameEditRestore->initialDir()));
    WriteAppSetting(true, "baseSave", utf8(ui_->FilenameEditSave->text()));
    WriteAppSetting(true, "verifySave", ui_->CheckBoxVerify->isChecked() ? "1" : "0");
    WriteAppSetting(true, "recipientsFile", utf8(ui_->FilenameEditRecipients->text()));
}

void TFormSaveRestore::SetBusy(bool busy) {
    // A close asked for while busy happens once the operation is over.
    if (!busy && busy_ && closeRequested_)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    if (busy) {
        showProgress({});
        ui_->LabelCount->clear();
        ui_->MemoLog->clear();
        lineCount_ = 0;
    }
    busy_ = busy;
    busyPanelFills_ = true;
    ui_->PanelEnCours->setVisible(busy);
    ui_->PanelMain->setVisible(!busy);
    layOut();
    repaint();
}

void TFormSaveRestore::ButtonSaveClick() {
    QString failure;
    bool failed = false;
    try {
        SetBusy(true);
        const BackupRequest request = backupRequestShown();
        const HistoryRecord record =
            recordShown(QStringLiteral("backup"), QString::fromStdString(request.target),
                        QStringLiteral("sauvegarde terminée"));
        runOperation(
            Running::Backup,
            [&](HistoryRecord& done) {
                const BackupOutcome made = BackupOperation::run(request, *this);
                done.verified = made.verified;
                done.bytes = static_cast<qint64>(made.bytes);
                done.kind = QString::fromStdString(made.kind);
                done.level = static_cast<int>(made.level);
            },
            record);
        showOutcome(QStringLiteral("sauvegarde terminée"));
    } catch (const std::exception& e) {
        failed = true;
        failure = WindowFailureText::of(e);
    }
    SetBusy(false);
    if (failed)
        showOutcome(failure);
}

void TFormSaveRestore::ButtonUndoClick() {
    runRestore([this](const RestoreRequest& request) { RestoreOperation::undo(request, *this); },
               recordShown(QStringLiteral("undo"), QString(),
                           QStringLiteral("la base est remise comme avant la dernière "
                                          "restauration")));
}

void TFormSaveRestore::ButtonRestoreClick() {
    runRestore([this](const RestoreRequest& request) { RestoreOperation::run(request, *this); },
               recordShown(QStringLiteral("restore"), ui_->FilenameEditRestore->fileName(),
                           QStringLiteral("restauration terminée")));
}

void TFormSaveRestore::runRestore(const std::function<void(const RestoreRequest&)>& operation,
                                  const HistoryRecord& record) {
    // The window leaves the busy state on every path, before a failure is shown.
    struct LeaveBusy {
        TFormSaveRestore* window;
        ~LeaveBusy() { window->SetBusy(false); }
    } leaveBusy{this};
    RestoreRequest request = restoreRequestShown();
    SetBusy(true);
    try {
        runOperation(
            Running::Restore,
            [&](HistoryRecord& done) {
                operation(request);
                done.bytes = done.file.isEmpty()
                                 ? 0
                                 : static_cast<qint64>(StorageChoice::sizeOf(utf8(done.file)));
            },
            record);
    } catch (const std::exception& e) {
        if (!endRequested())
            throw;
        showOutcome(WindowFailureText::of(e));
        return;
    }
    showOutcome(record.message);
}

BackupRequest TFormSaveRestore::backupRequestShown() const {
    BackupRequest request{loginShown(), utf8(ui_->EditBaseName->text()),
                          utf8(ui_->FilenameEditSave->text()), ui_->CheckBoxVerify->isChecked()};
    request.keys = keysShown();
    BackupKind::applyTo(kindShown(), request);
    return request;
}

BackupKind::Kind TFormSaveRestore::kindShown() const {
    return static_cast<BackupKind::Kind>(std::max(ui_->ComboBoxKind->currentIndex(), 0));
}

void TFormSaveRestore::showKindAdvice() {
    ui_->ComboBoxKind->setToolTip(BackupKind::advice(kindShown()));
}

RestoreRequest TFormSaveRestore::restoreRequestShown() const {
    RestoreRequest request{loginShown(), utf8(ui_->FilenameEditRestore->fileName()),
                           utf8(ui_->EditBaseName->text()), ui_->CheckBoxNoIndex->isChecked()};
    request.keys = keysShown();
    return request;
}

// The files of keys named on the pages; a backup is encrypted only when its
// name ends in .age, so that a recipients file kept in the settings does not
// change what a .gbz is.
BackupKeys TFormSaveRestore::keysShown() const {
    BackupKeys keys;
    const std::string recipients = utf8(ui_->FilenameEditRecipients->fileName());
    const std::string identity = utf8(ui_->FilenameEditIdentity->fileName());
    if (!recipients.empty() &&
        BackupFileName::isEncryptedTarget(utf8(ui_->FilenameEditSave->text())))
        keys.recipients = BackupKeyFiles::recipients(recipients);
    if (!identity.empty())
        keys.identities = BackupKeyFiles::identities(identity);
    return keys;
}

ServiceLogin TFormSaveRestore::loginShown() const {
    return {utf8(ui_->EditServeur->text()), utf8(ui_->EditUser->text()),
            utf8(ui_->EditPass->text())};
}

HistoryRecord TFormSaveRestore::recordShown(const QString& operation, const QString& file,
                                            const QString& done) const {
    HistoryRecord record;
    record.operation = operation;
    record.server = QString::fromStdString(ServerName::normalised(utf8(ui_->EditServeur->text())));
    record.database = ui_->EditBaseName->text();
    record.file =
        file.isEmpty() ? file : QString::fromStdString(StorageChoice::fullName(utf8(file)));
    record.message = done;
    return record;
}

void TFormSaveRestore::runOperation(Running kind,
                                    const std::function<void(HistoryRecord&)>& operation,
                                    HistoryRecord record) {
    record.time = QDateTime::currentDateTime();
    QElapsedTimer clock;
    clock.start();
    try {
        runCancellable(kind, [&] { operation(record); });
    } catch (const std::exception& e) {
        record.outcome = QString::fromStdString(OperationOutcome::of(e));
        record.message = WindowFailureText::of(e);
        record.verified = false;
        record.seconds = static_cast<double>(clock.elapsed()) / 1000.0;
        remember(record);
        throw;
    }
    record.outcome = QString::fromStdString(OperationOutcome::done);
    record.seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    remember(record);
}

void TFormSaveRestore::remember(const HistoryRecord& record) {
    const OperationHistory history;
    try {
        history.append(record);
    } catch (const std::system_error& e) {
        logLine("L'historique " + history.file().path() +
                " n'a pas pu être écrit : " + e.code().message());
    }
    showLastBackup();
}

void TFormSaveRestore::showLastBackup() {
    const OperationHistory history;
    const QFileInfo file(QString::fromStdString(history.file().path()));
    if (file.lastModified() != historyRead_ || file.size() != historySize_) {
        historyRead_ = file.lastModified();
        historySize_ = file.size();
        try {
            history_ = history.records();
        } catch (const std::system_error&) {
            // Nothing to tell of a history that cannot be read.
            history_.clear();
        }
    }
    const std::optional<DatabaseBackups> backups = DatabaseBackups::of(
        history_, QString::fromStdString(ServerName::normalised(utf8(ui_->EditServeur->text()))),
        ui_->EditBaseName->text());
    const QDateTime now = QDateTime::currentDateTime();
    ui_->LabelLastBackup->setText(LastBackupText::line(backups, now));
    QPalette palette = ui_->LabelLastBackup->palette();
    palette.setColor(QPalette::WindowText, LastBackupText::tooOld(backups, now, maxBackupAgeHours_)
                                               ? tooOldColour
                                               : this->palette().color(QPalette::WindowText));
    ui_->LabelLastBackup->setPalette(palette);
}

void TFormSaveRestore::runCancellable(Running kind, const std::function<void()>& operation) {
    running_ = kind;
    cancelClicked_ = false;
    // A backup can stop all through; a restore only until the server starts.
    showCancel(kind == Running::Backup);
    struct Finished {
        TFormSaveRestore* window;
        ~Finished() {
            window->running_ = Running::None;
            window->showCancel(false);
        }
    } finished{this};
    operation();
}

void TFormSaveRestore::ButtonCancelClick() {
    cancelClicked_ = true;
    ui_->ButtonCancel->setEnabled(false);
}

void TFormSaveRestore::showCancel(bool shown) {
    ui_->ButtonCancel->setEnabled(true);
    ui_->ButtonCancel->setVisible(shown);
}

void TFormSaveRestore::showOutcome(const QString& text) {
    // Once the program was asked to end, nobody may be there to answer a box.
    if (endRequested())
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    else
        ShowInfoMessage(text);
}

void TFormSaveRestore::terminationRequested() {
    closeRequested_ = true;
    // A backup stops at its next line and leaves the target as it was; a
    // restore is let finish, and the window closes once it has.
    if (running_ != Running::None)
        return;
    while (QWidget* modal = QApplication::activeModalWidget())
        if (!modal->close())
            break;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TFormSaveRestore::CheckBoxNoIndexClick() {
    if (!ui_->CheckBoxNoIndex->isChecked())
        return;
    if (TFormPass::AskPassword(QString()) && AskYesNo(noIndexQuestion, false, noIndexWarning))
        return;
    // Unchecking comes back here and stops at the first test.
    ui_->CheckBoxNoIndex->setChecked(false);
    throw Exception("sans index annulé");
}

void TFormSaveRestore::logLine(const std::string& line) {
    appendLog(qstr(line));
}

void TFormSaveRestore::fetched(int fetchNumber) {
    // The server has started: a restore runs to its end from here.
    if (running_ == Running::Restore)
        showCancel(false);
    countFetch(fetchNumber);
}

void TFormSaveRestore::progressed(const OperationProgress& progress) {
    showProgress(progress);
}

void TFormSaveRestore::showProgress(const OperationProgress& progress) {
    // Nothing to go by: the line counter alone says the work goes on. (A
    // busy bar's animation, left running past the operation, kept the
    // closing box from becoming the active window.)
    ui_->ProgressBarOperation->setVisible(progress.percent >= 0);
    ui_->ProgressBarOperation->setValue(std::max(progress.percent, 0));
    ui_->LabelTimeLeft->setText(qstr(ProgressText::timeLeft(progress)));
}

void TFormSaveRestore::waiting() {
    if (running_ == Running::Restore && !ui_->ButtonCancel->isVisible())
        showCancel(true);
    QCoreApplication::processEvents();
}

bool TFormSaveRestore::cancelRequested() {
    // A restore under way is not cut: asked to stop, it puts the previous
    // database back once the server is done.
    return cancelClicked_ || endRequested();
}

bool TFormSaveRestore::confirm(const std::string& question) {
    // Nobody may be there to answer once the program was asked to end.
    return !endRequested() && AskYesNo(qstr(question), false, QString());
}

bool TFormSaveRestore::endRequested() const {
    // The signal is seen here before the event loop has delivered it.
    return closeRequested_ || TerminationSignals::received() != 0;
}

void TFormSaveRestore::countFetch(int fetchNumber) {
    lineCount_ = fetchNumber;
    if (lineCount_ % 10 == 0) {
        ui_->LabelCount->setText(QString::number(lineCount_));
        ui_->LabelCount->adjustSize();
        QCoreApplication::processEvents();
    }
}

void TFormSaveRestore::appendLog(const QString& line) {
    ui_->MemoLog->appendPlainText(line);
}

void TFormSaveRestore::resizeEvent(QResizeEvent*) {
    layOut();
}

void TFormSaveRestore::closeEvent(QCloseEvent* event) {
    // Closing while an operation runs would destroy the window under it.
    if (busy_)
        event->ignore();
    else
        event->accept();
}

void TFormSaveRestore::layOut() {
    const int logTop = height() - logHeight;
    ui_->MemoLog->setGeometry(0, logTop, width(), logHeight);
    ui_->PanelMain->setGeometry(0, 0, width(), logTop);
    const QRect pages = ui_->PageControl1->geometry();
    ui_->PageControl1->setGeometry(pages.x(), pages.y(), width() - pages.x() - pagesRightGap,
                                   logTop - pages.y() - pagesBottomGap);
    if (busyPanelFills_)
        ui_->PanelEnCours->setGeometry(0, 0, width(), logTop);
    // Centred below the panel's text; the bar and the time left above it.
    const int panelWidth = ui_->PanelEnCours->width();
    const int middle = ui_->PanelEnCours->height() / 2;
    const QRect cancel = ui_->ButtonCancel->geometry();
    ui_->ButtonCancel->move((panelWidth - cancel.width()) / 2, middle + cancelGap);
    const int barWidth = std::min(progressWidth, panelWidth - 2 * progressMargin);
    ui_->ProgressBarOperation->setGeometry((panelWidth - barWidth) / 2, middle - progressAbove,
                                           barWidth, progressHeight);
    ui_->LabelTimeLeft->setGeometry((panelWidth - barWidth) / 2, middle - timeLeftAbove, barWidth,
                                    timeLeftHeight);
}
