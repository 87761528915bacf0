#include "utils/SystemSettings.h"

#include "utils/FonctionsUtiles.h"

#include <QFileInfo>
#include <QSettings>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

// Empty when the file does not hold the key; a key present with an empty
// value is a value, so the machine-wide file can switch a setting off.
std::optional<std::string> readFrom(const QString& file, const std::string& name) {
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    const QSettings settings(file, QSettings::IniFormat);
    const QString key = QString::fromStdString(name);
    if (!settings.contains(key))
        return std::nullopt;
    return settings.value(key).toString().toStdString();
}

// SAVERESTORE_SYSCONFDIR stands for /etc/xdg, so that tests can give the
// program settings of their own without touching the machine's.
QString machineFile() {
    const char* override = std::getenv("SAVERESTORE_SYSCONFDIR");
    const QString folder = override != nullptr && *override != '\0'
                               ? QString::fromLocal8Bit(override)
                               : QStringLiteral("/etc/xdg");
    return folder + QStringLiteral("/software/") + QString::fromStdString(GetExeName(false)) +
           QStringLiteral(".ini");
}

QString shippedDefaultsFile() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return QString::fromStdString((exe.parent_path() / "SaveRestoreDefaults.ini").string());
}

} // namespace

std::string SystemSetting(const std::string& name) {
    if (std::optional<std::string> value = readFrom(machineFile(), name))
        return *value;
    return readFrom(shippedDefaultsFile(), name).value_or(std::string());
}
