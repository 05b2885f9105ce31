// The backup run: the whole behaviour of the backup window's main button.
//
// Every click reads dat/cfg.txt afresh; then an idle run state starts a run, a started one asks
// the run in hand to stop (or brings a finished run back to idle). A run fetches the file list,
// then for each entry shows it, counts it, sets the percentage and, unless the local file is
// known to be the server's (saved_records.h), fetches it into the destination folder. The stop
// click is honoured only after the entry in hand, file written included. A run that reaches exactly
// 100 % asks for the list again and, when it names no file the run did not handle, sends the
// clearing request and shows its answer; otherwise it says that the list changed, and a new run
// saves the new files. A stop asked after the last entry's turn (while the names are synced or the
// list is asked for again) sends nothing.
//
// While an entry's file is fetched, the files of the next entries to fetch are already asked
// for (fetch_ahead.h); everything the operator sees, every name given and every failure told
// still follows the entries one by one, in the list's order, at each entry's turn.
//
// From its click to its end, however it ends, a run holds what its window's keepAwake() gives
// (run_window.h): the machine does not sleep under it.
//
// A run is one coroutine on the window's event loop: click() starts it and returns. It
// suspends on a request, on a sync of saved files, and, between entries that need no request,
// once a frame so that the window is served; clicks arrive meanwhile. A click that finds it idle
// while a run is still in hand (a stop was asked, the entry in hand is not finished) is
// ignored: at most one run is ever active.
//
// The program's end (its token, given at construction) stops the run in hand on the spot,
// before the end is through: it touches nothing more of the window and sends nothing more;
// whatever was whole is named first. The destructor does the same, so that a run never
// outlives its owner; the window and the client given at construction outlive this object.
//
// Only a whole 200 answer is the list, and only a 200 answer with its whole body becomes the
// entry's file (or a 304 to a request asked only if it changed keeps the one there), never over
// a file: beside another file of its name when the two differ; a file takes its name only once
// it is on stable storage and read back, and every folder the run looked into is on stable
// storage before the clearing request (saved_files.h, destination_folders.h). Any other
// answer, an entry whose place would lie outside the destination folder, a name no file
// system can hold and a name the folder cannot tell from another file's are failures that
// name the entry. Once the program is ending no request goes out (the client holds the token).
#pragma once

#include "backup/core/file_list.h"
#include "backup/core/frame.h"
#include "backup/core/http_client.h"
#include "backup/run/run_window.h"
#include "shared/failure.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace ombrix {

class DestinationFolders;
class Disk;
class FetchAhead;
class Place;
class QuorUrls;
class ClearingRegister;
class SavedFiles;
class WakeUp;

class BackupRun {
  public:
    // destination: the folder to save into, asked afresh for every entry (Form2's current
    // folder: the operator may change it mid-run). programEnd: the program's end.
    // disk: the file-system calls that save the bodies (disk.h); the real ones by default.
    // clock: the time the once-a-frame turn reads (frame.h).
    BackupRun(std::filesystem::path programFolder, std::function<QString()> destination,
              RunWindow& window, HttpClient& client, std::stop_token programEnd,
              Disk* disk = nullptr, PaceClock clock = {});
    ~BackupRun();
    BackupRun(const BackupRun&) = delete;
    BackupRun& operator=(const BackupRun&) = delete;

    void click();
    bool active() const { return active_; }

  private:
    // What follows an entry. Go: the next entry. Abandoned: the program is ending (or the run's
    // owner going), touch nothing. Stopped: a stop click ended a wait to try the entry again,
    // which is not saved. Failed: failure_ says why.
    enum class Step { Go, Abandoned, Stopped, Failed };
    // What the list asked for again before the clearing request says. Unreadable: why is in
    // unreadable_.
    enum class Relisted { Same, Changed, Unreadable, Stopped, Abandoned };
    // The list as the server sent it, and whether it came as a stream of a shared connection.
    struct Listed {
        FileList list;
        bool multiplexed = false;
    };
    QCoro::Task<> run(QString serverAddress);
    void showWait(const std::optional<HttpClient::RetryWait>& wait);
    QCoro::Task<std::optional<Listed>> fetchList(const QUrl& url);
    QCoro::Task<bool> saveEntries(Listed& listed, const QuorUrls& urls,
                                  std::optional<Progress>& progress, DestinationFolders& folders,
                                  SavedFiles& saved);
    void showEntry(const QString& entry, const Progress& progress);
    std::optional<Place> lookUp(const QString& entry, const Progress& progress,
                                DestinationFolders& folders, SavedFiles& saved, Step& step);
    QCoro::Task<Step> saveEntry(QUrl url, const QString& entry, Progress progress, Place place,
                                SavedFiles& saved, FetchAhead& ahead);
    QCoro::Task<> serveWindow();
    Step fail(shared::Failure failure);
    QCoro::Task<> leave(Step step, SavedFiles& saved);
    QCoro::Task<> endOfRun(const QuorUrls& urls, const FileList& list,
                           std::optional<Progress> progress, SavedFiles& saved,
                           ClearingRegister& clearings);
    QCoro::Task<Relisted> relist(const QUrl& url, const FileList& handled, std::stop_token drop);
    QCoro::Task<> clear(const QUrl& clearing, ClearingRegister& clearings);

    // The run stops at once: the program's end, or its owner going. Every wait ends now.
    void stopNow();
    bool stopping() const { return stop_.stop_requested() || programEnd_.stop_requested(); }

    std::filesystem::path programFolder_;
    std::function<QString()> destination_;
    RunWindow& window_;
    HttpClient& client_;
    Disk& disk_;
    bool active_ = false;
    std::stop_source stop_; // the run's own: asked by the program's end and by the destructor
    std::stop_token programEnd_;
    shared::Failure failure_;
    shared::RequestFailure unreadable_; // why the list asked for again could not be read
    QCoro::Task<> running_;
    SavedFiles* saved_ = nullptr; // the run's, while it is in hand
    FetchAhead* ahead_ = nullptr; // the run's requests made ahead, while the list is saved
    QString saving_;              // the entry being saved, as shown; empty when none
    WakeUp* loopTurn_ = nullptr;  // the event loop's turn the run waits for, if any
    PaceClock clock_;
    std::chrono::steady_clock::time_point lastLoopTurn_; // the event loop last turned under the run
    // Last: an end asked already runs it at once, with every member above in place.
    std::stop_callback<std::function<void()>> onProgramEnd_;
};

} // namespace ombrix
