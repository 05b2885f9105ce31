// The folders a run looks into and saves into, as the run found them.
//
// Each destination is opened once, when its text is first met, and kept for the whole run:
// every entry is looked up and written from that descriptor. An entry's subfolders are
// resolved beneath it, component by component, for every entry that names them: a link or
// ".." that would lead out is refused, and a subfolder moved or swapped mid-run is found
// again where it stands now, never followed to where it went.
//
// An entry counts as saved only when a regular file of exactly its name, byte for byte, is
// there. Where the folder may fold letter case (FAT, exFAT and NTFS through FUSE, network
// shares, folders with the casefold attribute) a file found under the entry's name is
// checked against the folder's listing, read once a run; elsewhere the one look-up decides.
// A folder that does not even keep the case of the names it is given cannot tell which of
// two such names its file had: a name with letters is refused there.
//
// Before the clearing request every file system the run looked into is synced, whether the
// run saved anything there or not. On FUSE file systems, whose daemons a syncfs does not
// reach, each file found and each folder is synced one by one instead.
#pragma once

#include "shared/failure.h"

#include <QString>

#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace ombrix {

class Disk;

// A folder's identity: its file system and its number there.
using FolderKey = std::pair<unsigned long, unsigned long>;

// What the run needs to know of a folder's file system.
struct FolderKind {
    bool syncEachFile = false; // FUSE: syncfs does not reach the daemon
    bool mayFoldCase = false;  // another name may find this one's file
};

// Where an entry's file is made: its folder (open) and its name. A subfolder's descriptor is
// the place's own; the destination's is borrowed from the DestinationFolders that made the
// place, which keeps it open for its life and so must outlive the place.
class Place {
  public:
    Place() = default;
    Place(int root, std::string subfolder, int folder, FolderKey key, FolderKind kind,
          std::string name, QString localPath);
    ~Place();
    Place(Place&& other) noexcept;
    Place& operator=(Place&& other) noexcept;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

    int folder() const { return folder_; }
    FolderKey key() const { return key_; }
    const FolderKind& kind() const { return kind_; }
    const std::string& name() const { return name_; }
    const QString& localPath() const { return localPath_; }

  private:
    friend class DestinationFolders;
    void release();

    int root_ = -1;         // the destination, owned by DestinationFolders
    std::string subfolder_; // below root_, "" for the destination itself
    int folder_ = -1;
    FolderKey key_;
    FolderKind kind_;
    std::string name_; // in the file system's bytes
    QString localPath_;
};

class DestinationFolders {
  public:
    explicit DestinationFolders(Disk& disk);
    ~DestinationFolders();
    DestinationFolders(const DestinationFolders&) = delete;
    DestinationFolders& operator=(const DestinationFolders&) = delete;

    enum class Found {
        Saved,   // a regular file of exactly the entry's name is there
        Missing, // no file of that name: place says where to make it
        Refused, // it cannot be saved there: failure says why, naming it
    };
    struct LookUp {
        Found found = Found::Refused;
        Place place;                                 // for Missing
        std::optional<shared::EntryFailure> failure; // for Refused
    };
    // entry: a safe entry name that fits the file systems (entry_file.h).
    LookUp lookUp(const QString& destination, const QString& entry);

    // Before naming a file made at place: its folder is still where the entry leads. The
    // failure otherwise.
    std::optional<shared::EntryFailure> stillThere(const Place& place);
    // The name of place was just given: the folder's listing, if read, learns it.
    void named(const Place& place);
    // Why the name of place could not be given, when another file that the folder does not
    // tell apart from it stands there; nothing otherwise.
    std::optional<shared::EntryFailure> foldedOnto(const Place& place);

    // Every file system looked into, on stable storage; the failure, or nothing. May run on
    // a helper thread while nothing else uses this object.
    std::optional<shared::EntryFailure> makeDurable();

  private:
    struct Root {
        int fd = -1;
        std::error_code error; // why it could not be opened
        FolderKey key;
        FolderKind kind;
    };
    // A folder kept open for the sync before the clearing request, and its path for messages.
    struct Kept {
        int fd = -1;
        QString shown;
    };
    // The names of a folder that may fold case, and whether it keeps the case of the names
    // it is given (NTFS with ignore_case shows every name in small letters).
    struct Listing {
        std::unordered_set<std::string> names;
        bool keepsCase = true;
    };

    const Root& root(const QString& destination);
    FolderKind kindOf(int folder, FolderKey key);
    // Whether the sync before the clearing request already covers this folder.
    bool kept(const FolderKind& kind, FolderKey key) const;
    void keepForSync(int folder, const FolderKind& kind, FolderKey key, const QString& shown);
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
    QByteArray pathBytes_;                  // the entry looked up last, as the disk stores it
};

} // namespace ombrix
