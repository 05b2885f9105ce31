// The folders a run looks into and saves into, as the run found them.
//
// Each destination is opened once, when its text is first met, and kept for the whole run:
// every entry is looked up and written from that descriptor. An entry's subfolders are
// resolved beneath it, component by component, for every entry that names them: a link or
// ".." that would lead out is refused, and a subfolder moved or swapped mid-run is found
// again where it stands now, never followed to where it went.
//
// A regular file of exactly an entry's name, byte for byte, is found there (Saved), or, when
// the caller does not trust it, Taken: its body is fetched to be compared with it. Where the folder
// may fold letter case (FAT, exFAT and NTFS through FUSE, network shares, folders with the casefold
// attribute) a file found under the entry's name is checked against the folder's listing, read once
// a run; elsewhere the one look-up decides. A folder that does not even keep the case of the names
// it is given cannot tell which of two such names its file had: a name with letters is refused
// there.
//
// Before the clearing request every file system the run looked into is synced, whether the
// run saved anything there or not. On FUSE file systems, whose daemons a syncfs does not
// reach, each file found and each folder is synced one by one instead.
//
// The destination folders are the one place where a body's file is made, named and dropped:
// made without a name (O_TMPFILE) in the folder its entry leads to, or under a temporary name
// (temporary_name.h) where the file system has none; named only once that folder is seen to
// be still where the entry leads, never over another file.
#pragma once

#include "backup/core/http_client.h"
#include "backup/run/body_digest.h"
#include "backup/run/folder_facts.h"
#include "backup/run/saving_failures.h"
#include "backup/run/unique_fd.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <unordered_set>

namespace ombrix {

class Disk;

// Where an entry's file is made: its folder (open) and its name. A subfolder's descriptor is
// the place's own; the destination's is borrowed from the DestinationFolders that made the
// place, which keeps it open for its life and so must outlive the place.
class Place {
  public:
    Place() = default;
    Place(int root, std::string subfolder, UniqueFd own, FolderKey key, FolderKind kind,
          std::string name, QString localPath);

    int folder() const { return own_.valid() ? own_.get() : root_; }
    FolderKey key() const { return key_; }
    const FolderKind& kind() const { return kind_; }
    const std::string& name() const { return name_; }
    const QString& localPath() const { return localPath_; }
    // The destination folder and the entry, as the run named them.
    const QString& destination() const { return destination_; }
    const QString& entry() const { return entry_; }
    // A file not known to be the server's holds the name: the body is compared with it, and
    // takes another name beside it when it differs.
    bool taken() const { return taken_; }
    // For a taken name: the version of the file there that the server sent once, when only a
    // clearing request since keeps it from being trusted; the request asks whether it changed.
    const Validators& ifChanged() const { return ifChanged_; }
    void askIfChanged(Validators version) { ifChanged_ = std::move(version); }
    // For a taken name: the file the body is compared with, relative to the destination, when
    // it is not the one under the name but the server's saved beside it (in the same folder).
    const QString& comparedWith() const { return comparedWith_; }
    void compareWith(QString beside) { comparedWith_ = std::move(beside); }

  private:
    friend class DestinationFolders;

    int root_ = -1;         // the destination, owned by DestinationFolders
    std::string subfolder_; // below root_, "" for the destination itself
    UniqueFd own_;          // the subfolder, none for the destination itself
    FolderKey key_;
    FolderKind kind_;
    std::string name_; // in the file system's bytes
    QString localPath_;
    QString destination_;
    QString entry_;
    bool taken_ = false;
    Validators ifChanged_;
    QString comparedWith_;
};

// A body's file in its place's folder, until it takes its name.
struct NewFile {
    Place place;
    UniqueFd file;         // closed through the Disk that made it
    std::string temporary; // its temporary name; empty for a file without a name
    Sha256 received{};     // the digest of the body as received, once whole
    QUrl url;              // where it came from
    Validators validators; // what the server said of it
};

class DestinationFolders {
  public:
    explicit DestinationFolders(Disk& disk);
    DestinationFolders(const DestinationFolders&) = delete;
    DestinationFolders& operator=(const DestinationFolders&) = delete;

    enum class Found {
        Saved,   // a regular file of exactly the entry's name is there: identity
        Missing, // no file of that name: place says where to make it
        Taken,   // a file of that name is there, to be compared: place says where to make it
        Refused, // it cannot be saved there: failure says why, naming it
    };
    struct LookUp {
        Found found = Found::Refused;
        Place place;                                 // for Missing and Taken
        std::optional<shared::EntryFailure> failure; // for Refused
        FileIdentity identity;                       // for Saved
        // The entry's body is to be fetched.
        bool fetches() const { return found == Found::Missing || found == Found::Taken; }
    };
    // entry: a safe entry name that fits the file systems (entry_file.h). compare: a file
    // found under the entry's name is Taken, not Saved.
    LookUp lookUp(const QString& destination, const QString& entry, bool compare = false);

    // The file for a body whose place is file.place: without a name, or under a temporary
    // one, the folder's temporary files left by a run that died swept first. The system's
    // reason when it cannot be made.
    std::error_code make(NewFile& file);
    // Gives the file its place's name, once the place's folder is seen to be still where the
    // entry leads, never over another file; the file is dropped either way. The failure, or
    // nothing.
    SavingFailure name(NewFile& file);
    // Gives the file the first free name beside its place's, "nome (2).ext", "nome (3).ext"...,
    // never over another file; given: that name, relative to the destination. The file is
    // dropped either way. The failure, or nothing.
    SavingFailure nameBeside(NewFile& file, QString& given);
    // Nothing of the file stays: it is closed, then its temporary name, if any, removed.
    void drop(NewFile& file);

    // Every file system looked into, on stable storage; the failure, or nothing. May run on
    // a helper thread while nothing else uses this object.
    std::optional<shared::EntryFailure> makeDurable();

  private:
    struct Root {
        UniqueFd fd;
        std::error_code error; // why it could not be opened
        FolderKey key;
        FolderKind kind;
    };
    // The folder an entry's file is in: the destination's, or a subfolder's own.
    struct Resolved {
        int fd = -1;
        UniqueFd own;
        FolderKey key;
        FolderKind kind;
    };
    // A folder kept open for the sync before the clearing request, and its path for messages.
    struct Kept {
        UniqueFd fd;
        QString shown;
    };
    // The names of a folder that may fold case, and whether it keeps the case of the names
    // it is given (NTFS with ignore_case shows every name in small letters).
    struct Listing {
        std::unordered_set<std::string> names;
        bool keepsCase = true;
    };

    // An entry being looked up; its local file is made only for what needs it.
    struct Entry {
        const QString& destination;
        const QString& entry;
        QString local() const;
    };

    const Root& root(const QString& destination);
    SavingFailure resolve(const Root& at, const Entry& named, qsizetype slash, Resolved& folder);
    Found check(const Resolved& folder, const Root& at, const char* name, const Entry& named,
                LookUp& found);
    FolderKind kindOf(int folder, FolderKey key);
    // Whether the sync before the clearing request already covers this folder.
    bool kept(const FolderKind& kind, FolderKey key) const;
    void keepForSync(int folder, const FolderKind& kind, FolderKey key, const QString& shown);
    void sweep(const Place& place);

    SavingFailure stillThere(const Place& place);
    std::error_code link(NewFile& file, const std::string& name);
    // Why a file found under name, in a folder that may fold case, is not the entry's own:
    // the folder does not keep case, or the name found another's file; nothing otherwise.
    SavingFailure notExactly(int folder, FolderKey key, const std::string& name,
                             const Entry& named);
    // Why the name of place could not be given, when another file that the folder does not
    // tell apart from it stands there; nothing otherwise.
    SavingFailure foldedOnto(const Place& place);
    // The folder's names, read once; read again when a name is not among them.
    const Listing& listing(int folder, FolderKey key);
    bool exactlyThere(int folder, FolderKey key, const std::string& name);
    // The name of the file that name folds onto, as the listing has it; "" when none differs
    // from it by case alone (the folder folds by accents or by form).
    QString partnerOf(int folder, FolderKey key, const std::string& name);

    Disk& disk_;
    std::map<QString, Root> roots_;
    // The destination of the last look-up: the window gives the same text entry after entry.
    QString lastDestination_;
    const Root* lastRoot_ = nullptr;
    std::map<FolderKey, FolderKind> kinds_;
    std::map<FolderKey, Listing> listings_; // of folders that may fold case
    std::map<unsigned long, Kept> devices_; // one folder per file system, for syncfs
    std::map<FolderKey, Kept> eachFolder_;  // every folder on FUSE, each synced on its own
    std::set<FolderKey> swept_;             // folders cleared of temporary files left behind
    QByteArray pathBytes_;                  // the entry looked up last, as the disk stores it
};

} // namespace ombrix
