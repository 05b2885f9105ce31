#include "backup/run/record_database.h"

#include <sqlite3.h>

#include <cstring>
#include <string>
#include <utility>

namespace ombrix {

namespace {

constexpr int kApplicationId = 0x4f6d6272; // "Ombr"
constexpr int kVersion = 1;
// Another run writing into the same record is waited for this long, at most.
constexpr int kBusyMs = 1'000;
// Look-ups made under one read transaction: few enough that another run writing waits little.
constexpr int kReadsTogether = 1'024;
// The pages kept in memory, in KiB: the rows of several thousand entries.
constexpr int kCacheKiB = 8'192;

// The files saved, by entry; and for each server the count of clearing requests that went out
// to it: a row describes a file of its server's still while it has the count that its server
// had when the row was written.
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
    clearings INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS servers (
    server TEXT PRIMARY KEY,
    clearings INTEGER NOT NULL
) WITHOUT ROWID;
)";

// What a look-up needs of an entry's row, and nothing it would have to decode: whether the file
// is under the entry's own name (else that name), and whether this server's copy is trusted.
constexpr const char* kKnown =
    "SELECT local_name = entry, server = ?2 AND read_back_at_ms != 0 AND clearings = "
    "(SELECT clearings FROM servers WHERE server = ?2), device, inode, size, modified_ns, "
    "CASE WHEN local_name = entry THEN NULL ELSE local_name END, "
    "server = ?2 AND read_back_at_ms != 0, etag, last_modified FROM saved WHERE entry = ?1";
constexpr const char* kRemember =
    "INSERT OR REPLACE INTO saved VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
    "?13, ?14, (SELECT clearings FROM servers WHERE server = ?2))";
constexpr const char* kServerKnown = "INSERT OR IGNORE INTO servers VALUES (?2, ?1)";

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

KnownFile KnownAt(sqlite3_stmt* found) {
    KnownFile known;
    known.ownName = sqlite3_column_int(found, 0) != 0;
    known.trusted = sqlite3_column_int(found, 1) != 0;
    known.identity = {static_cast<std::uint64_t>(sqlite3_column_int64(found, 2)),
                      static_cast<std::uint64_t>(sqlite3_column_int64(found, 3)),
                      sqlite3_column_int64(found, 4), sqlite3_column_int64(found, 5)};
    if (!known.ownName)
        known.localName = TextAt(found, 6);
    // Only a file the server may have forgotten since needs what names its version.
    if (!known.trusted && sqlite3_column_int(found, 7) != 0) {
        known.version.etag = BytesAt(found, 8);
        known.version.lastModified = BytesAt(found, 9);
    }
    return known;
}

} // namespace

std::error_code RecordError(int code) {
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

RecordDatabase::~RecordDatabase() {
    endReading();
    sqlite3_finalize(find_);
    sqlite3_finalize(remember_);
    sqlite3_close_v2(db_);
}

// Opens the record at path; create: begins one where there is none. SQLITE_CANTOPEN
// without create: there is none.
int RecordDatabase::open(const QByteArray& path, bool create, const QString& server) {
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
    const std::string pragmas = "PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL; "
                                "PRAGMA cache_size = -" +
                                std::to_string(kCacheKiB);
    if ((code = exec(pragmas.c_str())))
        return code;
    if ((code = checkVersion()))
        return code;
    if ((code = prepare(kKnown, &find_)))
        return code;
    BindText(find_, 2, server); // kept from one look-up to the next
    return prepare(kRemember, &remember_);
}

// Look-ups share a read transaction, kReadsTogether at a time: one lock of the file, and
// one look at whether another run changed it, for all of them.
int RecordDatabase::find(const QString& entry, std::optional<KnownFile>& known) {
    if (!reading_ && exec("BEGIN") == SQLITE_OK)
        reading_ = true;
    if (++reads_ >= kReadsTogether)
        reads_ = 0, endAfter_ = true;
    sqlite3_reset(find_);
    sqlite3_bind_text16(find_, 1, entry.utf16(), static_cast<int>(entry.size() * 2), SQLITE_STATIC);
    const int code = sqlite3_step(find_);
    if (code == SQLITE_ROW)
        known = KnownAt(find_);
    sqlite3_reset(find_);
    if (std::exchange(endAfter_, false))
        endReading();
    return code == SQLITE_ROW || code == SQLITE_DONE ? SQLITE_OK : code;
}

int RecordDatabase::remember(const QString& server, const std::vector<SavedRow>& rows) {
    endReading();
    int code = exec("BEGIN IMMEDIATE");
    if (!code)
        code = update(kServerKnown, 0, &server);
    for (auto row = rows.begin(); !code && row != rows.end(); ++row)
        code = rememberOne(server, *row);
    if (!code)
        code = exec("COMMIT");
    if (code)
        exec("ROLLBACK");
    return code;
}

int RecordDatabase::stillTheServers(const std::vector<QString>& entries) {
    endReading();
    int code = exec("BEGIN IMMEDIATE");
    for (auto entry = entries.begin(); !code && entry != entries.end(); ++entry)
        code = update("UPDATE saved SET clearings = (SELECT clearings FROM servers WHERE "
                      "server = saved.server) WHERE entry = ?2",
                      0, &*entry);
    if (!code)
        code = exec("COMMIT");
    if (code)
        exec("ROLLBACK");
    return code;
}

// One more clearing request to server: every row of it written before is not trusted
// any more. clearings: the count now.
int RecordDatabase::markClearing(const QString& server, std::int64_t& clearings) {
    endReading();
    int code = exec("BEGIN IMMEDIATE");
    if (!code)
        code = update(kServerKnown, 0, &server);
    if (!code)
        code =
            update("UPDATE servers SET clearings = clearings + ?1 WHERE server = ?2", 1, &server);
    if (!code)
        code = number("SELECT clearings FROM servers WHERE server = ?2", &server, clearings);
    if (!code)
        code = exec("COMMIT");
    if (code)
        exec("ROLLBACK");
    return code;
}

// The clearing request that made the count clearings was refused: unless another run has
// counted one since, the rows written before it are trusted again.
int RecordDatabase::unmarkClearing(const QString& server, std::int64_t clearings) {
    endReading();
    return update("UPDATE servers SET clearings = ?1 - 1 WHERE server = ?2 AND clearings = ?1",
                  clearings, &server);
}

// Another run may write again: the look-ups' read transaction ends.
void RecordDatabase::endReading() {
    if (std::exchange(reading_, false))
        exec("COMMIT");
    reads_ = 0;
}

int RecordDatabase::exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

int RecordDatabase::prepare(const char* sql, sqlite3_stmt** statement) {
    return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
}

// A new record gets its schema; one of this program's is kept; anything else is not ours.
int RecordDatabase::checkVersion() {
    std::int64_t application = 0, version = 0, tables = 0;
    int code = number("PRAGMA application_id", nullptr, application);
    if (!code)
        code = number("PRAGMA user_version", nullptr, version);
    if (!code)
        code = number("SELECT count(*) FROM sqlite_master", nullptr, tables);
    if (code)
        return code;
    if (application == kApplicationId && version == kVersion)
        return SQLITE_OK;
    if (application != 0 || version != 0 || tables != 0)
        return SQLITE_NOTADB; // another program's, or a newer one of ours
    const std::string begin = std::string("BEGIN IMMEDIATE;") + kSchema +
                              "PRAGMA application_id = " + std::to_string(kApplicationId) +
                              "; PRAGMA user_version = " + std::to_string(kVersion) + "; COMMIT";
    code = exec(begin.c_str());
    if (code)
        exec("ROLLBACK");
    return code;
}

int RecordDatabase::rememberOne(const QString& server, const SavedRow& row) {
    sqlite3_stmt* s = remember_;
    sqlite3_reset(s);
    BindText(s, 1, row.entry);
    BindText(s, 2, server);
    BindText(s, 3, row.url);
    BindText(s, 4, row.localName);
    sqlite3_bind_int64(s, 5, static_cast<sqlite3_int64>(row.identity.device));
    sqlite3_bind_int64(s, 6, static_cast<sqlite3_int64>(row.identity.inode));
    sqlite3_bind_int64(s, 7, row.identity.size);
    sqlite3_bind_int64(s, 8, row.identity.modifiedNs);
    BindBytes(s, 9, row.digest.data(), row.digest.size());
    BindBytes(s, 10, row.validators.etag.constData(), row.validators.etag.size());
    BindBytes(s, 11, row.validators.lastModified.constData(), row.validators.lastModified.size());
    sqlite3_bind_int64(s, 12, row.validators.length);
    sqlite3_bind_int64(s, 13, row.savedAtMs);
    sqlite3_bind_int64(s, 14, row.readBackAtMs);
    const int code = sqlite3_step(s);
    sqlite3_reset(s);
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

// The first column of sql's one row, with text for ?2 if given.
int RecordDatabase::number(const char* sql, const QString* text, std::int64_t& value) {
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    if (!code) {
        if (text)
            BindText(statement, 2, *text);
        code = sqlite3_step(statement);
        value = sqlite3_column_int64(statement, 0);
        code = code == SQLITE_ROW ? SQLITE_OK : code;
    }
    sqlite3_finalize(statement);
    return code;
}

// sql with a number for ?1, where it has one, and, if given, a text for ?2.
int RecordDatabase::update(const char* sql, std::int64_t number, const QString* text) {
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    if (!code) {
        sqlite3_bind_int64(statement, 1, number);
        if (text)
            BindText(statement, 2, *text);
        code = sqlite3_step(statement);
        code = code == SQLITE_DONE ? SQLITE_OK : code;
    }
    sqlite3_finalize(statement);
    return code;
}

int RecordDatabase::readFiles(const QByteArray& path, std::vector<RecordedFile>& files) {
    sqlite3* db = nullptr;
    int code = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW,
                               nullptr);
    sqlite3_stmt* rows = nullptr;
    if (code == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyMs);
        code = sqlite3_prepare_v2(db, "SELECT local_name, sha256 FROM saved ORDER BY local_name",
                                  -1, &rows, nullptr);
    }
    while (code == SQLITE_OK && (code = sqlite3_step(rows)) == SQLITE_ROW) {
        RecordedFile file{TextAt(rows, 0), {}};
        const QByteArray digest = BytesAt(rows, 1);
        if (digest.size() == static_cast<qsizetype>(file.digest.size()))
            std::memcpy(file.digest.data(), digest.constData(), file.digest.size());
        files.push_back(std::move(file));
        code = SQLITE_OK;
    }
    sqlite3_finalize(rows);
    sqlite3_close_v2(db);
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

} // namespace ombrix
