#include "backup/run/destination_folders.h"

#include "backup/run/disk.h"
#include "backup/run/entry_file.h"
#include "backup/run/saving_failures.h"
#include "shared/text_codec.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <utility>

namespace ombrix {

namespace {

std::error_code LastError() {
    return std::error_code(errno, std::generic_category());
}

// Closes a descriptor when it goes out of scope, unless released.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

FolderKey KeyOf(const struct stat& info) {
    return {static_cast<unsigned long>(info.st_dev), static_cast<unsigned long>(info.st_ino)};
}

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

// relative, opened beneath root: neither ".." nor a link may lead out of it (EXDEV).
int OpenBeneath(int root, const std::string& relative, int flags, std::error_code& error) {
    open_how how{};
    how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
    if (fd >= 0) {
        error.clear();
        return static_cast<int>(fd);
    }
    if (errno != ENOSYS) {
        error = LastError();
        return -1;
    }
    // A kernel without openat2: one component at a time, no link followed at all.
    Descriptor at{::fcntl(root, F_DUPFD_CLOEXEC, 0)};
    for (std::size_t from = 0; from <= relative.size();) {
        std::size_t to = relative.find('/', from);
        if (to == std::string::npos)
            to = relative.size();
        const std::string part = relative.substr(from, to - from);
        const bool last = to == relative.size();
        from = to + 1;
        if (part.empty() || part == ".")
            continue;
        Descriptor next{::openat(at.fd, part.c_str(),
                                 (last ? flags : O_PATH | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC)};
        if (next.fd < 0) {
            error = LastError();
            return -1;
        }
        std::swap(at.fd, next.fd);
    }
    error.clear();
    return at.release();
}

// A name of the temporary kind (saved_files.h), with capitals: left behind, it is swept.
std::string ProbeName() {
    return ".######Ab" + std::to_string(100000 + ::getpid() % 900000);
}

// Whether the name has letters that a folder folding case would take for others.
bool HasCase(const char* name) {
    const QString text = shared::FromNativeBytes(name);
    return text.toLower() != text.toUpper();
}

shared::EntryFailure FailureBeneath(const std::error_code& error, const QString& entry,
                                    const QString& local) {
    return error.value() == EXDEV ? LeadsOutOfTheFolder(entry) : CannotWrite(local, error);
}

} // namespace

Place::Place(int root, std::string subfolder, int folder, FolderKey key, FolderKind kind,
             std::string name, QString localPath)
    : root_(root), subfolder_(std::move(subfolder)), folder_(folder), key_(key), kind_(kind),
      name_(std::move(name)), localPath_(std::move(localPath)) {}

Place::~Place() {
    release();
}

void Place::release() {
    if (folder_ >= 0 && !subfolder_.empty())
        ::close(folder_);
    folder_ = -1;
}

Place::Place(Place&& other) noexcept {
    *this = std::move(other);
}

Place& Place::operator=(Place&& other) noexcept {
    if (this != &other) {
        release();
        root_ = other.root_;
        subfolder_ = std::move(other.subfolder_);
        folder_ = std::exchange(other.folder_, -1);
        key_ = other.key_;
        kind_ = other.kind_;
        name_ = std::move(other.name_);
        localPath_ = std::move(other.localPath_);
    }
    return *this;
}

DestinationFolders::DestinationFolders(Disk& disk) : disk_(disk) {}

DestinationFolders::~DestinationFolders() {
    for (const auto& [text, root] : roots_)
        if (root.fd >= 0)
            ::close(root.fd);
    for (const auto& [device, folder] : devices_)
        ::close(folder.fd);
    for (const auto& [key, folder] : eachFolder_)
        ::close(folder.fd);
}

const DestinationFolders::Root& DestinationFolders::root(const QString& destination) {
    if (lastRoot_ && destination == lastDestination_)
        return *lastRoot_;
    lastDestination_ = destination;
    auto known = roots_.find(destination);
    if (known != roots_.end())
        return *(lastRoot_ = &known->second);
    Root root;
    root.fd =
        ::open(shared::NativeBytes(destination).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};
    if (root.fd < 0 || ::fstat(root.fd, &info) != 0) {
        root.error = LastError();
    } else {
        root.key = KeyOf(info);
        root.kind = kindOf(root.fd, root.key);
        keepForSync(root.fd, root.kind, root.key, destination);
    }
    return *(lastRoot_ = &roots_.emplace(destination, root).first->second);
}

FolderKind DestinationFolders::kindOf(int folder, FolderKey key) {
    if (const auto known = kinds_.find(key); known != kinds_.end())
        return known->second;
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
    return kinds_.emplace(key, kind).first->second;
}

bool DestinationFolders::kept(const FolderKind& kind, FolderKey key) const {
    return kind.syncEachFile ? eachFolder_.contains(key) : devices_.contains(key.first);
}

void DestinationFolders::keepForSync(int folder, const FolderKind& kind, FolderKey key,
                                     const QString& shown) {
    if (kept(kind, key))
        return;
    const Kept copy{::fcntl(folder, F_DUPFD_CLOEXEC, 0), shown};
    if (kind.syncEachFile)
        eachFolder_.emplace(key, copy);
    else
        devices_.emplace(key.first, copy);
}

// The hot path of a run over saved entries: for a bare name, one fstatat and nothing that
// allocates beyond the name's bytes.
DestinationFolders::LookUp DestinationFolders::lookUp(const QString& destination,
                                                      const QString& entry) {
    LookUp result;
    const auto local = [&] { return LocalFileOf(destination, entry); };
    const Root& at = root(destination);
    if (at.fd < 0) {
        result.failure = CannotWrite(local(), at.error);
        return result;
    }
    QByteArray& path = pathBytes_; // its room is kept from one entry to the next
    shared::NativeBytesInto(entry, path);
    const void* lastSlash = ::memrchr(path.constData(), '/', static_cast<size_t>(path.size()));
    const qsizetype slash = lastSlash ? static_cast<const char*>(lastSlash) - path.constData() : -1;
    const char* name = path.constData() + slash + 1;
    Descriptor sub;
    int folder = at.fd;
    FolderKey key = at.key;
    FolderKind kind = at.kind;
    if (slash >= 0) {
        std::error_code error;
        sub.fd = OpenBeneath(at.fd, path.left(slash).toStdString(), O_RDONLY | O_DIRECTORY, error);
        struct stat info {};
        if (!error && ::fstat(sub.fd, &info) != 0)
            error = LastError();
        if (error) {
            result.failure = FailureBeneath(error, entry, local());
            return result;
        }
        folder = sub.fd;
        key = KeyOf(info);
        kind = kindOf(folder, key);
        if (!kept(kind, key)) // the folder's path is made only for the first of its entries
            keepForSync(folder, kind, key,
                        LocalFileOf(destination, entry.left(entry.lastIndexOf(u'/'))));
    }

    struct stat info {};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        bool file = S_ISREG(info.st_mode);
        if (S_ISLNK(info.st_mode)) { // counts when it leads to a file inside the destination
            std::error_code error;
            Descriptor target{OpenBeneath(at.fd, path.toStdString(), O_PATH, error)};
            file = !error && ::fstat(target.fd, &info) == 0 && S_ISREG(info.st_mode);
        }
        if (file && kind.mayFoldCase) {
            if (!listing(folder, key).keepsCase && HasCase(name))
                result.failure = CaseNotKept(local());
            else if (!exactlyThere(folder, key, name))
                result.failure = FoldedOntoAnother(local(), partnerOf(folder, key, name));
            if (result.failure)
                return result;
        }
        if (file) {
            if (kind.syncEachFile) {
                // Saved by an earlier run, maybe never synced: a syncfs would not reach it.
                Descriptor saved{
                    ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
                const std::error_code error = saved.fd < 0 ? LastError() : disk_.syncFile(saved.fd);
                if (error) {
                    result.failure = CannotMakeDurable(local(), error);
                    return result;
                }
            }
            result.found = Found::Saved;
            return result;
        }
    }
    // Not there as a file: a folder, a pipe or a link to elsewhere under its name is found
    // when the body takes the name, which never replaces anything.
    result.found = Found::Missing;
    result.place = Place(at.fd, slash >= 0 ? path.left(slash).toStdString() : std::string(),
                         slash >= 0 ? sub.release() : at.fd, key, kind, name, local());
    return result;
}

bool DestinationFolders::exactlyThere(int folder, FolderKey key, const std::string& name) {
    if (listing(folder, key).names.contains(name))
        return true;
    listings_.erase(key); // another program may have made it since the folder was read
    return listing(folder, key).names.contains(name);
}

// Read with a probe of our own in it, a name with capitals that no entry can have: a folder
// that lists it otherwise does not keep the case of names. A folder where nothing can be
// made keeps its names as they are.
const DestinationFolders::Listing& DestinationFolders::listing(int folder, FolderKey key) {
    auto known = listings_.find(key);
    if (known != listings_.end())
        return known->second;
    const std::string probe = ProbeName();
    std::error_code unmade;
    const int made = disk_.openExclusive(folder, probe, unmade);
    Listing listing;
    for (std::string& name : NamesIn(folder))
        listing.names.insert(std::move(name));
    if (made >= 0) {
        listing.keepsCase = listing.names.erase(probe) == 1;
        // Closed before its name goes (Disk::remove).
        disk_.close(made);
        disk_.remove(folder, probe);
        listing.names.erase(QByteArray::fromStdString(probe).toLower().toStdString());
    }
    return listings_.emplace(key, std::move(listing)).first->second;
}

QString DestinationFolders::partnerOf(int folder, FolderKey key, const std::string& name) {
    const QString own = shared::FromNativeBytes(name);
    for (const std::string& other : listing(folder, key).names) {
        const QString text = shared::FromNativeBytes(other);
        if (other != name && text.compare(own, Qt::CaseInsensitive) == 0)
            return text;
    }
    return QString();
}

std::optional<shared::EntryFailure> DestinationFolders::stillThere(const Place& place) {
    if (place.subfolder_.empty())
        return std::nullopt;
    std::error_code error;
    Descriptor now{OpenBeneath(place.root_, place.subfolder_, O_PATH | O_DIRECTORY, error)};
    struct stat info {};
    if (error || ::fstat(now.fd, &info) != 0 || KeyOf(info) != place.key_)
        return FolderMovedMeanwhile(place.localPath());
    return std::nullopt;
}

void DestinationFolders::named(const Place& place) {
    if (const auto known = listings_.find(place.key_); known != listings_.end())
        known->second.names.insert(place.name());
}

std::optional<shared::EntryFailure> DestinationFolders::foldedOnto(const Place& place) {
    if (!place.kind().mayFoldCase)
        return std::nullopt;
    if (!listing(place.folder(), place.key_).keepsCase)
        return CaseNotKept(place.localPath());
    if (exactlyThere(place.folder(), place.key_, place.name()))
        return std::nullopt; // the name itself stands there: no fold
    const QString other = partnerOf(place.folder(), place.key_, place.name());
    if (other.isEmpty())
        return std::nullopt;
    return FoldedOntoAnother(place.localPath(), other);
}

std::optional<shared::EntryFailure> DestinationFolders::makeDurable() {
    for (const auto& [device, kept] : devices_)
        if (const std::error_code error = disk_.syncFilesystem(kept.fd))
            return CannotMakeFolderDurable(kept.shown, error);
    for (const auto& [key, kept] : eachFolder_)
        if (const std::error_code error = disk_.syncFile(kept.fd))
            return CannotMakeFolderDurable(kept.shown, error);
    return std::nullopt;
}

} // namespace ombrix
