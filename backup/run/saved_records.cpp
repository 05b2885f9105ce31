#include "backup/run/saved_records.h"

#include "backup/run/disk.h"
#include "backup/run/record_database.h"
#include "backup/run/unique_fd.h"
#include "shared/system_error.h"
#include "shared/text_codec.h"

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace ombrix {

bool ServersOwn(const KnownFile& known, const FileIdentity& file) {
    return known.trusted && known.identity == file;
}

Validators AskIfChanged(const KnownFile& known, const FileIdentity& file) {
    return known.identity == file ? known.version : Validators{};
}

namespace {

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

QString RecordPath(const QString& destination) {
    return destination + u'/' + QString::fromLatin1(SavedRecords::kRecordName);
}

bool Exists(const QString& path) {
    struct stat info {};
    return ::lstat(shared::NativeBytes(path).constData(), &info) == 0;
}

// A record begun in a folder that its group may write into (the package's shared backup/) is
// the group's to write too, as its journal will be (SQLite gives it the record's mode).
void ShareWithTheGroup(const QString& destination, const QByteArray& record) {
    struct stat folder {
    }, file{};
    if (::stat(shared::NativeBytes(destination).constData(), &folder) == 0 &&
        (folder.st_mode & S_IWGRP) && ::lstat(record.constData(), &file) == 0 &&
        S_ISREG(file.st_mode))
        ::chmod(record.constData(), (file.st_mode & 07777) | S_IRGRP | S_IWGRP);
}

// Moves the record at destination, and its journal if any, to the first free name beside it;
// the record's new path, or nothing when it could not be moved.
std::optional<QString> MoveAside(const QString& destination) {
    const UniqueFd folder(
        ::open(shared::NativeBytes(destination).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return std::nullopt;
    const std::string record = SavedRecords::kRecordName;
    for (int n = 1; n < 100; ++n) {
        const std::string aside = record + ".da-parte" + (n > 1 ? "-" + std::to_string(n) : "");
        const std::error_code error = SystemDisk().renameNoReplace(folder.get(), record, aside);
        if (error == std::errc::file_exists)
            continue;
        if (error)
            return std::nullopt;
        // A journal left beside a new record would be played into it.
        SystemDisk().renameNoReplace(folder.get(), record + "-journal", aside + "-journal");
        return destination + u'/' + QString::fromStdString(aside);
    }
    return std::nullopt;
}

} // namespace

std::error_code ReadRecordedFiles(const QString& folder, std::vector<RecordedFile>& files) {
    const QString path = RecordPath(folder);
    if (!Exists(path))
        return std::make_error_code(std::errc::no_such_file_or_directory);
    const int code = RecordDatabase::readFiles(shared::NativeBytes(path), files);
    return code == SQLITE_OK ? std::error_code() : RecordError(code);
}

bool IsRecordFile(const QString& name) {
    const QLatin1StringView record(SavedRecords::kRecordName);
    return name == record || name == record + QLatin1StringView("-journal");
}

SavedRecords::SavedRecords(QString server) : server_(std::move(server)) {}

SavedRecords::~SavedRecords() {
    writeUnchanged();
}

RecordDatabase* SavedRecords::database(const QString& destination, bool create) {
    if (!last_ || destination != lastDestination_) { // the same folder, entry after entry
        last_ = &folders_[destination];
        lastDestination_ = destination;
    }
    Folder& folder = *last_;
    if (folder.db || folder.without)
        return folder.db.get();
    auto db = std::make_unique<RecordDatabase>();
    const QString path = RecordPath(destination);
    const QByteArray bytes = shared::NativeBytes(path);
    const bool existed = Exists(path);
    int code = db->open(bytes, create, server_);
    if (code == SQLITE_OK) {
        if (!existed)
            ShareWithTheGroup(destination, bytes);
        folder.db = std::move(db);
        return folder.db.get();
    }
    db.reset();
    if (!create && !Exists(path))
        return nullptr; // none yet: one is begun with the first rows
    if (!failed(destination, folder, code))
        return nullptr;
    db = std::make_unique<RecordDatabase>();
    if ((code = db->open(bytes, true, server_)) == SQLITE_OK) {
        ShareWithTheGroup(destination, bytes);
        folder.db = std::move(db);
        return folder.db.get();
    }
    failed(destination, folder, code);
    return nullptr;
}

// A record met code: busy, it is done without for this run; anything else sets it aside, once.
// True when a new one may be begun.
bool SavedRecords::failed(const QString& destination, Folder& folder, int code) {
    folder.db.reset();
    const QString path = RecordPath(destination);
    if (IsBusy(code)) {
        folder.without = true;
        notes_.push_back({shared::RunNoteKind::RecordBusy, path, {}, {}});
        return false;
    }
    if (!folder.setAside) {
        folder.setAside = true;
        if (const std::optional<QString> aside = MoveAside(destination)) {
            notes_.push_back({shared::RunNoteKind::RecordSetAside, path, *aside, {}});
            return true;
        }
    }
    folder.without = true;
    notes_.push_back({shared::RunNoteKind::RecordDoneWithout, path, {}, RecordError(code)});
    return false;
}

std::optional<KnownFile> SavedRecords::find(const QString& destination, const QString& entry) {
    std::optional<KnownFile> known;
    RecordDatabase* db = database(destination, false);
    if (!db)
        return known;
    if (const int code = db->find(entry, known)) {
        failed(destination, folders_[destination], code);
        known.reset();
    }
    return known;
}

void SavedRecords::remember(const QString& destination, std::vector<SavedRow> rows) {
    const std::int64_t now = NowMs();
    for (SavedRow& row : rows) {
        row.savedAtMs = row.savedAtMs ? row.savedAtMs : now;
        row.readBackAtMs = row.readBackAtMs ? row.readBackAtMs : now;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        RecordDatabase* db = database(destination, true);
        if (!db)
            return;
        const int code = db->remember(server_, rows);
        if (code == SQLITE_OK || !failed(destination, folders_[destination], code))
            return;
    }
}

void SavedRecords::unchanged(const QString& destination, const QString& entry) {
    unchanged_[destination].push_back(entry);
}

// The rows that the server said are its files still: none of them is marked any more.
void SavedRecords::writeUnchanged() {
    for (auto& [destination, entries] : std::exchange(unchanged_, {}))
        if (RecordDatabase* db = database(destination, false))
            if (const int code = db->stillTheServers(entries))
                failed(destination, folders_[destination], code);
}

SavingFailure SavedRecords::markClearing() {
    writeUnchanged(); // before the marks, which they would take back
    for (auto& [destination, folder] : folders_) {
        int code = SQLITE_OK;
        if (folder.db && (code = folder.db->markClearing(server_, folder.clearings)) == SQLITE_OK)
            continue;
        if (folder.db)
            failed(destination, folder, code);
        // A record that could not be marked must not stand under its name, or a later run
        // would trust files that the server is about to forget.
        const QString path = RecordPath(destination);
        if (Exists(path) && !MoveAside(destination))
            return RecordNotMarked(path, code ? RecordError(code) : shared::LastError());
    }
    return std::nullopt;
}

void SavedRecords::clearingRefused() {
    for (auto& [destination, folder] : folders_)
        if (folder.db && folder.clearings > 0)
            folder.db->unmarkClearing(server_, folder.clearings); // left, it costs requests only
}

std::vector<shared::RunNote> SavedRecords::takeNotes() {
    return std::exchange(notes_, {});
}

} // namespace ombrix