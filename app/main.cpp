#include "app/ProgramEntry.h"
#include "app/SaveRestoreApplication.h"
#include "cli/CommandLineRun.h"

#include <QCoreApplication>

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    // A subcommand runs without a window, so without a display either.
    if (argc > 1) {
        QCoreApplication app(argc, argv);
        CommandLineRun run(std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1);
        return run.run(QCoreApplication::arguments().mid(1));
    }
    SaveRestoreApplication app(argc, argv);
    return runSaveRestore();
}
