#include "workflow/workfolder/WorkFolderCheck.h"

#include "exceptions/Exception.h"
#include "workflow/workfolder/PosixAcl.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The account of the database server, which writes and reads the working
// files in the folder.
constexpr const char* serverAccount = "firebird";
// The safety copies, inside the working folder (SafetyCopy).
constexpr const char* copiesFolder = "replaced";

// The program's own files in the working folder, and whether the server may
// have made them: it writes a plain working file itself where no pipe can
// be made. Each is removed or replaced before it is used again, never
// followed: a link or a stranger's file there says the folder was tampered
// with.
struct OwnFile {
    const char* name;
    bool serverMayMake;
};
constexpr OwnFile ownFiles[] = {
    {"backup-sizes.txt", false}, // BackupSizeMemory
    {"_temp.gbk", true},         // WorkFile
    {"_safety.gbk", true},       // the pipe of a safety copy (RestoreOperation)
    {"_operation.json", false},  // OperationRecord
};

// The accounts whose rights the check accepts besides the owner's.
struct Accounts {
    uid_t self = 0;
    std::optional<uid_t> serverUser;
    std::optional<gid_t> serverGroup;
};

// Calls a getpw*_r or getgr*_r function with a buffer that grows until the
// entry fits; `take` reads what is needed of the entry while the buffer is
// there.
template <typename Entry, typename Call, typename Take>
auto lookUp(Call call, Take take) -> std::optional<decltype(take(std::declval<const Entry&>()))> {
    std::vector<char> buffer(4096);
    for (;;) {
        Entry entry{};
        Entry* found = nullptr;
        const int error = call(&entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 4);
            continue;
        }
        if (error != 0 || found == nullptr)
            return std::nullopt;
        return take(entry);
    }
}

std::optional<uid_t> userId(const char* name) {
    return lookUp<passwd>(
        [&](passwd* entry, char* buffer, std::size_t size, passwd** found) {
            return ::getpwnam_r(name, entry, buffer, size, found);
        },
        [](const passwd& entry) { return entry.pw_uid; });
}

std::optional<gid_t> groupId(const char* name) {
    return lookUp<group>(
        [&](group* entry, char* buffer, std::size_t size, group** found) {
            return ::getgrnam_r(name, entry, buffer, size, found);
        },
        [](const group& entry) { return entry.gr_gid; });
}

// The name of a user, its number when it has none.
std::string userName(uid_t uid) {
    return lookUp<passwd>(
               [&](passwd* entry, char* buffer, std::size_t size, passwd** found) {
                   return ::getpwuid_r(uid, entry, buffer, size, found);
               },
               [](const passwd& entry) { return std::string(entry.pw_name); })
        .value_or(std::to_string(uid));
}

std::string groupName(gid_t gid) {
    return lookUp<group>(
               [&](group* entry, char* buffer, std::size_t size, group** found) {
                   return ::getgrgid_r(gid, entry, buffer, size, found);
               },
               [](const group& entry) { return std::string(entry.gr_name); })
        .value_or(std::to_string(gid));
}

Accounts accounts() {
    return {::geteuid(), userId(serverAccount), groupId(serverAccount)};
}

// `path` as a shell reads it back, in quotes when it holds anything but
// plain characters.
std::string shellWord(const std::string& path) {
    const std::string plain =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+:@%,";
    if (!path.empty() && path.find_first_not_of(plain) == std::string::npos)
        return path;
    std::string quoted = "'";
    for (const char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// What is looked at, as the messages name it: "Le dossier de travail F",
// "Le fichier F du dossier de travail".
struct Subject {
    std::string path;
    bool folder;
    std::string kind;

    std::string named() const {
        return folder ? kind + " " + path : "Le fichier " + path + " du dossier de travail";
    }
    std::string word() const { return shellWord(path); }
};

[[noreturn]] void refuse(const Subject& subject, const std::string& wrong, const std::string& fix) {
    throw Exception(subject.named() + " " + wrong + " : " + fix);
}

// Who besides the owner may change the file, and the commands that take the
// right away. The named entries of its ACL count through its mask; without
// an ACL, the group's bits of the mode.
struct Writers {
    std::vector<std::string> who;
    std::vector<std::string> fixes;
};

Writers otherWriters(const Subject& subject, const struct stat& info, const Accounts& trusted) {
    const PosixAcl acl = PosixAcl::ofPath(subject.path);
    Writers writers;
    for (const PosixAcl::Named& entry : acl.namedWriters()) {
        if (entry.isUser && (entry.id == trusted.self || entry.id == 0 ||
                             (trusted.serverUser && entry.id == *trusted.serverUser)))
            continue;
        if (!entry.isUser && trusted.serverGroup && entry.id == *trusted.serverGroup)
            continue;
        const std::string name = entry.isUser ? userName(entry.id) : groupName(entry.id);
        writers.who.push_back((entry.isUser ? "l'utilisateur " : "le groupe ") + name);
        writers.fixes.push_back("setfacl -x " + std::string(entry.isUser ? "u:" : "g:") + name +
                                " " + subject.word());
    }
    std::string classes;
    const bool groupWrites = acl.extended() ? acl.owningGroupWrites() : (info.st_mode & S_IWGRP);
    if (groupWrites && !(trusted.serverGroup && info.st_gid == *trusted.serverGroup)) {
        writers.who.push_back("le groupe " + groupName(info.st_gid));
        // With an ACL, the mode's group bits are its mask: chmod would take
        // the right away from the server too.
        if (acl.extended())
            writers.fixes.push_back("setfacl -m g::" + std::string(subject.folder ? "r-x" : "r--") +
                                    " " + subject.word());
        else
            classes += "g";
    }
    if (info.st_mode & S_IWOTH) {
        writers.who.push_back("tous les utilisateurs");
        classes += "o";
    }
    if (!classes.empty())
        writers.fixes.insert(writers.fixes.begin(), "chmod " + classes + "-w " + subject.word());
    return writers;
}

std::string joined(const std::vector<std::string>& parts, const std::string& last) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? last : ", ") + parts[i];
    return text;
}

// The owner and who else may write: the rules every folder and file of the
// program's own follow.
void checkRights(const Subject& subject, const struct stat& info, const Accounts& trusted,
                 bool serverMayOwn) {
    const bool serverOwns =
        serverMayOwn && trusted.serverUser && info.st_uid == *trusted.serverUser;
    if (info.st_uid != trusted.self && !serverOwns) {
        const std::string self = userName(trusted.self);
        refuse(subject,
               "appartient à l'utilisateur " + userName(info.st_uid) + " et non à " + self +
                   ", qui lance le programme",
               subject.folder ? "rendez-le à " + self + " (chown " + self + " " + subject.word() +
                                    ") après avoir vérifié son contenu"
                              : "supprimez-le (rm " + subject.word() + ")");
    }
    const Writers writers = otherWriters(subject, info, trusted);
    if (!writers.who.empty())
        refuse(subject, "peut être modifié par " + joined(writers.who, " et "),
               "retirez ce droit (" + joined(writers.fixes, " ; ") + ")");
}

// A folder of the program's own inside the working folder, which must be a
// folder there, not a link to one elsewhere.
void checkOwnFolder(const Subject& subject, const Accounts& trusted) {
    struct stat info {};
    if (::lstat(subject.path.c_str(), &info) != 0)
        return;
    if (S_ISLNK(info.st_mode))
        refuse(subject, "est un lien symbolique, que le programme ne suit pas",
               "supprimez-le (rm " + subject.word() + ")");
    if (!S_ISDIR(info.st_mode))
        refuse(subject, "n'est pas un dossier", "supprimez-le (rm " + subject.word() + ")");
    checkRights(subject, info, trusted, false);
}

void checkOwnFile(const std::string& path, const Accounts& trusted, bool serverMayMake) {
    const Subject subject{path, false, {}};
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return;
    if (S_ISLNK(info.st_mode))
        refuse(subject, "est un lien symbolique, que le programme ne suit pas",
               "supprimez-le (rm " + subject.word() + ")");
    // A working file is a pipe while the server writes a backup into it.
    const bool pipeAllowed = serverMayMake && S_ISFIFO(info.st_mode);
    if (!S_ISREG(info.st_mode) && !pipeAllowed)
        refuse(subject, "n'est pas un fichier ordinaire",
               "supprimez-le (rm " + subject.word() + ")");
    checkRights(subject, info, trusted, serverMayMake);
}

struct DirectoryCloser {
    void operator()(DIR* directory) const noexcept { ::closedir(directory); }
};

// Every file in the folder of safety copies is one the program wrote: a
// copy, or the scratch file of one.
void checkCopies(const std::string& folder, const Accounts& trusted) {
    const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(folder.c_str()));
    if (!directory)
        return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    for (const std::string& name : names)
        checkOwnFile(folder + "/" + name, trusted, false);
}

} // namespace

void WorkFolderCheck::run(const std::string& folder) {
    const Accounts trusted = accounts();
    // The working folder may be reached through a link of the user's: it is
    // the folder itself that must be closed.
    const Subject work{folder, true, "Le dossier de travail"};
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return;
    if (!S_ISDIR(info.st_mode))
        refuse(work, "n'est pas un dossier", "supprimez-le (rm " + work.word() + ")");
    checkRights(work, info, trusted, false);
    const Subject copies{folder + "/" + copiesFolder, true, "Le dossier des copies de sécurité"};
    checkOwnFolder(copies, trusted);
    checkCopies(copies.path, trusted);
    for (const OwnFile& file : ownFiles)
        checkOwnFile(folder + "/" + file.name, trusted, file.serverMayMake);
}
