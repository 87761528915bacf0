#include "utils/XdgFolders.h"

#include <QDir>
#include <QtGlobal>

namespace UtilsPlatform {

namespace {

// Whether a per-user folder can be placed: the home folder is known, or the
// XDG variable that overrides it holds an absolute path. Without a home folder
// Qt answers with folders under the root, which are nobody's.
bool UserFolderAnchored(const char* xdgVariable) {
    if (!qEnvironmentVariableIsEmpty("HOME"))
        return true;
    return xdgVariable != nullptr && QDir::isAbsolutePath(qEnvironmentVariable(xdgVariable));
}

// Qt takes a relative XDG variable as it is; the XDG rules say to ignore it,
// so a relative answer counts as no folder.
std::string AbsoluteOrEmpty(const QString& path) {
    return QDir::isAbsolutePath(path) ? path.toStdString() : std::string();
}

} // namespace

std::string UserFolder(QStandardPaths::StandardLocation location, const char* xdgVariable) {
    if (!UserFolderAnchored(xdgVariable))
        return {};
    return AbsoluteOrEmpty(QStandardPaths::writableLocation(location));
}

// The first system-wide folder of that kind: Qt lists the user's own first.
std::string CommonFolder(QStandardPaths::StandardLocation location) {
    const QString own = QStandardPaths::writableLocation(location);
    for (const QString& folder : QStandardPaths::standardLocations(location)) {
        if (folder != own)
            return AbsoluteOrEmpty(folder);
    }
    return {};
}

} // namespace UtilsPlatform
