#include "SaveRestoreApplication.h"
#include "SaveRestoreU.h"

#include <exception>
#include <memory>

int main(int argc, char** argv) {
    SaveRestoreApplication app(argc, argv);
    std::unique_ptr<TFormSaveRestore> window;
    try {
        window = std::make_unique<TFormSaveRestore>();
    } catch (const std::exception& e) {
        SaveRestoreApplication::ShowFatalError(QString::fromUtf8(e.what()));
        return 1;
    }
    window->show();
    return app.exec();
}
