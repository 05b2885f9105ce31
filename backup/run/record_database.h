// One folder's record of saved files, open: the SQLite database, its schema and its
// statements. Every call returns SQLite's result code; what a failure means, and what becomes
// of the record then, is saved_records.h's to decide. Private to the saved records.
#pragma once

#include "backup/run/saved_records.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ombrix {

class RecordDatabase {
  public:
    RecordDatabase() = default;
    ~RecordDatabase();
    RecordDatabase(const RecordDatabase&) = delete;
    RecordDatabase& operator=(const RecordDatabase&) = delete;

    // Opens the record at path; create: begins one where there is none. SQLITE_CANTOPEN
    // without create: there is none.
    int open(const QByteArray& path, bool create, const QString& server);
    // Look-ups share a read transaction, a thousand or so at a time: one lock of the file, and
    // one look at whether another run changed it, for all of them.
    int find(const QString& entry, std::optional<KnownFile>& known);
    // Rows written for server, in one transaction.
    int remember(const QString& server, const std::vector<SavedRow>& rows);
    // The server said these entries' files have not changed: their rows are trusted again.
    int stillTheServers(const std::vector<QString>& entries);
    // One more clearing request to server: every row of it written before is not trusted
    // any more. clearings: the count now.
    int markClearing(const QString& server, std::int64_t& clearings);
    // The clearing request that made the count clearings was refused: unless another run has
    // counted one since, the rows written before it are trusted again.
    int unmarkClearing(const QString& server, std::int64_t clearings);
    // The recorded files of the record at path, opened only to read.
    static int readFiles(const QByteArray& path, std::vector<RecordedFile>& files);

  private:
    // Another run may write again: the look-ups' read transaction ends.
    void endReading();
    int exec(const char* sql);
    int prepare(const char* sql, sqlite3_stmt** statement);
    // A new record gets its schema; one of this program's is kept; anything else is not ours.
    int checkVersion();
    int rememberOne(const QString& server, const SavedRow& row);
    int number(const char* sql, const QString* text, std::int64_t& value);
    // sql with a number for ?1, where it has one, and, if given, a text for ?2.
    int update(const char* sql, std::int64_t number, const QString* text);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* find_ = nullptr;
    sqlite3_stmt* remember_ = nullptr;
    bool reading_ = false; // a read transaction is open
    bool endAfter_ = false;
    int reads_ = 0;
};

// The system's word for what SQLite met (a result code), so that the phrasebook can say it.
std::error_code RecordError(int code);
// Another run holds the record.
bool IsBusy(int code);

} // namespace ombrix
