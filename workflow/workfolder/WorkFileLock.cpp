/*
 * Finds the working file's folder, has it checked, then keeps an exclusive flock on it through the
 * descriptor the object holds open.
 */
#include "workflow/workfolder/WorkFileLock.h"

#include "exceptions/Exception.h"
#include "files/FileDescriptor.h"
#include "workflow/workfolder/WorkFolderCheck.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/a" the slash is at 0, and substr would give an empty path, which open refuses.
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

WorkFileLock::WorkFileLock(const std::string& workPath) {
    const std::string folder = folderOf(workPath);
    WorkFolderCheck::run(folder);
    FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.get() < 0)
        return;
    // flock belongs to this one open of the folder, so a second lock within the same process is
    // refused too.
    if (::flock(opened.get(), LOCK_EX | LOCK_NB) == 0) {
        folder_ = std::move(opened);
        return;
    }
    if (errno == EWOULDBLOCK)
        throw Exception("Le fichier de travail " + workPath +
                        " est déjà utilisé par une autre sauvegarde ou restauration");
}
