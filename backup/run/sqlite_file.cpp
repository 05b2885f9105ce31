/*
 * Wraps one SQLite connection for a record file. open() refuses links and read-only files and
 * forces a rollback journal with full syncs; checkVersion() then creates, upgrades or rejects the
 * schema by application id and user version. number() and update() run one-shot statements with
 * bound parameters. Free functions set a failed file aside without overwriting anything, map
 * SQLite result codes onto system errors and tell busy codes apart.
 */
#include "backup/run/sqlite_file.h"

#include "backup/run/disk.h"
#include "backup/run/unique_fd.h"
#include "shared/text_codec.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace ombrix {

namespace {

void BindText(sqlite3_stmt* statement, int at, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since bytes is destroyed when this returns,
    // before the statement runs.
    sqlite3_bind_text(statement, at, bytes.constData(), static_cast<int>(bytes.size()),
                      SQLITE_TRANSIENT);
}

// A file begun in a folder that its group may write into is the group's to write too, as its
// journal will be (SQLite gives it the file's mode).
void ShareWithTheGroup(const QByteArray& path) {
    // The folder keeps its trailing slash; a path with no slash gives an empty folder, checked as
    // ".". The file is looked at with lstat and changed only when it is a regular file: its
    // permission bits stay and group read and write are added, so 0644 becomes 0664.
    const QByteArray folder = path.left(path.lastIndexOf('/') + 1);
    struct stat inFolder {
    }, file{};
    if (::stat(folder.isEmpty() ? "." : folder.constData(), &inFolder) == 0 &&
        (inFolder.st_mode & S_IWGRP) && ::lstat(path.constData(), &file) == 0 &&
        S_ISREG(file.st_mode))
        ::chmod(path.constData(), (file.st_mode & 07777) | S_IRGRP | S_IWGRP);
}

} // namespace

SqliteFile::~SqliteFile() {
    sqlite3_close_v2(db_);
}

void SqliteFile::interrupt() {
    if (db_)
        sqlite3_interrupt(db_);
}

int SqliteFile::open(const QByteArray& path, bool create, const Kind& kind) {
    struct stat before {};
    // Taken before the open, which may create the file: it decides whether a new file is shared
    // with the group.
    const bool existed = ::lstat(path.constData(), &before) == 0;
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | (create ? SQLITE_OPEN_CREATE : 0);
    // On failure, whatever handle SQLite left in db_ is closed by the destructor.
    int code = sqlite3_open_v2(path.constData(), &db_, flags, nullptr);
    if (code != SQLITE_OK)
        return code;
    // From here on, extended codes come back; SqliteError() and IsBusy() mask them down to the
    // primary code.
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyMs);
    // A connection SQLite opened read-only is reported as SQLITE_READONLY, so the caller treats it
    // as any other failed record.
    if (sqlite3_db_readonly(db_, "main") == 1)
        return SQLITE_READONLY;
    // A write-ahead log needs shared memory that FUSE disks may not give.
    std::string pragmas = "PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL;";
    if (kind.cacheKiB)
        pragmas += " PRAGMA cache_size = -" + std::to_string(kind.cacheKiB);
    if ((code = exec(pragmas.c_str())) || (code = checkVersion(kind)))
        return code;
    if (!existed)
        ShareWithTheGroup(path);
    return SQLITE_OK;
}

// A new file gets its schema; one of this kind is kept, brought up to date from the version
// before; anything else is not ours.
int SqliteFile::checkVersion(const Kind& kind) {
    // With kind.version 3, a file stamped 3 is kept and one stamped 2 is upgraded when
    // kind.upgrade is set; 4 or 1 gives SQLITE_NOTADB. An empty file, with id, version and table
    // count all 0, gets the schema. The script and the new stamp run inside transaction(), the
    // stamp only after the script succeeds.
    std::int64_t application = 0, version = 0, tables = 0;
    int code = number("PRAGMA application_id", nullptr, application);
    if (!code)
        code = number("PRAGMA user_version", nullptr, version);
    if (!code)
        code = number("SELECT count(*) FROM sqlite_master", nullptr, tables);
    if (code)
        return code;
    if (application == kind.applicationId && version == kind.version)
        return SQLITE_OK;
    const bool upgrade =
        application == kind.applicationId && version == kind.version - 1 && kind.upgrade;
    if (!upgrade && (application != 0 || version != 0 || tables != 0))
        return SQLITE_NOTADB; // another program's, or a newer one of ours
    const std::string stamp = "PRAGMA application_id = " + std::to_string(kind.applicationId) +
                              "; PRAGMA user_version = " + std::to_string(kind.version);
    return transaction([&] {
        const int made = exec(upgrade ? kind.upgrade : kind.schema);
        return made ? made : exec(stamp.c_str());
    });
}

int SqliteFile::exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

int SqliteFile::prepare(const char* sql, sqlite3_stmt** statement) {
    return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
}

int SqliteFile::number(const char* sql, const QString* text, std::int64_t& value) {
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    if (!code) {
        // Text binds at parameter 2, as in update(), where parameter 1 is the number.
        if (text)
            BindText(statement, 2, *text);
        code = sqlite3_step(statement);
        value = sqlite3_column_int64(statement, 0);
        // A query that gives no row returns SQLITE_DONE, which is nonzero, so callers see it as a
        // failure.
        code = code == SQLITE_ROW ? SQLITE_OK : code;
    }
    sqlite3_finalize(statement);
    return code;
}

int SqliteFile::update(const char* sql, std::int64_t number, const QString* text) {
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

std::optional<QString> SetAside(const QString& folder, const std::string& name) {
    const UniqueFd opened(
        ::open(shared::NativeBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.valid())
        return std::nullopt;
    // Names tried are name.da-parte, then name.da-parte-2 up to -99. A taken name moves on to the
    // next and any other error gives up; after 98 taken names nothing is set aside.
    for (int n = 1; n < 100; ++n) {
        const std::string aside = name + ".da-parte" + (n > 1 ? "-" + std::to_string(n) : "");
        const std::error_code error = SystemDisk().renameNoReplace(opened.get(), name, aside);
        if (error == std::errc::file_exists)
            continue;
        if (error)
            return std::nullopt;
        // A journal left beside a new file would be played into it.
        SystemDisk().renameNoReplace(opened.get(), name + "-journal", aside + "-journal");
        // The journal rename's result is ignored: with no journal there is nothing to move.
        return folder + u'/' + QString::fromStdString(aside);
    }
    return std::nullopt;
}

std::error_code SqliteError(int code) {
    // Extended codes carry the primary code in their low byte, so one mask maps them all.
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

// lstat: a link counts as existing, even one that leads nowhere.
bool Exists(const QString& path) {
    struct stat info {};
    return ::lstat(shared::NativeBytes(path).constData(), &info) == 0;
}

} // namespace ombrix
