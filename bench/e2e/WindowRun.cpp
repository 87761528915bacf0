/*
 * Drives the program's real main window through one operation and prints its phase times and
 * memory figures. The fields are filled in, the window is shown, and observers are attached to its
 * log and to the application before the button is clicked. During the click, log lines stamp the
 * milestones and each dialog that shows is read and dismissed. The phases are then differences
 * between stamps, with the time dialogs were up taken out of the total. The exit code depends on
 * both the milestones and the last dialog's text.
 */
#include "WindowRun.h"

#include "ChildProcess.h"
#include "app/SaveRestoreApplication.h"
#include "app/SaveRestoreU.h"
#include "dialogs/FormShowMessage.h"
#include "ui_SaveRestoreU.h"

#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <vector>

namespace {

QString qstr(const std::string& text) {
    return QString::fromStdString(text);
}

// A field of /proc/self/status in kB, such as "VmRSS:".
long statusKilobytes(const std::string& field) {
    // The field is compared with its colon, as the file writes it. Other lines are skipped whole,
    // so their values are never taken for keys. A missing file or field gives 0.
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            long kilobytes = 0;
            status >> kilobytes;
            return kilobytes;
        }
        status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return 0;
}

// When the log's last line first held one of the texts of each milestone;
// 0 for a milestone not reached.
class LogTimes {
public:
    using Milestone = QStringList; // any one of these texts
    // The lambda keeps this object's address, so it must not be copied or moved, and must live as
    // long as the log can change.
    LogTimes(QPlainTextEdit& log, std::vector<Milestone> milestones)
        : milestones_(std::move(milestones)), times_(milestones_.size(), 0.0) {
        QObject::connect(&log, &QPlainTextEdit::textChanged, &log,
                         [this, &log] { seen(log.document()->lastBlock().text()); });
    }
    double at(std::size_t milestone) const { return times_[milestone]; }
    bool allReached() const {
        return std::all_of(times_.begin(), times_.end(), [](double time) { return time != 0; });
    }

private:
    void seen(const QString& line) {
        const double time = now();
        // The first match wins: a stamp other than 0 is never overwritten, so a text that comes
        // again later changes nothing. One line may reach several milestones, which then share the
        // same time.
        for (std::size_t index = 0; index < milestones_.size(); ++index)
            for (const QString& text : milestones_[index])
                if (times_[index] == 0 && line.contains(text))
                    times_[index] = time;
    }

    // Must stay declared before times_, whose size is read from it during construction.
    std::vector<Milestone> milestones_;
    std::vector<double> times_;
};

// Closes every dialog as soon as it shows, as a user pressing its button at
// once would, and keeps its text and how long it was up.
class BoxCloser : public QObject {
public:
    QString message;
    double upSeconds = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<QDialog*>(watched))
                shown(box);
        // False lets the event go on to the dialog, which still has to show normally.
        return false;
    }

private:
    void shown(QDialog* box) {
        const double shownAt = now();
        message = textOf(*box);
        // Pressing waits for the next turn of the event loop, because a dialog run by exec() shows
        // before its own loop starts and could not be ended properly from inside the show event.
        // With box as context, the call is dropped if the dialog is destroyed first. Times add up
        // over several dialogs, while message keeps the latest text.
        QTimer::singleShot(0, box, [this, box, shownAt] {
            press(*box);
            upSeconds += now() - shownAt;
        });
    }

    static QString textOf(const QDialog& box) {
        if (const auto* messageBox = qobject_cast<const QMessageBox*>(&box))
            return messageBox->text();
        // A dialog without a filled LabelMsg gives the texts of all its labels, joined by spaces.
        const auto* label = box.findChild<QLabel*>(QStringLiteral("LabelMsg"));
        if (label != nullptr && !label->text().isEmpty())
            return label->text();
        QStringList texts;
        for (const auto* other : box.findChildren<QLabel*>())
            texts << other->text();
        return texts.join(QLatin1Char(' '));
    }

    static void press(QDialog& box) {
        auto* valider = box.findChild<QPushButton*>(QStringLiteral("Valider"));
        // The program's own message form is closed through its button, so the button's handler
        // runs as for a user; other dialogs are accepted directly.
        if (qobject_cast<TShowMessageForm*>(&box) != nullptr && valider != nullptr)
            valider->click();
        else
            box.done(QDialog::Accepted);
    }
};

// The offscreen platform warns about every window it cannot size; the rest
// goes to standard error as usual.
void quietOffscreenWarnings() {
    // Installing null returns the handler in place until now. It is kept in a static because a
    // message handler is a plain function pointer, whose lambda cannot capture.
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (!text.contains(QLatin1String("propagateSizeHints")))
                previous(type, context, text);
        });
}

void print(const char* key, double value) {
    std::printf("%s %.4f\n", key, value);
}

} // namespace

int WindowRun::run(int& argc, char** argv) const {
    quietOffscreenWarnings();
    SaveRestoreApplication application(argc, argv);
    TFormSaveRestore window;
    Ui::TFormSaveRestore& ui = *window.ui();
    ui.EditServeur->setText(qstr(server));
    ui.EditUser->setText(qstr(user));
    ui.EditPass->setText(qstr(password));
    ui.EditBaseName->setText(qstr(database));
    // Any operation other than "restore" runs as a backup.
    const bool backup = operation != "restore";
    const bool verify = operation == "verified-backup";
    // Set either way: the window remembers the box from its last run.
    ui.CheckBoxVerify->setChecked(verify);
    ui.PageControl1->setCurrentWidget(backup ? ui.TabSheetSave : ui.TabSheetRestore);
    if (backup)
        ui.FilenameEditSave->setText(qstr(file));
    else
        ui.FilenameEditRestore->setText(qstr(file));
    window.show();
    QCoreApplication::processEvents();

    // Both figures are read before the click: VmRSS is the memory resident now, VmHWM the highest
    // it has been since the process started.
    const long idle = statusKilobytes("VmRSS:");
    const long startupPeak = statusKilobytes("VmHWM:");
    std::vector<LogTimes::Milestone> milestones;
    if (backup)
        milestones = {{"Fichier sauvegardé vers "},
                      {"Fichier gbk zippé en ", "Fichier gbk copié vers "}};
    else
        milestones = {{" dézippé vers : ", " copié vers : "}, {"Fichier restauré vers "}};
    // Goes between the two backup milestones, so that at(1) is the end of the verification and the
    // last index still ends the work phase.
    if (verify)
        milestones.insert(milestones.begin() + 1, {"sauvegarde vérifiée"});
    LogTimes log(*ui.MemoLog, milestones);
    // A restore over an existing database takes its safety copy between the
    // unpacking and the server's restore; one to a new path takes none.
    LogTimes safetyLog(*ui.MemoLog, {{"Copie de sécurité de "}});
    // Watches from the application, which sees the events of every object, so dialogs need not be
    // known beforehand. Dialogs shown before this point are not closed.
    BoxCloser closer;
    application.installEventFilter(&closer);

    // click() returns once the handler is done, dialogs included, so the next reading of the clock
    // ends the operation.
    const double start = now();
    (backup ? ui.ButtonSave : ui.ButtonRestore)->click();
    const double total = now() - start - closer.upSeconds;

    // One missing milestone makes the phases meaningless: first, second and cleanup then print as
    // -1. The safety copy has its own log because a restore may rightly end without it.
    const bool reached = log.allReached();
    const std::size_t last = milestones.size() - 1;
    const double first = reached ? log.at(0) - start : -1;
    const double checking = verify && reached ? log.at(1) - log.at(0) : 0;
    const bool safety = !backup && reached && safetyLog.allReached();
    const double copying = safety ? safetyLog.at(0) - log.at(0) : 0;
    // A restore unpacked at 8 s, its safety copy logged at 11 and restored at 20 gives first 8,
    // copying 3 and second 20 - 8 - 3 = 9; a total of 21 leaves 1 for cleanup. In a verified
    // backup last is 2, so second starts from the verification and checking is not counted twice.
    const double second = reached ? log.at(last) - log.at(last - 1) - copying : -1;
    std::printf("idle_kb %ld\nstartup_peak_kb %ld\n", idle, startupPeak);
    print("total", total);
    print(backup ? "server" : "work", first);
    if (verify)
        print("verify", checking);
    if (safety)
        print("safety", copying);
    print(backup ? "work" : "server", second);
    print("cleanup", reached ? total - first - checking - copying - second : -1);
    std::printf("lines %d\nmessage %s\n", window.lineCount(), closer.message.toStdString().c_str());
    // The text must match exactly, and it is the last dialog that counts: an error box shown at
    // the end gives 1 even when all the milestones were reached.
    const QString expected =
        backup ? QStringLiteral("sauvegarde terminée") : QStringLiteral("restauration terminée");
    return reached && closer.message == expected ? 0 : 1;
}
