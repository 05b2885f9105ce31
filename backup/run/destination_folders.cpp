#include "backup/run/destination_folders.h"

#include "backup/run/disk.h"
#include "backup/run/entry_file.h"
#include "backup/run/temporary_name.h"
#include "shared/system_error.h"
#include "shared/text_codec.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

namespace ombrix {

using shared::LastError;

namespace {

// Whether the name has letters that a folder folding case would take for others.
bool HasCase(const char* name) {
    const QString text = shared::FromNativeBytes(name);
    return text.toLower() != text.toUpper();
}

shared::EntryFailure FailureBeneath(const std::error_code& error, const QString& entry,
                                    const QString& local) {
    return error.value() == EXDEV ? LeadsOutOfTheFolder(entry) : CannotWrite(local, error);
}

// Where the entry's name begins in its bytes: after its last separator, -1 when it has none.
qsizetype LastSlash(const QByteArray& path) {
    const void* slash = ::memrchr(path.constData(), '/', static_cast<size_t>(path.size()));
    return slash ? static_cast<const char*>(slash) - path.constData() : -1;
}

} // namespace

Place::Place(int root, std::string subfolder, UniqueFd own, FolderKey key, FolderKind kind,
             std::string name, QString localPath)
    : root_(root), subfolder_(std::move(subfolder)), own_(std::move(own)), key_(key), kind_(kind),
      name_(std::move(name)), localPath_(std::move(localPath)) {}

QString DestinationFolders::Entry::local() const {
    return LocalFileOf(destination, entry);
}

DestinationFolders::DestinationFolders(Disk& disk) : disk_(disk) {}

const DestinationFolders::Root& DestinationFolders::root(const QString& destination) {
    if (lastRoot_ && destination == lastDestination_)
        return *lastRoot_;
    lastDestination_ = destination;
    auto known = roots_.find(destination);
    if (known != roots_.end())
        return *(lastRoot_ = &known->second);
    Root root;
    root.fd = UniqueFd(
        ::open(shared::NativeBytes(destination).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!root.fd.valid() || ::fstat(root.fd.get(), &info) != 0) {
        root.error = LastError();
    } else {
        root.key = KeyOf(info);
        root.kind = kindOf(root.fd.get(), root.key);
        keepForSync(root.fd.get(), root.kind, root.key, destination);
    }
    return *(lastRoot_ = &roots_.emplace(destination, std::move(root)).first->second);
}

FolderKind DestinationFolders::kindOf(int folder, FolderKey key) {
    if (const auto known = kinds_.find(key); known != kinds_.end())
        return known->second;
    return kinds_.emplace(key, KindOf(folder)).first->second;
}

bool DestinationFolders::kept(const FolderKind& kind, FolderKey key) const {
    return kind.syncEachFile ? eachFolder_.contains(key) : devices_.contains(key.first);
}

void DestinationFolders::keepForSync(int folder, const FolderKind& kind, FolderKey key,
                                     const QString& shown) {
    if (kept(kind, key))
        return;
    Kept copy{UniqueFd(::fcntl(folder, F_DUPFD_CLOEXEC, 0)), shown};
    if (kind.syncEachFile)
        eachFolder_.emplace(key, std::move(copy));
    else
        devices_.emplace(key.first, std::move(copy));
}

// The hot path of a run over saved entries: for a bare name, one fstatat and nothing that
// allocates beyond the name's bytes.
DestinationFolders::LookUp DestinationFolders::lookUp(const QString& destination,
                                                      const QString& entry, bool compare) {
    LookUp result;
    const Root& at = root(destination);
    if (!at.fd.valid()) {
        result.failure = CannotWrite(LocalFileOf(destination, entry), at.error);
        return result;
    }
    QByteArray& path = pathBytes_; // its room is kept from one entry to the next
    shared::NativeBytesInto(entry, path);
    const qsizetype slash = LastSlash(path);
    const char* name = path.constData() + slash + 1;
    const Entry named{destination, entry};
    Resolved folder{at.fd.get(), UniqueFd(), at.key, at.kind};
    if (slash >= 0 && (result.failure = resolve(at, named, slash, folder)))
        return result;
    result.found = check(folder, at, name, named, result);
    if (result.found == Found::Saved && compare)
        result.found = Found::Taken;
    if (result.fetches()) {
        result.place = Place(at.fd.get(), slash >= 0 ? path.left(slash).toStdString() : "",
                             std::move(folder.own), folder.key, folder.kind, name, named.local());
        result.place.destination_ = destination;
        result.place.entry_ = entry;
        result.place.taken_ = result.found == Found::Taken;
    }
    return result;
}

// The subfolder of an entry that names one, opened beneath the destination and kept for the
// sync; the failure otherwise.
SavingFailure DestinationFolders::resolve(const Root& at, const Entry& named, qsizetype slash,
                                          Resolved& folder) {
    std::error_code error;
    folder.own = OpenBeneath(at.fd.get(), pathBytes_.left(slash).toStdString(),
                             O_RDONLY | O_DIRECTORY, error);
    struct stat info {};
    if (!error && ::fstat(folder.own.get(), &info) != 0)
        error = LastError();
    if (error)
        return FailureBeneath(error, named.entry, named.local());
    folder.fd = folder.own.get();
    folder.key = KeyOf(info);
    folder.kind = kindOf(folder.fd, folder.key);
    if (!kept(folder.kind, folder.key)) // the folder's path is made only for its first entry
        keepForSync(
            folder.fd, folder.kind, folder.key,
            LocalFileOf(named.destination, named.entry.left(named.entry.lastIndexOf(u'/'))));
    return std::nullopt;
}

// Whether a regular file of exactly name is in folder. Not there as a file, a folder, a pipe
// or a link to elsewhere under its name is found when the body takes the name, which never
// replaces anything.
DestinationFolders::Found DestinationFolders::check(const Resolved& folder, const Root& at,
                                                    const char* name, const Entry& named,
                                                    LookUp& found) {
    SavingFailure& failure = found.failure;
    struct stat info {};
    if (::fstatat(folder.fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Found::Missing;
    bool file = S_ISREG(info.st_mode);
    if (S_ISLNK(info.st_mode)) { // counts when it leads to a file inside the destination
        std::error_code error;
        const UniqueFd target = OpenBeneath(at.fd.get(), pathBytes_.toStdString(), O_PATH, error);
        file = !error && ::fstat(target.get(), &info) == 0 && S_ISREG(info.st_mode);
    }
    if (!file)
        return Found::Missing;
    if (folder.kind.mayFoldCase && (failure = notExactly(folder.fd, folder.key, name, named)))
        return Found::Refused;
    if (folder.kind.syncEachFile) {
        // Saved by an earlier run, maybe never synced: a syncfs would not reach it.
        const UniqueFd saved(
            ::openat(folder.fd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        const std::error_code error = saved.valid() ? disk_.syncFile(saved.get()) : LastError();
        if (error) {
            failure = CannotMakeDurable(named.local(), error);
            return Found::Refused;
        }
    }
    found.identity = IdentityOf(info);
    return Found::Saved;
}

SavingFailure DestinationFolders::notExactly(int folder, FolderKey key, const std::string& name,
                                             const Entry& named) {
    if (!listing(folder, key).keepsCase && HasCase(name.c_str()))
        return CaseNotKept(named.local());
    if (exactlyThere(folder, key, name))
        return std::nullopt;
    return FoldedOntoAnother(named.local(), partnerOf(folder, key, name));
}

SavingFailure DestinationFolders::foldedOnto(const Place& place) {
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
    UniqueFd made(disk_.openExclusive(folder, probe, unmade), &disk_);
    Listing listing;
    for (std::string& name : NamesIn(folder))
        listing.names.insert(std::move(name));
    if (made.valid()) {
        listing.keepsCase = listing.names.erase(probe) == 1;
        made.reset(); // closed before its name goes (Disk::remove)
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

std::error_code DestinationFolders::make(NewFile& file) {
    const Place& place = file.place;
    std::error_code error;
    file.file = UniqueFd(disk_.openUnnamed(place.folder(), error), &disk_);
    if (error != std::errc::operation_not_supported)
        return error;
    sweep(place);
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        file.temporary = NewTemporaryName();
        file.file = UniqueFd(disk_.openExclusive(place.folder(), file.temporary, error), &disk_);
        if (error != std::errc::file_exists)
            break;
    }
    if (error)
        file.temporary.clear();
    return error;
}

// Temporary files left by a run that died here before go first: none can be an entry.
void DestinationFolders::sweep(const Place& place) {
    if (!swept_.insert(place.key()).second)
        return;
    for (const std::string& name : NamesIn(place.folder()))
        if (IsTemporaryName(name))
            disk_.remove(place.folder(), name);
}

SavingFailure DestinationFolders::name(NewFile& file) {
    const Place& place = file.place;
    SavingFailure failure = stillThere(place);
    if (!failure) {
        const std::error_code error = link(file, place.name());
        if (error == std::errc::file_exists)
            failure = foldedOnto(place);
        if (error && !failure)
            failure = CannotWrite(place.localPath(), error);
    }
    drop(file);
    return failure;
}

SavingFailure DestinationFolders::nameBeside(NewFile& file, QString& given) {
    const Place& place = file.place;
    SavingFailure failure = stillThere(place);
    const qsizetype slash = place.entry().lastIndexOf(u'/');
    for (int n = 2; !failure && n <= kBesideNames; ++n) {
        const std::string name = BesideName(place.name(), n);
        const std::error_code error = link(file, name);
        if (error == std::errc::file_exists)
            continue; // that one is taken too, or the folder takes it for another's
        const QString shown = place.entry().left(slash + 1) + shared::FromNativeBytes(name);
        if (error)
            failure = CannotWrite(LocalFileOf(place.destination(), shown), error);
        else
            given = shown;
        break;
    }
    if (!failure && given.isEmpty())
        failure = CannotWrite(place.localPath(), std::make_error_code(std::errc::file_exists));
    drop(file);
    return failure;
}

// Gives the file name in its place's folder, never over another file.
std::error_code DestinationFolders::link(NewFile& file, const std::string& name) {
    const Place& place = file.place;
    const std::error_code error = file.temporary.empty()
                                      ? disk_.linkUnnamed(file.file.get(), place.folder(), name)
                                      : disk_.renameNoReplace(place.folder(), file.temporary, name);
    if (!error) {
        file.temporary.clear();
        // The folder's listing, if read, learns the name.
        if (const auto known = listings_.find(place.key_); known != listings_.end())
            known->second.names.insert(name);
    }
    return error;
}

void DestinationFolders::drop(NewFile& file) {
    file.file.reset(); // closed before its name goes (Disk::remove)
    if (!file.temporary.empty())
        disk_.remove(file.place.folder(), file.temporary);
    file = NewFile{};
}

// Before naming a file made at place: its folder is still where the entry leads.
SavingFailure DestinationFolders::stillThere(const Place& place) {
    if (place.subfolder_.empty())
        return std::nullopt;
    std::error_code error;
    const UniqueFd now = OpenBeneath(place.root_, place.subfolder_, O_PATH | O_DIRECTORY, error);
    struct stat info {};
    if (error || ::fstat(now.get(), &info) != 0 || KeyOf(info) != place.key_)
        return FolderMovedMeanwhile(place.localPath());
    return std::nullopt;
}

std::optional<shared::EntryFailure> DestinationFolders::makeDurable() {
    for (const auto& [device, kept] : devices_)
        if (const std::error_code error = disk_.syncFilesystem(kept.fd.get()))
            return CannotMakeFolderDurable(kept.shown, error);
    for (const auto& [key, kept] : eachFolder_)
        if (const std::error_code error = disk_.syncFile(kept.fd.get()))
            return CannotMakeFolderDurable(kept.shown, error);
    return std::nullopt;
}

} // namespace ombrix
