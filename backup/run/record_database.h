// One folder's record of saved files, open: its schema and its statements. Every call returns
// SQLite's result code; what a failure means, and what becomes of the record then, is
// saved_records.h's to decide. Private to the saved records.
#pragma once

#include "backup/run/saved_records.h"
#include "backup/run/sqlite_file.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

namespace ombrix {

class RecordDatabase {
  public:
    RecordDatabase() = default;
    ~RecordDatabase();
    RecordDatabase(const RecordDatabase&) = delete;
    RecordDatabase& operator=(const RecordDatabase&) = delete;

    // Opens the record at path for a run of server under mark (clearing_register.h); create:
    // begins one where there is none. SQLITE_CANTOPEN without create: there is none.
    int open(const QByteArray& path, bool create, const QString& server, std::int64_t mark);
    // Look-ups share a read transaction, a thousand or so at a time: one lock of the file, and
    // one look at whether another run changed it, for all of them.
    int find(const QString& entry, std::optional<KnownFile>& known);
    // How many rows the record holds, as rows(count), then each entry whose file it trusts
    // under its own name, as each(entry in UTF-8, identity), in the entries' order, until each
    // returns false (SQLITE_INTERRUPT); SQLITE_FULL, with nothing read, when it holds more than
    // most rows. A few tens of thousands are read under one read transaction, so that a run
    // writing into the record meanwhile waits little; rows written meanwhile may be read or
    // not.
    int trusted(std::size_t most, const std::function<void(std::size_t)>& rows,
                const std::function<bool(QByteArrayView, const FileIdentity&)>& each);
    // Stops trusted() on another thread (SQLITE_INTERRUPT).
    void interrupt() { file_.interrupt(); }
    // Rows written for the server under the mark, in one transaction.
    int remember(const std::vector<SavedRow>& rows);
    // The server said these entries' files have not changed: their rows take the mark.
    int stillTheServers(const std::vector<QString>& entries);
    // The recorded files of the record at path, opened only to read.
    static int readFiles(const QByteArray& path, std::vector<RecordedFile>& files);

  private:
    // Another run may write again: the look-ups' read transaction ends.
    void endReading();
    int rememberOne(const SavedRow& row);

    SqliteFile file_;
    QString server_;
    std::int64_t mark_ = 0;
    sqlite3_stmt* find_ = nullptr;
    sqlite3_stmt* remember_ = nullptr;
    bool reading_ = false; // a read transaction is open
    int reads_ = 0;
};

} // namespace ombrix
