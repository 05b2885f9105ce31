// What the run reads of a folder: who it is, what its file system does with names and syncs,
// and a path beneath it opened without ever leaving it. Nothing here changes a file system.
#pragma once

#include "backup/run/unique_fd.h"

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

namespace ombrix {

// A folder's identity: its file system and its number there.
using FolderKey = std::pair<unsigned long, unsigned long>;

inline FolderKey KeyOf(const struct stat& info) {
    return {static_cast<unsigned long>(info.st_dev), static_cast<unsigned long>(info.st_ino)};
}

// A file as the record of saved files knows it: the same file while all four stay the same.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

inline FileIdentity IdentityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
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
