#include "SystemSettings.h"

#include "FonctionsUtiles.h"

#include <QFileInfo>
#include <QSettings>

#include <filesystem>

namespace {

std::string readFrom(const QString& file, const std::string& name) {
    if (!QFileInfo(file).isFile())
        return {};
    const QSettings settings(file, QSettings::IniFormat);
    return settings.value(QString::fromStdString(name)).toString().toStdString();
}

QString machineFile() {
    return QStringLiteral("/etc/xdg/software/") + QString::fromStdString(GetExeName(false)) +
           QStringLiteral(".ini");
}

QString shippedDefaultsFile() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return QString::fromStdString((exe.parent_path() / "SaveRestoreDefaults.ini").string());
}

} // namespace

std::string SystemSetting(const std::string& name) {
    std::string value = readFrom(machineFile(), name);
    if (value.empty())
        value = readFrom(shippedDefaultsFile(), name);
    return value;
}
