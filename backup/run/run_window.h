// What the backup run reads and writes in its window, and where it saves: the backup
// window implements this, a test can too.
#pragma once

#include "shared/failure.h"

#include <QString>
#include <QUrl>

#include <chrono>

namespace ombrix {

// Attuale while the entry shown (a name as ShownText makes it) is being saved.
inline QString SavingText(const QString& shown) {
    return QStringLiteral("Stò salvando: ") + shown;
}

class RunWindow {
  public:
    virtual ~RunWindow() = default;

    virtual QString runState() const = 0; // the hidden Stato: "0" idle, "1" started
    virtual void setRunState(const QString& state) = 0;
    virtual void setButtonCaption(const QString& caption) = 0; // Command3
    virtual void setCurrentEntry(const QString& text) = 0;     // Attuale
    // Attuale: SavingText(shown); a window that shows it later may make the text then.
    virtual void setSavingEntry(const QString& shown) { setCurrentEntry(SavingText(shown)); }
    // Attuale: current, then a short note that the request in hand failed this way and goes
    // out again after wait; the note alone when current is empty (the clearing request).
    virtual void noteRetry(const QString& current, const shared::RequestFailure& failure,
                           std::chrono::milliseconds wait) = 0;
    virtual void prependEntry(const QString& entry) = 0; // Elencofile, newest first
    virtual void appendLine(const QString& line) = 0;    // Elencofile, at the bottom
    virtual void replaceList(const QString& text) = 0;   // Elencofile, whole
    // Elencofile, a last line: the server's list changed during the run (or could not be read
    // again), so the clearing request was not sent.
    virtual void noteListChanged() = 0;
    // Elencofile, a line below the clearing answer: the server answered url with this status,
    // not with 2xx, and may still hold its copies.
    virtual void noteClearingRefused(const QUrl& url, int status) = 0;
    virtual void setPercentCaption(const QString& caption) = 0; // perc
    virtual void highlightPercent() = 0;       // perc in the 3-D highlight colour, for good
    virtual double frameWidth() const = 0;     // Shape1: the width of 100 %
    virtual void setBarWidth(float width) = 0; // barra
    // The destination: the folder list's current folder at this moment.
    virtual QString destinationFolder() const = 0;

    // A failure nothing recovers from: shown, then the program ends.
    virtual void failWith(const shared::Failure& failure) = 0;

    // A window may hold a change back for up to a frame (the run changes it for every entry,
    // far more often than a screen shows). The run calls this when it is about to give the
    // loop a turn between entries, so that what the operator sees and clicks on during that
    // turn is the entry in hand, and when it ends: whatever is held back is shown now.
    virtual void showHeldBack() {}
};

} // namespace ombrix
