// What the program remembers of the clearing requests it sent: one SQLite file in the program
// folder's txt/ (kRegisterName), shared by everyone who uses the program, as its destination
// folders may be. It holds a mark for each server.
//
// A run reads its server's mark before it asks for the list; every row it writes into a
// folder's record carries that mark, and a row is trusted only under its server's mark now
// (saved_records.h). Before a clearing request goes out, the server gets a new mark on stable
// storage: from then on no row written before, in any folder, is trusted, whichever folders the
// clearing run used. Marks are random, so no row written under another program folder (a disk
// brought from another machine) is ever trusted either. A register that is damaged, not ours
// or a link is set aside and begun anew: new marks only cost requests. Only the window's thread
// uses this object.
#pragma once

#include "backup/run/saving_failures.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <memory>

namespace ombrix {

class SqliteFile;

class ClearingRegister {
  public:
    static constexpr const char* kRegisterName = "cancellazioni";

    // server: the run's list URL.
    ClearingRegister(const std::filesystem::path& programFolder, QString server);
    ~ClearingRegister();
    ClearingRegister(const ClearingRegister&) = delete;
    ClearingRegister& operator=(const ClearingRegister&) = delete;

    // The server's mark now, one made where it has none; 0 when the register cannot say (no
    // row is trusted then, and the run only asks more).
    std::int64_t mark();
    // Before the clearing request: a new mark for the server, on stable storage. The failure
    // when it could not be written: then no clearing request may go out.
    SavingFailure markClearing();
    // The server refused the clearing request: its mark is the one before, unless another run
    // has made a new one since.
    void clearingRefused();

  private:
    // The register, open; nullptr with the SQLite code in code when it cannot be.
    SqliteFile* file(int& code);

    QString folder_; // txt/
    QString path_;
    QString server_;
    std::unique_ptr<SqliteFile> file_;
    bool setAside_ = false;              // once a run, at most
    std::int64_t before_ = 0, made_ = 0; // the marks around this run's clearing request
};

} // namespace ombrix
