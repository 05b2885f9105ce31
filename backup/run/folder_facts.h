// What the run reads of a folder: who it is, what its file system does with names and syncs,
// and a path beneath it opened without ever leaving it. Nothing here changes a file system.
#pragma once

#include "backup/run/unique_fd.h"

#include <sys/stat.h>

#include <string>
#include <system_error>
#include <utility>

namespace ombrix {

// A folder's identity: its file system and its number there.
using FolderKey = std::pair<unsigned long, unsigned long>;

inline FolderKey KeyOf(const struct stat& info) {
    return {static_cast<unsigned long>(info.st_dev), static_cast<unsigned long>(info.st_ino)};
}

// What the run needs to know of a folder's file system.
struct FolderKind {
    bool syncEachFile = false; // FUSE: syncfs does not reach the daemon
    bool mayFoldCase = false;  // another name may find this one's file
};

// folder's kind: FAT, exFAT, NTFS, FUSE, network shares, HFS+ and the like may fold case, and
// so may a folder marked casefold on ext4, f2fs or tmpfs; FUSE is synced file by file.
FolderKind KindOf(int folder);

// relative (components separated by '/'), opened beneath root with flags: neither ".." nor a
// link may lead out of it (EXDEV). Where the kernel has no openat2, one component at a time,
// no link followed at all.
UniqueFd OpenBeneath(int root, const std::string& relative, int flags, std::error_code& error);

} // namespace ombrix
