// One of the program's own SQLite files, open: the folders' records of saved files and the
// program folder's register of clearing requests. It opens a file of the given kind only
// (application id and version; the version before it is brought up to date), with a rollback
// journal and full syncs, which work on every disk a run saves onto, FUSE ones included. Every
// call returns SQLite's result code. Private to the saved records and the clearing register.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

struct sqlite3;
struct sqlite3_stmt;

namespace ombrix {

class SqliteFile {
  public:
    struct Kind {
        int applicationId = 0; // what tells this kind of file from any other SQLite file
        int version = 0;
        const char* schema = nullptr;  // for a new file
        const char* upgrade = nullptr; // from version - 1, if it can be brought up to date
        int cacheKiB = 0;              // pages kept in memory; 0: SQLite's default
    };

    // Another run writing into the same file is waited for this long, at most.
    static constexpr int kBusyMs = 1'000;

    SqliteFile() = default;
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    // Opens the file at path, never through a link; create: begins one where there is none,
    // the group's to write too when its folder is (the package's shared folders). Without
    // create, SQLITE_CANTOPEN: there is none. SQLITE_NOTADB: not ours, or a newer one.
    int open(const QByteArray& path, bool create, const Kind& kind);

    int exec(const char* sql);
    // Stops what the file is doing on another thread, which then returns SQLITE_INTERRUPT.
    void interrupt();
    // A statement kept for the file's life.
    int prepare(const char* sql, sqlite3_stmt** statement);
    // The first column of sql's one row, with text for ?2 if given. SQLITE_DONE: no row.
    int number(const char* sql, const QString* text, std::int64_t& value);
    // sql with a number for ?1, where it has one, and, if given, a text for ?2.
    int update(const char* sql, std::int64_t number, const QString* text);
    // work in one write transaction: committed when it returns SQLITE_OK, else rolled back.
    template <typename Work> int transaction(Work work) {
        int code = exec("BEGIN IMMEDIATE");
        if (!code)
            code = work();
        if (!code)
            code = exec("COMMIT");
        if (code)
            exec("ROLLBACK");
        return code;
    }

  private:
    int checkVersion(const Kind& kind);

    sqlite3* db_ = nullptr;
};

// Moves the file name in folder, and its journal if any, to the first free name beside it
// (name.da-parte, name.da-parte-2 …), never over a file: its new path, or nothing when it could
// not be moved.
std::optional<QString> SetAside(const QString& folder, const std::string& name);

// The system's word for what SQLite met (a result code), so that the phrasebook can say it.
std::error_code SqliteError(int code);
// Another run holds the file.
bool IsBusy(int code);

// Whether a file of this name exists at path (a link counts, never followed).
bool Exists(const QString& path);

} // namespace ombrix
