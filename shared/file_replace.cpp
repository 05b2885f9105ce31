#include "shared/file_replace.h"

#include "shared/system_error.h"

#include <cerrno>
#include <cstdint>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shared {

namespace fs = std::filesystem;

namespace {

bool IsReadOnly(const fs::path& target) {
    std::error_code ec;
    const auto st = fs::status(target, ec);
    if (ec || !fs::exists(st))
        return false;
    // Checked by its mode bits: a superuser could write the file, but it is meant not to be.
    return (st.permissions() & fs::perms::owner_write) == fs::perms::none;
}

fs::path TemporaryBeside(const fs::path& target) {
    static std::mt19937_64 random{std::random_device{}()};
    return target.parent_path() / ("." + target.filename().string() + "." +
                                   std::to_string(random() % 1000000000) + ".tmp");
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

std::error_code WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? LastError() : std::make_error_code(std::errc::no_space_on_device);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// The new content, whole and on stable storage, in a file of its own.
std::error_code WriteDurably(const fs::path& file, std::string_view bytes) {
    Descriptor out{::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)};
    if (out.fd < 0)
        return LastError();
    if (const std::error_code ec = WriteAll(out.fd, bytes))
        return ec;
    if (::fsync(out.fd) != 0)
        return LastError();
    const int fd = std::exchange(out.fd, -1);
    return ::close(fd) == 0 ? std::error_code() : LastError();
}

// The folder's names on stable storage. File systems that cannot sync a folder keep their
// names some other way, and say so with EINVAL.
std::error_code SyncFolder(const fs::path& folder) {
    Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0)
        return LastError();
    if (::fsync(dir.fd) != 0 && errno != EINVAL)
        return LastError();
    return {};
}

FileFailure Failed(const fs::path& file, FileFailureCause cause, std::error_code error = {}) {
    return FileFailure{file, cause, error};
}

std::optional<FileFailure> Unreadable(const fs::path& file, int error) {
    return Failed(file, FileFailureCause::Unreadable,
                  std::error_code(error, std::generic_category()));
}

// What stands at file is judged before anything reads it: only a regular file is data.
std::optional<FileFailure> Kind(const fs::path& file, const struct stat& info) {
    if (S_ISDIR(info.st_mode))
        return Unreadable(file, EISDIR);
    if (!S_ISREG(info.st_mode))
        return Failed(file, FileFailureCause::NotAFile);
    if (static_cast<std::uintmax_t>(info.st_size) > kDataFileLimit)
        return Failed(file, FileFailureCause::TooLarge);
    return std::nullopt;
}

// A link is followed only where no one but root can have put it: root's own link in a folder
// of root's that no one else may write (the package's dat/cfg.txt). A member of the group
// could plant any other, to have another member's program read a file of theirs.
bool PlacedByRoot(const fs::path& link, const struct stat& info) {
    struct stat folder {};
    const fs::path parent = link.has_parent_path() ? link.parent_path() : fs::path(".");
    return info.st_uid == 0 && ::lstat(parent.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
           folder.st_uid == 0 && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

std::optional<FileFailure> ReplaceFile(const fs::path& target, std::string_view bytes) {
    const auto refused = [&](std::error_code ec) {
        return Failed(target, FileFailureCause::CannotWrite, ec);
    };
    std::error_code ec;
    if (!fs::is_directory(target.parent_path(), ec))
        return refused(std::make_error_code(std::errc::no_such_file_or_directory));
    if (fs::is_directory(target, ec))
        return refused(std::make_error_code(std::errc::is_a_directory));
    if (IsReadOnly(target))
        return refused(std::make_error_code(std::errc::permission_denied));

    const fs::path temporary = TemporaryBeside(target);
    ec = WriteDurably(temporary, bytes);
    if (!ec && ::rename(temporary.c_str(), target.c_str()) != 0)
        ec = LastError();
    if (ec) {
        ::unlink(temporary.c_str());
        return refused(ec);
    }
    if (const std::error_code unsynced = SyncFolder(target.parent_path()))
        return Failed(target, FileFailureCause::NotDurable, unsynced);
    return std::nullopt;
}

std::optional<FileFailure> ReadDataFile(const fs::path& file, std::string& bytes) {
    bytes.clear();
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0)
        return errno == ENOENT ? Failed(file, FileFailureCause::Missing) : Unreadable(file, errno);
    const bool followed = S_ISLNK(info.st_mode);
    if (followed && !PlacedByRoot(file, info))
        return Failed(file, FileFailureCause::Link);
    if (followed && ::stat(file.c_str(), &info) != 0)
        return errno == ENOENT ? Failed(file, FileFailureCause::Missing) : Unreadable(file, errno);
    if (auto refused = Kind(file, info))
        return refused;
    // Without blocking: something swapped in after the look above is caught below, a link
    // included.
    const int follow = followed ? 0 : O_NOFOLLOW;
    Descriptor in{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | follow)};
    if (in.fd < 0 && errno == ELOOP && !followed)
        return Failed(file, FileFailureCause::Link);
    if (in.fd < 0)
        return errno == ENOENT ? Failed(file, FileFailureCause::Missing) : Unreadable(file, errno);
    if (::fstat(in.fd, &info) != 0)
        return Unreadable(file, errno);
    if (auto refused = Kind(file, info))
        return refused;
    // One byte past the bound tells a file that grew meanwhile.
    bytes.resize(kDataFileLimit + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(in.fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Unreadable(file, errno);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got > kDataFileLimit)
        return Failed(file, FileFailureCause::TooLarge);
    bytes.resize(got);
    return std::nullopt;
}

} // namespace shared
