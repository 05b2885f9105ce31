// The file-system calls that saving a body makes, one virtual function each, so that a test
// can record their order or make one of them fail. The base class makes the real calls.
//
// Folders and files are file descriptors; names are single path components in the bytes
// the file system stores. Every call returns the system's reason on failure, or an empty
// code. syncFilesystem and syncFile may be called from another thread than the others.
//
// Every call of a run that makes, names, removes, syncs or closes a file goes through here.
// Three kinds of call go around it, because they change nothing on the disk whose order a
// test would check, and the first is the hot path of a run over saved entries:
// - the look-ups that only read (destination_folders.cpp, folder_facts.cpp): opening the
//   destination and its subfolders beneath it, fstat, fstatat, fstatfs, the casefold flag,
//   a copy of a folder's descriptor kept for the sync, and NamesIn below;
// - the writes of a body into the file made here, and the hints that hand them to the disk
//   early (body_file.cpp);
// - closing a folder's descriptor (UniqueFd without a Disk).
#pragma once

#include <string>
#include <system_error>
#include <vector>

namespace ombrix {

class Disk {
  public:
    virtual ~Disk() = default;

    // A new file without a name in folder (O_TMPFILE): nothing of it remains if the program
    // dies before it is linked. Fails with operation_not_supported where the file system
    // has no such files.
    virtual int openUnnamed(int folder, std::error_code& error);
    // A new file under a name that must not exist yet (O_EXCL).
    virtual int openExclusive(int folder, const std::string& name, std::error_code& error);
    // Everything written to the file system that holds fd, on stable storage (syncfs).
    virtual std::error_code syncFilesystem(int fd);
    // The one file or folder fd on stable storage (fsync): for file systems that a syncfs
    // does not reach.
    virtual std::error_code syncFile(int fd);
    // Gives the unnamed file fd the name `name` in folder; never replaces an existing file.
    virtual std::error_code linkUnnamed(int fd, int folder, const std::string& name);
    // Renames `from` to `to` in folder; never replaces an existing file. Where the file
    // system has neither a no-replace rename nor links (FAT and exFAT through FUSE), a plain
    // rename follows a look that finds `to` free: a file that another program makes under
    // that name between the two is replaced.
    virtual std::error_code renameNoReplace(int folder, const std::string& from,
                                            const std::string& to);
    // Removes the name. A file made under it is closed first: a FUSE disk (FAT and exFAT
    // sticks) keeps a file removed while open in the folder, under a hidden name, until it is
    // closed, and for good if the program dies before.
    virtual void remove(int folder, const std::string& name);
    virtual void close(int fd);
};

// The process's real disk.
Disk& SystemDisk();

// The names in folder ("." and ".." among them), read through a descriptor of its own; none
// when it cannot be read.
std::vector<std::string> NamesIn(int folder);

} // namespace ombrix
