#include "SaveRestoreU.h"

#include "ui_SaveRestoreU.h"

#include "BackupFiles.h"
#include "BackupPipe.h"
#include "BackupService.h"
#include "Exception.h"
#include "FbClientLibrary.h"
#include "FileNameText.h"
#include "FonctionsUtiles.h"
#include "FormPassU.h"
#include "FormShowMessage.h"
#include "RestoreService.h"
#include "StandardErrorBox.h"
#include "SystemSettings.h"

#include <QCloseEvent>
#include <QFont>

#include <filesystem>

namespace {

constexpr int kLogHeight = 118;
// PageControl1 keeps these distances to the right and bottom of PanelMain.
constexpr int kPagesRightGap = 27;
constexpr int kPagesBottomGap = 24;

const char* const kWorkFileName = "_temp.gbk";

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

void deleteQuietly(const std::string& path) {
    std::error_code ignored;
    if (!path.empty())
        std::filesystem::remove(path, ignored);
}

// Only A to Z are folded, as the restore compares extensions.
QString asciiLower(QString text) {
    for (QChar& c : text)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return text;
}

QFont namedFont(const QString& family, int pixels) {
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

} // namespace

TFormSaveRestore::TFormSaveRestore(QWidget* parent)
    : QWidget(parent), FUi(std::make_unique<Ui::TFormSaveRestore>()) {
    FbClientLibrary::instance();
    FUi->setupUi(this);
    setFont(namedFont(QStringLiteral("MS Sans Serif"), 13));
    FUi->CheckBoxNoIndex->setFont(namedFont(QStringLiteral("MS Sans Serif"), 11));
    for (QLabel* label : {FUi->Label1, FUi->Label2, FUi->Label4, FUi->Label5, FUi->Label6,
                          FUi->Label7, FUi->LabelCount})
        label->adjustSize();
    FUi->EditPass->setText(QString::fromStdString(SystemSetting("DefaultPassword")));
    FUi->EditPass->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));

    connect(FUi->ButtonSave, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ButtonSaveClick(); }); });
    connect(FUi->ButtonRestore, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ButtonRestoreClick(); }); });
    connect(FUi->CheckBoxNoIndex, &QCheckBox::toggled, this,
            [this] { RunGuarded([this] { CheckBoxNoIndexClick(); }); });
    move(268, 194);
    LayOut();
    FormCreate();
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
}

void TFormSaveRestore::SaveSettings() {
    WriteAppSetting(true, "server", utf8(FUi->EditServeur->text()));
    WriteAppSetting(true, "basename", utf8(FUi->EditBaseName->Text()));
    WriteAppSetting(true, "FilenameEditRestoreInitialDir",
                    utf8(FUi->FilenameEditRestore->InitialDir()));
    WriteAppSetting(true, "baseSave", utf8(FUi->FilenameEditSave->text()));
}

void TFormSaveRestore::SetBusy(bool busy) {
    if (busy) {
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
    std::string workPath;
    QString failure;
    bool failed = false;
    try {
        SetBusy(true);
        RunBackup(workPath);
    } catch (const std::exception& e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    }
    deleteQuietly(workPath);
    SetBusy(false);
    if (failed)
        ShowInfoMessage(failure);
}

void TFormSaveRestore::RunBackup(std::string& workPath) {
    const QString target = FUi->FilenameEditSave->text();
    const QString extension = FileNameText::extension(target);
    const bool compressed = extension == QLatin1String(".gbz");
    if (!compressed && extension != QLatin1String(".gbk"))
        throw Exception("Le fichier à créer doit être de type gbz ou gbk");

    workPath = GetWorkFilePath(kWorkFileName, "", true);
    // A working file left by a failed restore is the user's, and the server
    // account may not overwrite it: clear the way for the server.
    deleteQuietly(workPath);
    // Where the folder takes a named pipe, the backup is copied or compressed
    // while the server writes it; otherwise from the finished working file.
    const auto pipe = BackupPipe::Open(
        workPath, utf8(target), compressed ? BackupPipe::Output::Zip : BackupPipe::Output::Copy);
    const ServiceLogin login{utf8(FUi->EditServeur->text()), utf8(FUi->EditUser->text()),
                             utf8(FUi->EditPass->text())};
    BackupService::Run(
        login, utf8(FUi->EditBaseName->Text()), workPath, [this](int n) { CountFetch(n); },
        [&] { AppendLog(QStringLiteral("Fichier sauvegardé vers ") + qstr(workPath)); });

    if (pipe)
        pipe->Finish();
    else if (compressed)
        ZipBackupFile(workPath, utf8(target));
    else
        CopyFileChecked(workPath, utf8(target), true);
    AppendLog(compressed ? QStringLiteral("Fichier gbk zippé en ") + target
                         : QStringLiteral("Fichier gbk copié vers ") + target);
    ShowInfoMessage(QStringLiteral("sauvegarde terminée"));
}

void TFormSaveRestore::ButtonRestoreClick() {
    const QString backupFile = FUi->FilenameEditRestore->FileName();
    const QString database = FUi->EditBaseName->Text();
    const QString server = FUi->EditServeur->text();
    // The window leaves the busy state on every path, before a failure is shown.
    struct LeaveBusy {
        TFormSaveRestore* window;
        ~LeaveBusy() { window->SetBusy(false); }
    } leaveBusy{this};
    SetBusy(true);
    RunRestore(backupFile, database, server);
}

void TFormSaveRestore::RunRestore(const QString& backupFile, const QString& database,
                                  const QString& server) {
    const std::string workPath = GetWorkFilePath(kWorkFileName, "", true);
    if (asciiLower(FileNameText::extension(backupFile)) == QLatin1String(".gbz")) {
        UnzipBackupFile(utf8(backupFile), workPath);
        AppendLog(QStringLiteral("Fichier ") + backupFile + QStringLiteral(" dézippé vers : ") +
                  qstr(workPath));
    } else {
        CopyWorkingFile(utf8(backupFile), workPath);
        AppendLog(QStringLiteral("Fichier ") + backupFile + QStringLiteral(" copié vers : ") +
                  qstr(workPath));
    }
    const ServiceLogin login{utf8(server), utf8(FUi->EditUser->text()),
                             utf8(FUi->EditPass->text())};
    RestoreService::Run(login, workPath, utf8(database), FUi->CheckBoxNoIndex->isChecked(),
                        [this](int n) { CountFetch(n); });
    AppendLog(QStringLiteral("Fichier restauré vers ") + database);
    deleteQuietly(workPath);
    ShowInfoMessage(QStringLiteral("restauration terminée"));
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
}
