// What the program remembers of the files it saved: one SQLite database in each destination
// folder that receives files, under a hidden name (kRecordName), describing the files beneath
// that folder by their entry.
//
// A file found under its entry's name is skipped without asking the server only when its row
// says this program saved it there from the same server, it read back as received, it is still
// the same file (device, inode, size, modification time) and no clearing request has gone out
// since (ServersOwn). Any other file of that name is compared with the server's.
//
// The record never stands in a run's way: one that is missing, unreadable, damaged, a link,
// from a newer version or read-only is set aside (renamed beside itself, never over a file)
// and a new one begun; one that still fails, or stays busy with another run beyond a short
// wait, is done without. Each is said once (takeNotes()). Without a record a run only asks more.
//
// Rows are written in transactions of as many as the saved files hand over (saved_files.h).
// Each carries the mark of its server's clearing requests that the run read before it asked
// for the list, and is trusted only while that is the server's mark (clearing_register.h): a
// clearing request sent by any run, into any folder, makes every row written before it one to
// ask the server about. Only the window's thread uses this object.
#pragma once

#include "backup/core/http_client.h"
#include "backup/run/body_digest.h"
#include "backup/run/folder_facts.h"
#include "backup/run/saving_failures.h"
#include "shared/failure.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace ombrix {

class RecordDatabase;
class TrustedFiles;

// One saved file.
struct SavedRow {
    QString destination; // the folder whose record holds it
    QString entry;       // as the list names it
    QString url;         // the file's URL
    QString localName;   // where it was saved, relative to the destination folder
    FileIdentity identity;
    Sha256 digest{}; // of the bytes as received
    Validators validators;
    std::int64_t savedAtMs = 0;    // 0 until remembered: then now
    std::int64_t readBackAtMs = 0; // 0 until remembered: then now, the rows being read back
};

// What the record says of an entry's file, as a look-up needs it.
struct KnownFile {
    bool ownName = false;  // saved under the entry's own name
    QString localName;     // else the name beside it, relative to the destination folder
    FileIdentity identity; // the file as it was saved
    bool trusted = false;  // from this run's server, read back as received, no clearing since
    // Not trusted only because a clearing request went out since: what names its version.
    Validators version;
};

// Whether file, found where the record says it saved the entry's file, is the server's.
bool ServersOwn(const KnownFile& known, const FileIdentity& file);
// For file, found where the record says the entry's file was saved, and not the server's as far
// as the record knows: the version to ask whether it changed, when file is the one saved from
// this server and read back, and only a clearing request since stands in the way; none
// otherwise.
Validators AskIfChanged(const KnownFile& known, const FileIdentity& file);

// A file that folder's record says was saved: its local name and the digest of its bytes.
struct RecordedFile {
    QString localName;
    Sha256 digest{};
};
// Every file that folder's record knows, read without changing the record; the reason when it
// cannot be read (no_such_file_or_directory: there is none).
std::error_code ReadRecordedFiles(const QString& folder, std::vector<RecordedFile>& files);

// Whether a file of this name in a destination folder is its record, or the record's journal.
bool IsRecordFile(const QString& name);

class SavedRecords {
  public:
    static constexpr const char* kRecordName = ".ombrix-registro";

    // server: this run's list URL; mark: its clearing requests' mark as the run began, 0 for
    // none (then nothing is trusted).
    SavedRecords(QString server, std::int64_t mark);
    ~SavedRecords();
    SavedRecords(const SavedRecords&) = delete;
    SavedRecords& operator=(const SavedRecords&) = delete;

    const QString& server() const { return server_; }
    // Whether destination's record trusts the file found under an entry's own name as the
    // server's (ServersOwn()), answered from memory in two steps: expect() before the file is
    // looked up on the disk, trusts() with the file found. The files a record trusts are read on
    // a helper thread from the folder's first look-up on (trusted_files.h); until then, or when
    // they cannot be read, trusts() is false: then find() says.
    struct Expected {
        const TrustedFiles* files = nullptr;
        std::uint64_t place = 0;
    };
    Expected expect(const QString& destination, const QString& entry);
    static bool trusts(const Expected& expected, const FileIdentity& file);
    // What destination's record says of entry; nothing when it has no row, or no record.
    std::optional<KnownFile> find(const QString& destination, const QString& entry);
    // Rows of files named in destination, read back, in one transaction. A row replaces the
    // entry's own.
    void remember(const QString& destination, std::vector<SavedRow> rows);
    // The server answered that the entry's file has not changed since it was saved: its row
    // takes the run's mark, written as this object goes.
    void unchanged(const QString& destination, const QString& entry);
    // What the operator is told of records set aside or done without since the last call.
    std::vector<shared::RunNote> takeNotes();

  private:
    struct Folder {
        std::unique_ptr<RecordDatabase> db;
        bool setAside = false;                 // once a run, at most
        bool without = false;                  // done without for the rest of the run
        bool none = false;                     // there was none: begun with the first rows
        std::unique_ptr<TrustedFiles> trusted; // begun with the first look-up
    };
    Folder& folder(const QString& destination);
    RecordDatabase* database(const QString& destination, bool create);
    void writeUnchanged();
    bool failed(const QString& destination, Folder& folder, int code);

    QString server_;
    std::int64_t mark_;
    std::map<QString, Folder> folders_;
    QString lastDestination_; // the folder of the last look-up, and its state
    Folder* last_ = nullptr;
    std::vector<shared::RunNote> notes_;
    QByteArray utf8_;                                   // an entry, by expect()
    std::map<QString, std::vector<QString>> unchanged_; // by destination
};

} // namespace ombrix
