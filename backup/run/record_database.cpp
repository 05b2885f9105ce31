#include "backup/run/record_database.h"

#include <sqlite3.h>

#include <cstring>
#include <string>
#include <utility>

namespace ombrix {

namespace {

// Look-ups made under one read transaction: few enough that another run writing waits little.
constexpr int kReadsTogether = 1'024;

// The files saved, by entry, each with the mark of its server's clearing requests under which
// it was last known to be the server's (clearing_register.h).
constexpr SqliteFile::Kind kRecord{
    .applicationId = 0x4f6d6272, // "Ombr"
    .version = 2,
    .schema = R"(
CREATE TABLE saved (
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
    mark INTEGER NOT NULL
) WITHOUT ROWID;)",
    // Version 1 counted clearing requests per folder: no row it wrote is trusted any more.
    .upgrade = "ALTER TABLE saved RENAME COLUMN clearings TO mark; UPDATE saved SET mark = 0; "
               "DROP TABLE servers;",
    .cacheKiB = 8'192, // the rows of several thousand entries
};

// What a look-up needs of an entry's row, and nothing it would have to decode: whether the file
// is under the entry's own name (else that name), and whether this server's copy is trusted
// (mark 0: the run knows no mark, and trusts nothing).
constexpr const char* kKnown =
    "SELECT local_name = entry, server = ?2 AND read_back_at_ms != 0 AND ?3 != 0 AND mark = ?3, "
    "device, inode, size, modified_ns, "
    "CASE WHEN local_name = entry THEN NULL ELSE local_name END, "
    "server = ?2 AND read_back_at_ms != 0, etag, last_modified FROM saved WHERE entry = ?1";
// A part of them at a time, in the entries' order, after ?4.
constexpr const char* kTrusted =
    "SELECT entry, device, inode, size, modified_ns FROM saved WHERE entry > ?4 AND "
    "local_name = entry AND server = ?2 AND read_back_at_ms != 0 AND ?3 != 0 AND mark = ?3 "
    "ORDER BY entry LIMIT ?5";
// Rows read under one read transaction by trusted(): few enough that another writer, this
// run's own among them, waits little.
constexpr int kTrustedTogether = 32'768;
constexpr const char* kRemember =
    "INSERT OR REPLACE INTO saved VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
    "?13, ?14, ?15)";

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

// The four columns from at on.
FileIdentity IdentityAt(sqlite3_stmt* row, int at) {
    return {static_cast<std::uint64_t>(sqlite3_column_int64(row, at)),
            static_cast<std::uint64_t>(sqlite3_column_int64(row, at + 1)),
            sqlite3_column_int64(row, at + 2), sqlite3_column_int64(row, at + 3)};
}

KnownFile KnownAt(sqlite3_stmt* found) {
    KnownFile known;
    known.ownName = sqlite3_column_int(found, 0) != 0;
    known.trusted = sqlite3_column_int(found, 1) != 0;
    known.identity = IdentityAt(found, 2);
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

RecordDatabase::~RecordDatabase() {
    endReading();
    sqlite3_finalize(find_);
    sqlite3_finalize(remember_);
}

int RecordDatabase::open(const QByteArray& path, bool create, const QString& server,
                         std::int64_t mark) {
    server_ = server;
    mark_ = mark;
    int code = file_.open(path, create, kRecord);
    if (!code)
        code = file_.prepare(kKnown, &find_);
    if (!code)
        code = file_.prepare(kRemember, &remember_);
    if (code)
        return code;
    // Kept from one call to the next.
    BindText(find_, 2, server);
    sqlite3_bind_int64(find_, 3, mark);
    BindText(remember_, 2, server);
    sqlite3_bind_int64(remember_, 15, mark);
    return SQLITE_OK;
}

int RecordDatabase::find(const QString& entry, std::optional<KnownFile>& known) {
    if (!reading_ && file_.exec("BEGIN") == SQLITE_OK)
        reading_ = true;
    sqlite3_reset(find_);
    sqlite3_bind_text16(find_, 1, entry.utf16(), static_cast<int>(entry.size() * 2), SQLITE_STATIC);
    const int code = sqlite3_step(find_);
    if (code == SQLITE_ROW)
        known = KnownAt(find_);
    sqlite3_reset(find_);
    if (++reads_ >= kReadsTogether)
        endReading();
    return code == SQLITE_ROW || code == SQLITE_DONE ? SQLITE_OK : code;
}

int RecordDatabase::trusted(std::size_t most, const std::function<void(std::size_t)>& rows,
                            const std::function<bool(QByteArrayView, const FileIdentity&)>& each) {
    endReading();
    std::int64_t count = 0;
    int code = file_.number("SELECT count(*) FROM saved", nullptr, count);
    if (!code && static_cast<std::size_t>(count) > most)
        code = SQLITE_FULL;
    if (!code)
        rows(static_cast<std::size_t>(count));
    sqlite3_stmt* trusted = nullptr;
    if (!code && !(code = file_.prepare(kTrusted, &trusted))) {
        BindText(trusted, 2, server_);
        sqlite3_bind_int64(trusted, 3, mark_);
        sqlite3_bind_int(trusted, 5, kTrustedTogether);
    }
    QByteArray after; // the last entry read
    for (int read = kTrustedTogether; !code && read == kTrustedTogether;) {
        sqlite3_reset(trusted); // each part in a read transaction of its own
        sqlite3_bind_text(trusted, 4, after.constData(), static_cast<int>(after.size()),
                          SQLITE_TRANSIENT);
        for (read = 0; !code && (code = sqlite3_step(trusted)) == SQLITE_ROW; ++read) {
            const QByteArrayView entry(static_cast<const char*>(sqlite3_column_blob(trusted, 0)),
                                       sqlite3_column_bytes(trusted, 0));
            code = each(entry, IdentityAt(trusted, 1)) ? SQLITE_OK : SQLITE_INTERRUPT;
            if (read + 1 == kTrustedTogether)
                after = entry.toByteArray();
        }
        code = code == SQLITE_DONE ? SQLITE_OK : code;
    }
    sqlite3_finalize(trusted);
    return code;
}

int RecordDatabase::remember(const std::vector<SavedRow>& rows) {
    endReading();
    return file_.transaction([&] {
        int code = SQLITE_OK;
        for (auto row = rows.begin(); !code && row != rows.end(); ++row)
            code = rememberOne(*row);
        return code;
    });
}

int RecordDatabase::stillTheServers(const std::vector<QString>& entries) {
    endReading();
    return file_.transaction([&] {
        int code = SQLITE_OK;
        for (auto entry = entries.begin(); !code && entry != entries.end(); ++entry)
            code = file_.update("UPDATE saved SET mark = ?1 WHERE entry = ?2", mark_, &*entry);
        return code;
    });
}

void RecordDatabase::endReading() {
    if (std::exchange(reading_, false))
        file_.exec("COMMIT");
    reads_ = 0;
}

int RecordDatabase::rememberOne(const SavedRow& row) {
    sqlite3_stmt* s = remember_;
    sqlite3_reset(s);
    BindText(s, 1, row.entry);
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

int RecordDatabase::readFiles(const QByteArray& path, std::vector<RecordedFile>& files) {
    sqlite3* db = nullptr;
    int code = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW,
                               nullptr);
    sqlite3_stmt* rows = nullptr;
    if (code == SQLITE_OK) {
        sqlite3_busy_timeout(db, SqliteFile::kBusyMs);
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
