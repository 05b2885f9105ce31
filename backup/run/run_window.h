// What the backup run tells its window, as intents: the window words them (the captions, the
// hidden Stato, Attuale's texts) and may show them later. The backup window implements this,
// a test can too.
#pragma once

#include "shared/failure.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

namespace ombrix {

// What a run holds outside the window from its click to its end, however it ends (the
// program's end and the run's owner going included), and lets go of at once then.
class RunHold {
  public:
    virtual ~RunHold() = default;
};

// How far a run is: `handled` of the entries of a list whose highest index is `size`.
struct Progress {
    double handled = 0;
    int size = 0;
    // handled × 10 × 10 / size, multiplied first, so that handled = size gives exactly 100:
    // the clearing request depends on that.
    double percent() const { return handled * 10 * 10 / size; }
};

// The hidden Stato: Started once a run was started, Idle at first and once a stop is asked.
enum class RunState { Idle, Started };

class RunWindow {
  public:
    virtual ~RunWindow() = default;

    virtual RunState runState() const = 0;
    // A run starts: Stato Started, and the main button offers to stop it.
    virtual void showRunning() = 0;
    // A stop is asked: Stato Idle, and the main button offers to start.
    virtual void showStopAsked() = 0;
    // The run ended short of the clearing request: the main button offers to resume.
    virtual void showResumable() = 0;
    // The run's own checks ended it short of the clearing request (the list changed, or could
    // not be read again): Stato Idle, as after a stop, so that the one click the main button
    // offers ("Riprendi") resumes it.
    virtual void showStoppedShort() = 0;
    // Every entry is saved: the main button says so; the clearing request follows.
    virtual void showFinished() = 0;
    // Elencofile, whole: the list could not be used, and why a run from the server's panel helps.
    virtual void showUnusableList() = 0;

    // Attuale: the entry shown (a name as ShownText makes it) is being saved.
    virtual void showSavingEntry(const QString& shown) = 0;
    // Attuale: empty, no entry is in hand.
    virtual void clearCurrentEntry() = 0;
    // Attuale: the entry being saved (shown; empty for the requests around the entries), then
    // a short note that the request in hand failed this way and goes out again after wait.
    virtual void noteRetry(const QString& shown, const shared::RequestFailure& failure,
                           std::chrono::milliseconds wait) = 0;

    virtual void prependEntry(const QString& entry) = 0; // Elencofile, newest first
    virtual void appendLine(const QString& line) = 0;    // Elencofile, at the bottom
    // Elencofile, a last line, brought into sight: the server's list changed during the run (or
    // could not be read again), so the clearing request was not sent.
    virtual void noteListChanged() = 0;
    // The same, when that list could not be read: failure says what was asked and why.
    virtual void noteListUnreadable(const shared::RequestFailure& failure) = 0;
    // Elencofile, a line below the clearing answer, brought into sight: the server answered url
    // with this status, not with 2xx, and may still hold its copies.
    virtual void noteClearingRefused(const QUrl& url, int status) = 0;
    // Elencofile, a line at the run's end, brought into sight: what the run did beside saving
    // the list's files (a file saved beside another of its name, a record set aside).
    virtual void note(const shared::RunNote& note) = 0;
    // perc, barra and perc's colour, and outside the window the program's icon in the dock:
    // the run has come this far, told as each entry is shown.
    virtual void showProgress(const Progress& progress) = 0;
    // The run has ended (finished, stopped or failed: the captions and the failure are told),
    // after `took`: nothing of its progress stays outside the window, and an operator who is
    // elsewhere may be told how it ended. Not told when the program ends.
    virtual void showRunEnded(std::chrono::steady_clock::duration /*took*/) {}
    // Asked as a run starts: the machine stays awake while the run holds what this gives.
    virtual std::unique_ptr<RunHold> keepAwake() { return nullptr; }

    // A failure nothing recovers from: the run ends at once, and the window shows it once the
    // run has unwound, then the program ends.
    virtual void failWith(const shared::Failure& failure) = 0;

    // A window may hold a change back for up to a frame (the run changes it for every entry,
    // far more often than a screen shows). The run calls this when it is about to give the
    // loop a turn between entries, so that what the operator sees and clicks on during that
    // turn is the entry in hand, and when it ends: whatever is held back is shown now.
    virtual void showHeldBack() {}
};

} // namespace ombrix
