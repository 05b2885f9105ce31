#include "backup/run/saved_records.h"

#include "backup/run/disk.h"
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

namespace {

constexpr int kApplicationId = 0x4f6d6272; // "Ombr"
constexpr int kVersion = 1;
// Another run writing into the same record is waited for this long, at most.
constexpr int kBusyMs = 1'000;

constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS saved (
    entry TEXT PRIMARY KEY,
    server TEXT NOT NULL,
    url TEXT NOT NULL,
    local_name TEXT NOT NULL,
    device INTEGER NOT NULL,
    inode INTEGER NOT NULL,
    size INTEGER NOT NULL,
    modified_ns INTEGER NOT NULL,
    sha256 BLOB NOT NULL,
    etag BLOB,
    last_modified BLOB,
    content_length INTEGER NOT NULL,
    saved_at_ms INTEGER NOT NULL,
    read_back_at_ms INTEGER NOT NULL,
    clearing INTEGER NOT NULL
) WITHOUT ROWID;
)";

constexpr const char* kFind =
    "SELECT server, url, local_name, device, inode, size, modified_ns, sha256, etag, "
    "last_modified, content_length, saved_at_ms, read_back_at_ms, clearing FROM saved "
    "WHERE entry = ?1";
constexpr const char* kRemember =
    "INSERT OR REPLACE INTO saved VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
    "?13, ?14, ?15)";

// The system's word for what SQLite met, so that the phrasebook can say it.
std::error_code ErrorOf(int code) {
    switch (code & 0xff) {
    case SQLITE_FULL:
        return std::make_error_code(std::errc::no_space_on_device);
    case SQLITE_READONLY:
        return std::make_error_code(std::errc::read_only_file_system);
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
        return std::make_error_code(std::errc::permission_denied);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return std::make_error_code(std::errc::device_or_resource_busy);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
        return std::make_error_code(std::errc::illegal_byte_sequence);
    default:
        return std::make_error_code(std::errc::io_error);
    }
}

bool IsBusy(int code) {
    return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void BindText(sqlite3_stmt* statement, int at, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    sqlite3_bind_text(statement, at, bytes.constData(), static_cast<int>(bytes.size()),
                      SQLITE_TRANSIENT);
}

void BindBytes(sqlite3_stmt* statement, int at, const void* data, std::size_t size) {
    sqlite3_bind_blob(statement, at, data, static_cast<int>(size), SQLITE_TRANSIENT);
}

QString TextAt(sqlite3_stmt* statement, int at) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, at));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, at));
}

QByteArray BytesAt(sqlite3_stmt* statement, int at) {
    const void* data = sqlite3_column_blob(statement, at);
    return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(statement, at));
}

SavedRow RowAt(sqlite3_stmt* found, const QString& entry) {
    SavedRow row;
    row.entry = entry;
    row.server = TextAt(found, 0);
    row.url = TextAt(found, 1);
    row.localName = TextAt(found, 2);
    row.identity = {static_cast<std::uint64_t>(sqlite3_column_int64(found, 3)),
                    static_cast<std::uint64_t>(sqlite3_column_int64(found, 4)),
                    sqlite3_column_int64(found, 5), sqlite3_column_int64(found, 6)};
    const QByteArray digest = BytesAt(found, 7);
    if (digest.size() == static_cast<qsizetype>(row.digest.size()))
        std::memcpy(row.digest.data(), digest.constData(), row.digest.size());
    row.validators = {BytesAt(found, 8), BytesAt(found, 9), sqlite3_column_int64(found, 10)};
    row.savedAtMs = sqlite3_column_int64(found, 11);
    row.readBackAtMs = sqlite3_column_int64(found, 12);
    row.clearing = sqlite3_column_int64(found, 13);
    return row;
}

} // namespace

bool ServersOwn(const SavedRow& row, const QString& ownName, const QString& server,
                const FileIdentity& file) {
    return row.localName == ownName && row.server == server && row.identity == file &&
           row.readBackAtMs != 0 && row.clearing == 0;
}

// One folder's record, open. Every call returns SQLite's code.
class SavedRecords::Database {
  public:
    ~Database() {
        sqlite3_finalize(find_);
        sqlite3_finalize(remember_);
        sqlite3_close_v2(db_);
    }

    // Opens the record at path; create: begins one where there is none. SQLITE_CANTOPEN
    // without create: there is none.
    int open(const QByteArray& path, bool create) {
        const int flags =
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | (create ? SQLITE_OPEN_CREATE : 0);
        int code = sqlite3_open_v2(path.constData(), &db_, flags, nullptr);
        if (code != SQLITE_OK)
            return code;
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, kBusyMs);
        if (sqlite3_db_readonly(db_, "main") == 1)
            return SQLITE_READONLY;
        // A rollback journal works on every disk a run saves onto, FUSE ones included; a
        // write-ahead log needs shared memory that they may not give.
        if ((code = exec("PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL")))
            return code;
        if ((code = checkVersion()))
            return code;
        if ((code = prepare(kFind, &find_)))
            return code;
        return prepare(kRemember, &remember_);
    }

    int find(const QString& entry, std::optional<SavedRow>& row) {
        sqlite3_reset(find_);
        BindText(find_, 1, entry);
        const int code = sqlite3_step(find_);
        if (code == SQLITE_ROW)
            row = RowAt(find_, entry);
        sqlite3_reset(find_);
        return code == SQLITE_ROW || code == SQLITE_DONE ? SQLITE_OK : code;
    }

    int remember(const std::vector<SavedRow>& rows) {
        int code = exec("BEGIN IMMEDIATE");
        for (auto row = rows.begin(); !code && row != rows.end(); ++row)
            code = rememberOne(*row);
        if (!code)
            code = exec("COMMIT");
        if (code)
            exec("ROLLBACK");
        return code;
    }

    int markClearing(const QString& server, std::int64_t run) {
        return update("UPDATE saved SET clearing = ?1 WHERE server = ?2 AND clearing = 0", run,
                      &server);
    }
    int unmarkClearing(std::int64_t run) {
        return update("UPDATE saved SET clearing = 0 WHERE clearing = ?1", run, nullptr);
    }

  private:
    int exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    int prepare(const char* sql, sqlite3_stmt** statement) {
        return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
    }

    // A new record gets its schema; one of this program's is kept; anything else is not ours.
    int checkVersion() {
        int application = 0, version = 0, tables = 0;
        int code = single("PRAGMA application_id", application);
        if (!code)
            code = single("PRAGMA user_version", version);
        if (!code)
            code = single("SELECT count(*) FROM sqlite_master", tables);
        if (code)
            return code;
        if (application == kApplicationId && version == kVersion)
            return SQLITE_OK;
        if (application != 0 || version != 0 || tables != 0)
            return SQLITE_NOTADB; // another program's, or a newer one of ours
        const std::string begin = std::string("BEGIN IMMEDIATE;") + kSchema +
                                  "PRAGMA application_id = " + std::to_string(kApplicationId) +
                                  "; PRAGMA user_version = " + std::to_string(kVersion) +
                                  "; COMMIT";
        code = exec(begin.c_str());
        if (code)
            exec("ROLLBACK");
        return code;
    }

    int single(const char* sql, int& value) {
        sqlite3_stmt* statement = nullptr;
        int code = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
        if (!code && (code = sqlite3_step(statement)) == SQLITE_ROW) {
            value = sqlite3_column_int(statement, 0);
            code = SQLITE_OK;
        }
        sqlite3_finalize(statement);
        return code;
    }

    int rememberOne(const SavedRow& row) {
        sqlite3_stmt* s = remember_;
        sqlite3_reset(s);
        BindText(s, 1, row.entry);
        BindText(s, 2, row.server);
        BindText(s, 3, row.url);
        BindText(s, 4, row.localName);
        sqlite3_bind_int64(s, 5, static_cast<sqlite3_int64>(row.identity.device));
        sqlite3_bind_int64(s, 6, static_cast<sqlite3_int64>(row.identity.inode));
        sqlite3_bind_int64(s, 7, row.identity.size);
        sqlite3_bind_int64(s, 8, row.identity.modifiedNs);
        BindBytes(s, 9, row.digest.data(), row.digest.size());
        BindBytes(s, 10, row.validators.etag.constData(), row.validators.etag.size());
        BindBytes(s, 11, row.validators.lastModified.constData(),
                  row.validators.lastModified.size());
        sqlite3_bind_int64(s, 12, row.validators.length);
        sqlite3_bind_int64(s, 13, row.savedAtMs);
        sqlite3_bind_int64(s, 14, row.readBackAtMs);
        sqlite3_bind_int64(s, 15, row.clearing);
        const int code = sqlite3_step(s);
        sqlite3_reset(s);
        return code == SQLITE_DONE ? SQLITE_OK : code;
    }

    int update(const char* sql, std::int64_t run, const QString* server) {
        sqlite3_stmt* statement = nullptr;
        int code = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
        if (!code) {
            sqlite3_bind_int64(statement, 1, run);
            if (server)
                BindText(statement, 2, *server);
            code = sqlite3_step(statement);
            code = code == SQLITE_DONE ? SQLITE_OK : code;
        }
        sqlite3_finalize(statement);
        return code;
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* find_ = nullptr;
    sqlite3_stmt* remember_ = nullptr;
};

namespace {

QString RecordPath(const QString& destination) {
    return destination + u'/' + QString::fromLatin1(SavedRecords::kRecordName);
}

bool Exists(const QString& path) {
    struct stat info {};
    return ::lstat(shared::NativeBytes(path).constData(), &info) == 0;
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

bool IsRecordFile(const QString& name) {
    const QLatin1StringView record(SavedRecords::kRecordName);
    return name == record || name == record + QLatin1StringView("-journal");
}

SavedRecords::SavedRecords(QString server, std::int64_t run)
    : server_(std::move(server)), run_(run) {}

SavedRecords::~SavedRecords() = default;

SavedRecords::Database* SavedRecords::database(const QString& destination, bool create) {
    Folder& folder = folders_[destination];
    if (folder.db || folder.without)
        return folder.db.get();
    auto db = std::make_unique<Database>();
    const QString path = RecordPath(destination);
    const QByteArray bytes = shared::NativeBytes(path);
    int code = db->open(bytes, create);
    if (code == SQLITE_OK) {
        folder.db = std::move(db);
        return folder.db.get();
    }
    db.reset();
    if (!create && !Exists(path))
        return nullptr; // none yet: one is begun with the first rows
    if (!failed(destination, folder, code))
        return nullptr;
    db = std::make_unique<Database>();
    if ((code = db->open(bytes, true)) == SQLITE_OK) {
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
    notes_.push_back({shared::RunNoteKind::RecordDoneWithout, path, {}, ErrorOf(code)});
    return false;
}

std::optional<SavedRow> SavedRecords::find(const QString& destination, const QString& entry) {
    std::optional<SavedRow> row;
    Database* db = database(destination, false);
    if (!db)
        return row;
    if (const int code = db->find(entry, row)) {
        failed(destination, folders_[destination], code);
        row.reset();
    }
    return row;
}

void SavedRecords::remember(const QString& destination, std::vector<SavedRow> rows) {
    const std::int64_t now = NowMs();
    for (SavedRow& row : rows) {
        row.savedAtMs = row.savedAtMs ? row.savedAtMs : now;
        row.readBackAtMs = row.readBackAtMs ? row.readBackAtMs : now;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        Database* db = database(destination, true);
        if (!db)
            return;
        const int code = db->remember(rows);
        if (code == SQLITE_OK || !failed(destination, folders_[destination], code))
            return;
    }
}

SavingFailure SavedRecords::markClearing() {
    for (auto& [destination, folder] : folders_) {
        int code = SQLITE_OK;
        if (folder.db && (code = folder.db->markClearing(server_, run_)) == SQLITE_OK)
            continue;
        if (folder.db)
            failed(destination, folder, code);
        // A record that could not be marked must not stand under its name, or a later run
        // would trust files that the server is about to forget.
        const QString path = RecordPath(destination);
        if (Exists(path) && !MoveAside(destination))
            return RecordNotMarked(path, code ? ErrorOf(code) : shared::LastError());
    }
    return std::nullopt;
}

void SavedRecords::clearingRefused() {
    for (auto& [destination, folder] : folders_)
        if (folder.db)
            folder.db->unmarkClearing(run_); // left marked, it only costs requests
}

std::vector<shared::RunNote> SavedRecords::takeNotes() {
    return std::exchange(notes_, {});
}

} // namespace ombrix
