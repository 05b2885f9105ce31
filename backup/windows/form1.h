// Form1, the backup window of Ombrix: the destination folder on show, the way back to the
// destination-folder window, and the controls of the backup run, which it shows as the run
// sees them (run_window.h).
//
// The window is created at the first "Avanti >>" and lives until the program ends; going
// back with "Cambia Directory" only hides it, so its texts and the run state survive.
//
// Its controls, by object name:
// - Stato: the hidden run state, "0" (idle, at creation) or "1" (a run was started).
// - Command3: the main button, "Salva" at creation; a click emits saveClicked().
// - Attuale: the entry in hand, empty at creation.
// - Elencofile: the saved files, lines joined by CR LF, newest entry on top, the clearing
//   answer at the bottom. Each change costs the same however long the list already is.
// - perc: the percentage, "0%" at creation; highlighted, its foreground colour is the
//   palette's QPalette::Light.
// - Shape1: the progress frame; its width is the width at 100 %.
// - barra: the fill, on Shape1's rectangle; the run changes only its width, which may exceed
//   Shape1's.
// - Text1 and Command1 ("Cambia Directory"): the folder confirmed with "Avanti >>", for
//   display only, and the way back.
// The destination folder is not here: the run asks Form2's Dir1 for it.
//
// A failure the run tells (failWith) is shown in a box once the run has unwound, from the
// event loop; Command3's clicks are ignored from then on, and the program ends with the box.
//
// Attuale, perc and barra take what the run gives them once a frame, the last of it only (or at
// once, on showHeldBack()): a change after a frame without any is shown at the next turn of the
// event loop, the ones that follow when the frame is over. The run changes them for every entry,
// thousands of times a second over small files or entries saved already, and laying out each
// text would cost more than the rest of the entry.
#pragma once

#include "backup/run/run_window.h"
#include "backup/windows/ombrix_window.h"

#include "backup/windows/once_a_frame.h"
#include "backup/windows/progress_fill.h"
#include "backup/windows/progress_look.h"
#include "desktop/launcher_entry.h"

#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ombrix {

class SavedFilesView;

class Form1 : public OmbrixWindow, public RunWindow {
    Q_OBJECT
  public:
    explicit Form1(QWidget* parent = nullptr);

    // Text1: the folder confirmed with "Avanti >>", for display only.
    void setFolderText(const QString& folder);

    RunState runState() const override;
    void showRunning() override;
    void showStopAsked() override;
    void showResumable() override;
    void showStoppedShort() override;
    void showFinished() override;
    void showUnusableList() override;
    void showSavingEntry(const QString& shown) override;
    void clearCurrentEntry() override;
    void noteRetry(const QString& shown, const shared::RequestFailure& failure,
                   std::chrono::milliseconds wait) override;
    void prependEntry(const QString& entry) override;
    void appendLine(const QString& line) override;
    // Elencofile, whole.
    void replaceList(const QString& text);
    void noteListChanged() override;
    void noteListUnreadable(const shared::RequestFailure& failure) override;
    void noteClearingRefused(const QUrl& url, int status) override;
    void note(const shared::RunNote& note) override;
    void showProgress(const Progress& progress) override;
    // barra this wide, past Shape1 too; held back until shown, as perc is.
    void setBarWidth(float width);
    void showRunEnded(std::chrono::steady_clock::duration took) override;
    // An inhibitor lock of the desktop's (sleep_inhibitor.h), held by the run.
    std::unique_ptr<RunHold> keepAwake() override;
    void failWith(const shared::Failure& failure) override;
    void showHeldBack() override;
    // A failure the run told waits for its box, or is on show in it.
    bool failing() const { return failure_ && !failureShown_; }

  signals:
    // Command3 was clicked: the backup run's one entry point.
    void saveClicked();
    // "Cambia Directory": this window is hidden, the destination-folder window is wanted.
    void changeFolderRequested();

  private:
    void addFolderRow();
    void addSavedFiles();
    void addProgressBar();
    void setTabOrderFromCommand3();
    void showHeld();
    void showFailure();
    void highlightPercent();

    std::optional<QString> failure_; // the failure told, as its box words it
    bool failureShown_ = false;      // ... and its box was closed: the program is ending
    QLineEdit* stato_;
    QLineEdit* text1_ = nullptr;
    QPushButton* command1_ = nullptr;
    QLineEdit* attuale_ = nullptr;
    // What Attuale, perc and barra take when they are next shown.
    struct HeldBack {
        std::optional<QString> attuale;
        bool saving = false; // attuale is the name of the entry being saved, not yet the text
        std::optional<QString> perc;
        std::optional<int> barWidth;
    };
    HeldBack held_;
    OnceAFrame show_{[this] { showHeld(); }};
    shared::LauncherEntry launcher_{QString::fromLatin1(kDesktopId)}; // the progress on the dock
    SavedFilesView* elencofile_ = nullptr;
    QFrame* shape1_ = nullptr;
    ProgressFill* barra_ = nullptr;
    QLabel* perc_ = nullptr;
    bool highlighted_ = false; // perc's colour is the highlight's
    ProgressLook progressLook_;
    QPushButton* command3_ = nullptr;
};

} // namespace ombrix
