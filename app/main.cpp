#include "ProgramEntry.h"
#include "SaveRestoreApplication.h"

int main(int argc, char** argv) {
    SaveRestoreApplication app(argc, argv);
    return RunSaveRestore();
}
