// The settings store of Linux: one INI file per root, read and written with
// QSettings.
#include "exceptions/ERegistryException.h"
#include "files/ScratchFile.h"
#include "utils/FonctionsUtilesPlatform.h"
#include "utils/XdgFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QtGlobal>

#include <optional>
#include <system_error>

namespace UtilsPlatform {

namespace {

// Names the folder that takes the place of /etc/xdg for the machine's file.
constexpr char machineFolderVariable[] = "SAVERESTORE_SYSCONFDIR";

// How long a write waits while another program writes the same file.
constexpr int settingsLockWaitMs = 5000;

// Far above what the program writes there.
constexpr qint64 largestSettingsFile = 1024 * 1024;

using SettingsValues = QSettings::SettingsMap;

// The root's settings file, or the empty string when the user has no folder
// to keep it in.
QString SettingsFilePath(bool perUser) {
    QString root;
    if (perUser) {
        root = QString::fromStdString(
            UserFolder(QStandardPaths::GenericConfigLocation, "XDG_CONFIG_HOME"));
    } else {
        root = qEnvironmentVariable(machineFolderVariable);
        if (root.isEmpty())
            root = QStringLiteral("/etc/xdg");
    }
    if (root.isEmpty())
        return {};
    return root + QStringLiteral("/software/") + QString::fromStdString(GetExeName(false)) +
           QStringLiteral(".ini");
}

// The file stands for a registry key opened with full access rights: this
// user must be able to read it and to replace it, which takes a writable
// folder. A missing file opens as an empty key. A named pipe would hold the
// run, and a file far bigger than the program's few settings would fill the
// memory: neither opens.
bool OpensWithFullAccess(const QString& file) {
    const QFileInfo info(file);
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir() || !folder.isWritable())
        return false;
    return !info.exists() || (info.isFile() && info.size() <= largestSettingsFile &&
                              info.isReadable() && info.isWritable());
}

SettingsValues ValuesOf(const QSettings& settings) {
    SettingsValues values;
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

// Every value of the file as QSettings reads it, or nothing when the file
// cannot be read. A line that QSettings cannot parse holds no setting: it is
// passed over, as QSettings itself does, and the next write leaves it out.
std::optional<SettingsValues> LoadSettingsFile(const QString& file) {
    const QSettings settings(file, QSettings::IniFormat);
    SettingsValues values = ValuesOf(settings);
    if (settings.status() == QSettings::AccessError)
        return std::nullopt;
    return values;
}

// Writes the values into a file that no QSettings of this process has read.
// Returns them as QSettings means to have written them, or nothing when it
// reports a failure.
std::optional<SettingsValues> SaveSettingsFile(const QString& file, const SettingsValues& values) {
    QSettings settings(file, QSettings::IniFormat);
    settings.setAtomicSyncRequired(true);
    for (auto value = values.cbegin(); value != values.cend(); ++value)
        settings.setValue(value.key(), value.value());
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return std::nullopt;
    return ValuesOf(settings);
}

// What a file looked like before it was replaced.
struct FileState {
    bool exists = false;
    qint64 size = 0;
    QDateTime modified;
    QFileDevice::Permissions permissions;
};

FileState StateOf(const QString& file) {
    const QFileInfo info(file);
    return {info.exists(), info.size(), info.lastModified(), info.permissions()};
}

// A new user's file is the user's alone; the machine's file may be read by all.
QFileDevice::Permissions NewFilePermissions(bool perUser) {
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    return perUser ? own : own | QFileDevice::ReadGroup | QFileDevice::ReadOther;
}

// QSettings answers from its cache while a file keeps its size and its
// modification time to the millisecond, and file times move only with the
// system's clock tick: a replacement of the same size written within the
// same tick would look unchanged to later reads in this process.
void MarkChanged(const QString& file, const FileState& before) {
    const QFileInfo after(file);
    if (!before.exists || after.size() != before.size || after.lastModified() != before.modified)
        return;
    QFile changed(file);
    if (changed.open(QIODevice::ReadOnly))
        changed.setFileTime(before.modified.addMSecs(1), QFileDevice::FileModificationTime);
}

// Replaces the settings file with one that holds the values, in one rename.
// QSettings writes through a temporary file of its own, but Qt 6.4's
// QSaveFile renames a file cut short into place when the disk fills up in
// its last write. So the values go to a scratch file, which is read back
// under a name QSettings has never seen (it would answer from its cache),
// and only a complete copy takes the place of the old file: a full disk or
// a crash leaves the old file whole.
bool ReplaceSettingsFile(const QString& file, const SettingsValues& values, bool perUser) {
    const FileState before = StateOf(file);
    try {
        ScratchFile scratch(file.toStdString(), ScratchFile::Durability::Flushed);
        // QSettings writes the file by its name, and flushes what it writes.
        scratch.file().close();
        const QString path = QString::fromStdString(scratch.path());
        // The values are the user's alone until the file gets its own rights.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const std::optional<SettingsValues> written = SaveSettingsFile(path, values);
        if (!written)
            return false;
        scratch.rename();
        const QString check = QString::fromStdString(scratch.path());
        if (LoadSettingsFile(check) != written)
            return false;
        QFile::setPermissions(check,
                              before.exists ? before.permissions : NewFilePermissions(perUser));
        scratch.commit();
    } catch (const std::system_error&) {
        return false;
    }
    MarkChanged(file, before);
    return true;
}

} // namespace

void WriteStoredText(bool perUser, const std::string& name, const std::string& text) {
    const QString file = SettingsFilePath(perUser);
    if (file.isEmpty() || !QDir().mkpath(QFileInfo(file).absolutePath()) ||
        !OpensWithFullAccess(file))
        return;
    // The same lock as QSettings takes: two writers never lose each other's values.
    QLockFile lock(file + QStringLiteral(".lock"));
    if (!lock.tryLock(settingsLockWaitMs))
        throw ERegistryException(SetDataFailed(name));
    std::optional<SettingsValues> values = LoadSettingsFile(file);
    if (!values)
        throw ERegistryException(SetDataFailed(name));
    values->insert(QString::fromStdString(name), QString::fromStdString(text));
    if (!ReplaceSettingsFile(file, *values, perUser))
        throw ERegistryException(SetDataFailed(name));
}

std::string ReadStoredText(bool perUser, const std::string& name) {
    const QString file = SettingsFilePath(perUser);
    if (file.isEmpty() || !QFileInfo::exists(file) || !OpensWithFullAccess(file))
        return {};
    const std::optional<SettingsValues> values = LoadSettingsFile(file);
    if (!values)
        throw ERegistryException(GetDataFailed(name));
    const QVariant value = values->value(QString::fromStdString(name));
    // Missing, or stored as @Invalid(): no data.
    if (!value.isValid())
        return {};
    // A list, or a @Variant of another type than text.
    if (value.typeId() != QMetaType::QString)
        throw ERegistryException(InvalidDataType(name));
    const std::string text = value.toString().toStdString();
    return text.substr(0, text.find('\0'));
}

} // namespace UtilsPlatform
