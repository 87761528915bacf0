// The program as main.cpp starts it, with a hand on its window: it fills the
// boxes, clicks one button, and answers every box that opens. Tests start it
// as a child process and watch what it prints, one line each:
//   count <n>       the line counter shown in the busy panel
//   log <line>      a new line of the log
//   box <text>      the text of a box, which is then closed with OK
// Usage: saverestore-driven backup|restore|undo|none [--database D] [--target F]
//        [--source F] [--page save|restore|user] [--when-told]; the server,
//        user and password come from SR_TEST_*. With --when-told the click
//        waits for a line on standard input, so that a test can start two
//        programs and let each click when it wants.
#include "app/ProgramEntry.h"
#include "app/SaveRestoreApplication.h"
#include "app/SaveRestoreU.h"
#include "ui_SaveRestoreU.h"

#include <QCommandLineParser>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

TFormSaveRestore* mainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TFormSaveRestore*>(widget))
            return window;
    return nullptr;
}

QString boxText(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        return box->text();
    for (const char* name : {"LabelMsg", "Panel1"})
        if (auto* label = modal->findChild<QLabel*>(QLatin1String(name)))
            if (!label->text().isEmpty())
                return label->text();
    return modal->objectName();
}

// Reports what changed since the last look, and answers a box.
class Watcher {
public:
    void look() {
        TFormSaveRestore* window = mainWindow();
        if (!window)
            return;
        // Only the numbers of an operation, not the label's text at rest.
        const QString count = window->ui()->LabelCount->text();
        bool number = false;
        count.toInt(&number);
        if (count != lastCount && number)
            say(QStringLiteral("count ") + count);
        lastCount = count;
        const QStringList lines = window->ui()->MemoLog->toPlainText().split(QLatin1Char('\n'));
        if (window->ui()->MemoLog->toPlainText().isEmpty())
            logged = 0;
        for (; logged < lines.size() && !lines[logged].isEmpty(); ++logged)
            say(QStringLiteral("log ") + lines[logged]);
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            say(QStringLiteral("box ") + boxText(modal));
            modal->done(1);
        }
    }

private:
    QString lastCount;
    qsizetype logged = 0;
};

void clickButton(Ui::TFormSaveRestore& ui, const QString& click) {
    if (click == QLatin1String("backup"))
        ui.ButtonSave->click();
    else if (click == QLatin1String("restore"))
        ui.ButtonRestore->click();
    else if (click == QLatin1String("undo"))
        ui.ButtonUndo->click();
}

} // namespace

int main(int argc, char** argv) {
    SaveRestoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("click"),
                                 QStringLiteral("backup|restore|undo|none"));
    parser.addOptions(
        {{QStringLiteral("database"), QStringLiteral("path"), QStringLiteral("p")},
         {QStringLiteral("target"), QStringLiteral("path"), QStringLiteral("p")},
         {QStringLiteral("source"), QStringLiteral("path"), QStringLiteral("p")},
         {QStringLiteral("when-told"), QStringLiteral("click on a line of input")},
         {QStringLiteral("page"), QStringLiteral("save|restore|user"), QStringLiteral("p")}});
    parser.process(app);
    const QString click = parser.positionalArguments().value(0);

    Watcher watcher;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&watcher] { watcher.look(); });
    watch.start(10);
    QTimer::singleShot(0, [&] {
        TFormSaveRestore* window = mainWindow();
        Ui::TFormSaveRestore& ui = *window->ui();
        ui.EditServeur->setText(qEnvironmentVariable("SR_TEST_SERVER"));
        ui.EditUser->setText(qEnvironmentVariable("SR_TEST_USER"));
        ui.EditPass->setText(qEnvironmentVariable("SR_TEST_PASSWORD"));
        if (parser.isSet(QStringLiteral("database")))
            ui.EditBaseName->setText(parser.value(QStringLiteral("database")));
        if (parser.isSet(QStringLiteral("target")))
            ui.FilenameEditSave->setText(parser.value(QStringLiteral("target")));
        if (parser.isSet(QStringLiteral("source")))
            ui.FilenameEditRestore->setText(parser.value(QStringLiteral("source")));
        const QString page = parser.value(QStringLiteral("page"));
        if (page == QLatin1String("save"))
            ui.PageControl1->setCurrentWidget(ui.TabSheetSave);
        else if (page == QLatin1String("user"))
            ui.PageControl1->setCurrentWidget(ui.TabSheetUser);
        else if (page == QLatin1String("restore"))
            ui.PageControl1->setCurrentWidget(ui.TabSheetRestore);
        say(QStringLiteral("ready"));
        if (!parser.isSet(QStringLiteral("when-told")))
            clickButton(ui, click);
    });
    QSocketNotifier told(0, QSocketNotifier::Read);
    QObject::connect(&told, &QSocketNotifier::activated, [&] {
        told.setEnabled(false);
        char line[64];
        [[maybe_unused]] const ssize_t ignored = ::read(0, line, sizeof line);
        clickButton(*mainWindow()->ui(), click);
    });
    told.setEnabled(parser.isSet(QStringLiteral("when-told")));
    return runSaveRestore();
}
