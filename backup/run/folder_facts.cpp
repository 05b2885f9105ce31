#include "backup/run/folder_facts.h"

#include "shared/system_error.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

namespace ombrix {

using shared::LastError;

namespace {

// The file systems whose look-ups may find a file under another name than its own.
bool MayFoldCase(long type) {
    switch (static_cast<unsigned long>(type)) {
    case FUSE_SUPER_MAGIC: // exFAT, FAT and NTFS through FUSE, among others
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case 0x5346544e: // NTFS (ntfs)
    case 0x7366746e: // NTFS (ntfs3)
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case 0x482b:     // HFS+
    case V9FS_MAGIC: // a Windows drive seen from a Linux machine inside it
    case 0x786f4256: // a VirtualBox shared folder
        return true;
    default:
        return false;
    }
}

UniqueFd OpenByComponents(int root, const std::string& relative, int flags,
                          std::error_code& error) {
    UniqueFd at(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (std::size_t from = 0; from <= relative.size();) {
        std::size_t to = relative.find('/', from);
        if (to == std::string::npos)
            to = relative.size();
        const std::string part = relative.substr(from, to - from);
        const bool last = to == relative.size();
        from = to + 1;
        if (part.empty() || part == ".")
            continue;
        UniqueFd next(::openat(at.get(), part.c_str(),
                               (last ? flags : O_PATH | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            error = LastError();
            return {};
        }
        at = std::move(next);
    }
    error.clear();
    return at;
}

} // namespace

FolderKind KindOf(int folder) {
    FolderKind kind;
    struct statfs system {};
    if (::fstatfs(folder, &system) == 0) {
        kind.syncEachFile = static_cast<unsigned long>(system.f_type) == FUSE_SUPER_MAGIC;
        kind.mayFoldCase = MayFoldCase(system.f_type);
    }
    // ext4, f2fs and tmpfs fold case in the folders marked so.
    int flags = 0;
    if (!kind.mayFoldCase && ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0)
        kind.mayFoldCase = (flags & FS_CASEFOLD_FL) != 0;
    return kind;
}

UniqueFd OpenBeneath(int root, const std::string& relative, int flags, std::error_code& error) {
    open_how how{};
    how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
    if (fd >= 0) {
        error.clear();
        return UniqueFd(static_cast<int>(fd));
    }
    if (errno != ENOSYS) {
        error = LastError();
        return {};
    }
    return OpenByComponents(root, relative, flags, error);
}

} // namespace ombrix
