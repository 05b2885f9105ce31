/*
 * Keeps one mark for each server in a SQLite register. mark() reads the mark, markClearing()
 * replaces it before a clearing request, and clearingRefused() puts it back if the server refuses.
 * file() opens the register on first use and reuses it. markClearing() remembers the marks on both
 * sides of the replacement, so clearingRefused() can undo only its own.
 */
#include "backup/run/clearing_register.h"

#include "backup/run/sqlite_file.h"
#include "shared/text_codec.h"

#include <QRandomGenerator>

#include <sqlite3.h>

namespace ombrix {

namespace {

constexpr SqliteFile::Kind kRegister{
    .applicationId = 0x4f6d6243, // "OmbC"
    .version = 1,
    .schema = "CREATE TABLE marks (server TEXT PRIMARY KEY, mark INTEGER NOT NULL) WITHOUT ROWID;",
};

constexpr const char* kMarkOf = "SELECT mark FROM marks WHERE server = ?2";

// Never 0, which means no mark.
std::int64_t NewMark() {
    std::int64_t mark = 0;
    // The shift keeps the mark non-negative in a signed 64-bit value; the loop draws again on 0.
    while (mark == 0)
        mark = static_cast<std::int64_t>(QRandomGenerator::system()->generate64() >> 1);
    return mark;
}

} // namespace

ClearingRegister::ClearingRegister(const std::filesystem::path& programFolder, QString server)
    : folder_(shared::FromPath(programFolder / "txt")),
      path_(folder_ + u'/' + QString::fromLatin1(kRegisterName)), server_(std::move(server)) {}

ClearingRegister::~ClearingRegister() = default;

SqliteFile* ClearingRegister::file(int& code) {
    // A register that will not open is set aside and opened anew, at most once for this object. A
    // busy or missing register, or a failed set-aside, gives nullptr with the code.
    for (code = SQLITE_OK; !file_;) {
        auto opened = std::make_unique<SqliteFile>();
        if ((code = opened->open(shared::NativeBytes(path_), true, kRegister)) == SQLITE_OK)
            file_ = std::move(opened);
        else if (IsBusy(code) || !Exists(path_) || std::exchange(setAside_, true) ||
                 !SetAside(folder_, kRegisterName))
            return nullptr;
    }
    return file_.get();
}

std::int64_t ClearingRegister::mark() {
    int code = SQLITE_OK;
    SqliteFile* marks = file(code);
    std::int64_t mark = 0;
    if (!marks)
        return 0;
    // With no row (SQLITE_DONE), INSERT OR IGNORE followed by a read-back gives whichever mark
    // stands: ours, or one another user inserted first.
    if ((code = marks->number(kMarkOf, &server_, mark)) == SQLITE_DONE)
        code = marks->transaction([&] {
            const int made =
                marks->update("INSERT OR IGNORE INTO marks VALUES (?2, ?1)", NewMark(), &server_);
            return made ? made : marks->number(kMarkOf, &server_, mark);
        });
    return code == SQLITE_OK ? mark : 0;
}

SavingFailure ClearingRegister::markClearing() {
    int code = SQLITE_OK;
    const std::int64_t made = NewMark();
    std::int64_t before = 0;
    if (SqliteFile* marks = file(code))
        code = marks->transaction([&] {
            const int read = marks->number(kMarkOf, &server_, before);
            if (read != SQLITE_OK && read != SQLITE_DONE)
                return read;
            return marks->update("INSERT OR REPLACE INTO marks VALUES (?2, ?1)", made, &server_);
        });
    if (code != SQLITE_OK)
        return ClearingNotMarked(path_, SqliteError(code));
    // These are kept only after the transaction committed, so clearingRefused() never restores
    // around a mark that was not written.
    before_ = before, made_ = made;
    return std::nullopt;
}

void ClearingRegister::clearingRefused() {
    int code = SQLITE_OK;
    if (made_ == 0 || before_ == 0)
        return;
    if (SqliteFile* marks = file(code)) {
        // The condition on made_ leaves a newer mark from another run in place; with no mark
        // before (0), the new one stays.
        const std::string sql =
            "UPDATE marks SET mark = ?1 WHERE server = ?2 AND mark = " + std::to_string(made_);
        marks->update(sql.c_str(), before_, &server_); // left, it costs requests only
    }
}

} // namespace ombrix
