// saverestore-hash: reads a code on its standard input (one line) and prints
// its password hash; given a settings file, stores the hash there as the
// MasterCode setting instead. The code itself is written nowhere.
//
//     saverestore-hash [settings-file] < code

#include "dialogs/PasswordHash.h"
#include "exceptions/Exception.h"

#include <QSettings>
#include <QString>

#include <iostream>
#include <string>

namespace {

std::string readCode() {
    std::string code;
    std::getline(std::cin, code);
    if (!code.empty() && code.back() == '\r')
        code.pop_back();
    return code;
}

void storeMasterCode(const char* settingsFile, const std::string& hash) {
    QSettings settings(QString::fromLocal8Bit(settingsFile), QSettings::IniFormat);
    settings.setValue(QStringLiteral("MasterCode"), QString::fromStdString(hash));
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw Exception(std::string("cannot write ") + settingsFile);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: saverestore-hash [settings-file] < code\n";
        return 2;
    }
    try {
        const std::string code = readCode();
        if (code.empty()) {
            std::cerr << "saverestore-hash: the code is empty\n";
            return 1;
        }
        const std::string hash = hashPassword(code);
        if (argc == 2)
            storeMasterCode(argv[1], hash);
        else
            std::cout << hash << '\n';
    } catch (const std::exception& e) {
        std::cerr << "saverestore-hash: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
