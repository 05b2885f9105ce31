/*
 * Keeps one record database per destination folder, opened on demand, with its state. folder()
 * caches the folder's state, database() opens or begins its record, and failed() handles every
 * failure. failed() decides from the code whether the folder is done without or a new record may
 * be begun, and leaves a note for takeNotes(). Look-ups answer from memory through expect() and
 * trusts(), or from the database through find(). Saved rows arrive through remember(); unchanged
 * entries queue until the destructor writes them.
 */
#include "backup/run/saved_records.h"

#include "backup/run/record_database.h"
#include "backup/run/sqlite_file.h"
#include "backup/run/trusted_files.h"
#include "shared/text_codec.h"

#include <QStringEncoder>

#include <sqlite3.h>

#include <chrono>

namespace ombrix {

// A trusted row says nothing of a file whose identity differs from the one saved: that file is not
// the server's.
bool ServersOwn(const KnownFile& known, const FileIdentity& file) {
    return known.trusted && known.identity == file;
}

// The version goes only with the very file saved; for any other file an empty Validators is
// returned.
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

} // namespace

std::error_code ReadRecordedFiles(const QString& folder, std::vector<RecordedFile>& files) {
    const QString path = RecordPath(folder);
    // Checked first, so that a missing record is told apart from one that cannot be read; the
    // check uses lstat, so a link there counts as present.
    if (!Exists(path))
        return std::make_error_code(std::errc::no_such_file_or_directory);
    const int code = RecordDatabase::readFiles(shared::NativeBytes(path), files);
    return code == SQLITE_OK ? std::error_code() : SqliteError(code);
}

bool IsRecordFile(const QString& name) {
    const QLatin1StringView record(SavedRecords::kRecordName);
    return name == record || name == record + QLatin1StringView("-journal");
}

SavedRecords::SavedRecords(QString server, std::int64_t mark)
    : server_(std::move(server)), mark_(mark) {}

SavedRecords::~SavedRecords() {
    writeUnchanged();
}

SavedRecords::Folder& SavedRecords::folder(const QString& destination) {
    // The cached pointer stays valid as folders_ grows, since std::map never moves its nodes; the
    // cache saves a map look-up for each entry in the same folder.
    if (!last_ || destination != lastDestination_) { // the same folder, entry after entry
        last_ = &folders_[destination];
        lastDestination_ = destination;
    }
    return *last_;
}

RecordDatabase* SavedRecords::database(const QString& destination, bool create) {
    Folder& folder = this->folder(destination);
    // No open is tried for a record already open, for a folder done without, or for a look-up
    // (create false) in a folder known to have none, so a look-up never retries a missing record.
    if (folder.db || folder.without || (folder.none && !create))
        return folder.db.get();
    auto db = std::make_unique<RecordDatabase>();
    const QString path = RecordPath(destination);
    const QByteArray bytes = shared::NativeBytes(path);
    int code = db->open(bytes, create, server_, mark_);
    if (code == SQLITE_OK) {
        folder.db = std::move(db);
        return folder.db.get();
    }
    db.reset();
    // A missing record on a look-up is no failure: there is nothing to set aside.
    if (!create && !Exists(path)) {
        folder.none = true; // one is begun with the first rows
        return nullptr;
    }
    // Once the record is set aside (failed() true), a fresh one is begun even on a look-up. A
    // second failure finds setAside already true, so failed() marks the folder done without: a
    // record is set aside at most once a run.
    if (!failed(destination, folder, code))
        return nullptr;
    db = std::make_unique<RecordDatabase>();
    if ((code = db->open(bytes, true, server_, mark_)) == SQLITE_OK) {
        folder.db = std::move(db);
        return folder.db.get();
    }
    failed(destination, folder, code);
    return nullptr;
}

// A record met code: busy, it is done without for this run; anything else sets it aside, once.
// True when a new one may be begun.
bool SavedRecords::failed(const QString& destination, Folder& folder, int code) {
    folder.trusted.reset(); // not begun again: what it read may be what failed
    folder.db.reset();
    const QString path = RecordPath(destination);
    if (IsBusy(code)) {
        folder.without = true;
        notes_.push_back({shared::RunNoteKind::RecordBusy, path, {}, {}});
        return false;
    }
    // setAside is marked before the rename is tried, so a rename that fails is not tried again and
    // the folder is done without.
    if (!folder.setAside) {
        folder.setAside = true;
        if (const std::optional<QString> aside = SetAside(destination, kRecordName)) {
            notes_.push_back({shared::RunNoteKind::RecordSetAside, path, *aside, {}});
            return true;
        }
    }
    folder.without = true;
    notes_.push_back({shared::RunNoteKind::RecordDoneWithout, path, {}, SqliteError(code)});
    return false;
}

SavedRecords::Expected SavedRecords::expect(const QString& destination, const QString& entry) {
    Folder& in = folder(destination);
    // A folder whose record was set aside or done without never loads trusted files this run, so
    // trusts() stays false there and find() answers instead.
    if (!in.trusted && !in.setAside && !in.without && database(destination, false))
        in.trusted = std::make_unique<TrustedFiles>(shared::NativeBytes(RecordPath(destination)),
                                                    server_, mark_);
    if (!in.trusted)
        return {};
    // In UTF-8, as the record holds it, with no allocation once the buffer is large enough.
    utf8_.resize(entry.size() * 3);
    const char* end = QStringEncoder(QStringConverter::Utf8).appendToBuffer(utf8_.data(), entry);
    return {in.trusted.get(), in.trusted->expect(QByteArrayView(utf8_.constData(), end))};
}

bool SavedRecords::trusts(const Expected& expected, const FileIdentity& file) {
    return expected.files && expected.files->trusts(expected.place, file);
}

std::optional<KnownFile> SavedRecords::find(const QString& destination, const QString& entry) {
    std::optional<KnownFile> known;
    RecordDatabase* db = database(destination, false);
    if (!db)
        return known;
    // A read that fails drops whatever known holds: a failed look-up answers as if there were no
    // row.
    if (const int code = db->find(entry, known)) {
        failed(destination, folder(destination), code);
        known.reset();
    }
    return known;
}

void SavedRecords::remember(const QString& destination, std::vector<SavedRow> rows) {
    const std::int64_t now = NowMs();
    for (SavedRow& row : rows) {
        // Rows carrying their own times keep them; the others all take the same now.
        row.savedAtMs = row.savedAtMs ? row.savedAtMs : now;
        row.readBackAtMs = row.readBackAtMs ? row.readBackAtMs : now;
    }
    // If the write fails and failed() sets the record aside, the same rows go into a new one on
    // the second pass. A second failure finds setAside set, so failed() returns false and the rows
    // stay out of the record; a busy record returns at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        RecordDatabase* db = database(destination, true);
        if (!db)
            return;
        const int code = db->remember(rows);
        if (code == SQLITE_OK || !failed(destination, folder(destination), code))
            return;
    }
}

void SavedRecords::unchanged(const QString& destination, const QString& entry) {
    unchanged_[destination].push_back(entry);
}

// The rows that the server said are its files still take the run's mark.
void SavedRecords::writeUnchanged() {
    // Runs from the destructor. Only folders whose record opens without creating one are written;
    // a failure there is noted through failed(), with nothing retried.
    for (auto& [destination, entries] : std::exchange(unchanged_, {}))
        if (RecordDatabase* db = database(destination, false))
            if (const int code = db->stillTheServers(entries))
                failed(destination, folder(destination), code);
}

std::vector<shared::RunNote> SavedRecords::takeNotes() {
    return std::exchange(notes_, {});
}

} // namespace ombrix
