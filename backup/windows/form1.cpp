#include "backup/windows/form1.h"

#include "backup/windows/layout.h"

#include "backup/windows/repaint_pacer.h"
#include "backup/windows/run_words.h"
#include "backup/windows/saved_files_view.h"
#include "desktop/controls.h"
#include "desktop/desktop_notice.h"
#include "desktop/failure_text.h"
#include "desktop/look.h"
#include "desktop/sleep_inhibitor.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace ombrix {

using namespace shared;

namespace {

// A run longer than this that ends while the operator is elsewhere is told to the desktop.
constexpr std::chrono::minutes kTellAfter{1};

// The right column, top to bottom; the window is tight, so every row is counted.
constexpr int kColumnX = layout::kBackup.x;
constexpr int kColumnWidth = layout::kBackup.width;
constexpr int kHeadingY = 4;
constexpr int kLabel2Y = 32;
constexpr int kFolderRowY = 50;
constexpr int kLabel1Y = 78;
constexpr int kListY = 96;
constexpr int kListHeight = 88;
constexpr int kAttualeY = 188;
constexpr int kBarY = 216;
constexpr int kBarHeight = 20;
constexpr int kCommand3Y = 242;
constexpr int kRowHeight = 24;
constexpr int kLabelHeight = 18;
constexpr int kCommand1Width = 116;

const QColor kDarkGreen{0, 64, 0};

// The machine kept awake while the run holds it.
class Awake : public RunHold {
  public:
    Awake() : lock_(QString::fromLatin1(kProgramName), KeepAwakeReason()) {}

  private:
    SleepInhibitor lock_;
};

QLabel* Caption(QWidget* window, const char* name, const QString& text, int y) {
    QLabel* label = controls::Label(window, name, text);
    label->setGeometry(kColumnX, y, kColumnWidth, kLabelHeight);
    return label;
}

} // namespace

Form1::Form1(QWidget* parent) : OmbrixWindow(parent) {
    look::SetUpWindow(this, "Form1", QStringLiteral("Form1"), layout::kWindowWidth,
                      layout::kWindowHeight);
    new RepaintPacer(this); // a run changes the window far more often than a screen shows
    // The run state: held in the window, never seen by the operator.
    stato_ = controls::TextBox(this, "Stato", StatoText(RunState::Idle));
    stato_->setGeometry(layout::kWindowWidth - 50, 0, 50, 20);
    stato_->hide();
    controls::AddLeftColumn(this, layout::kPicture2Top, "Label4");

    QLabel* heading = look::HeadingLabel(this, "Label3", QStringLiteral("SALVATAGGIO"));
    heading->setGeometry(kColumnX, kHeadingY, kColumnWidth, 26);
    QLabel* folderCaption = Caption(
        this, "Label2", QStringLiteral("I file saranno salvati nell seguente directory"), kLabel2Y);
    addFolderRow();
    QLabel* listCaption = Caption(this, "Label1", QStringLiteral("File Salvati"), kLabel1Y);
    addSavedFiles();
    // The captions name what they stand above, for a screen reader.
    folderCaption->setBuddy(text1_);
    listCaption->setBuddy(elencofile_);
    addProgressBar();

    command3_ = controls::Button(this, "Command3", CaptionOf(MainButton::Save));
    command3_->setGeometry(kColumnX, kCommand3Y, kColumnWidth, 30);
    connect(command3_, &QPushButton::clicked, this, [this] {
        if (!failure_) // the program ends with the failure's box
            emit saveClicked();
    });
    setTabOrderFromCommand3();
}

void Form1::addFolderRow() {
    text1_ = controls::TextBox(this, "Text1", QStringLiteral("Text1"));
    text1_->setGeometry(kColumnX, kFolderRowY, kColumnWidth - kCommand1Width - 4, kRowHeight);
    command1_ = controls::Button(this, "Command1", QStringLiteral("Cambia Directory"));
    command1_->setGeometry(kColumnX + kColumnWidth - kCommand1Width, kFolderRowY - 1,
                           kCommand1Width, kRowHeight + 2);
    // Only hidden: texts, run state and a run in progress go on.
    connect(command1_, &QPushButton::clicked, this,
            [this] { handOver(&Form1::changeFolderRequested); });
}

void Form1::addSavedFiles() {
    elencofile_ = new SavedFilesView(this);
    elencofile_->setGeometry(kColumnX, kListY, kColumnWidth, kListHeight);
    attuale_ = controls::TextBox(this, "Attuale");
    attuale_->setAccessibleName(QStringLiteral("File in salvataggio"));
    attuale_->setGeometry(kColumnX, kAttualeY, kColumnWidth, kRowHeight);
    // A run sets this text for every entry: names in scripts that need no shaping (Latin,
    // among others) are laid out without it, several times faster.
    QFont font = attuale_->font();
    font.setStyleStrategy(QFont::PreferNoShaping);
    attuale_->setFont(font);
}

void Form1::addProgressBar() {
    const QRect bar(kColumnX, kBarY, kColumnWidth, kBarHeight);
    // The fill first, so the frame's outline stays visible over it.
    barra_ = new ProgressFill(this);
    barra_->setObjectName(QStringLiteral("barra"));
    barra_->setAutoFillBackground(true);
    QPalette fill = barra_->palette();
    fill.setColor(QPalette::Window, kDarkGreen);
    barra_->setPalette(fill);
    barra_->setGeometry(bar);
    shape1_ = new QFrame(this);
    shape1_->setObjectName(QStringLiteral("Shape1"));
    shape1_->setFrameStyle(QFrame::Box | QFrame::Plain);
    shape1_->setGeometry(bar);
    // The figure is drawn above both: a fill past the middle runs under it.
    perc_ = new QLabel(QStringLiteral("0%"), this);
    perc_->setObjectName(QStringLiteral("perc"));
    perc_->setAlignment(Qt::AlignCenter);
    perc_->setAutoFillBackground(false);
    perc_->setGeometry(bar);
    perc_->raise();
}

void Form1::setTabOrderFromCommand3() {
    setTabOrder(command3_, text1_);
    setTabOrder(text1_, command1_);
    setTabOrder(command1_, attuale_);
    setTabOrder(attuale_, elencofile_);
    command3_->setFocus();
}

void Form1::setFolderText(const QString& folder) {
    text1_->setText(folder);
}

RunState Form1::runState() const {
    return StateOfStato(stato_->text());
}

void Form1::showRunning() {
    progressLook_.reset(); // each run tells its progress from its first entry
    stato_->setText(StatoText(RunState::Started));
    command3_->setText(CaptionOf(MainButton::Stop));
}

void Form1::showStopAsked() {
    stato_->setText(StatoText(RunState::Idle));
    command3_->setText(CaptionOf(MainButton::Save));
}

void Form1::showResumable() {
    command3_->setText(CaptionOf(MainButton::Resume));
}

void Form1::showStoppedShort() {
    stato_->setText(StatoText(RunState::Idle));
    showResumable();
}

void Form1::showFinished() {
    command3_->setText(CaptionOf(MainButton::Finished));
}

void Form1::showUnusableList() {
    replaceList(UnusableListText());
}

void Form1::clearCurrentEntry() {
    held_.attuale = QString();
    held_.saving = false;
    show_.ask();
}

// The text is made when it is shown, once a frame, not for every entry.
void Form1::showSavingEntry(const QString& shown) {
    held_.attuale = shown;
    held_.saving = true;
    show_.ask();
}

void Form1::noteRetry(const QString& shown, const shared::RequestFailure& failure,
                      std::chrono::milliseconds wait) {
    held_.attuale = WaitingText(shown, failure, wait);
    held_.saving = false;
    show_.ask();
}

void Form1::showHeldBack() {
    show_.callNow();
}

// One showing takes whatever came last.
void Form1::showHeld() {
    HeldBack held = std::exchange(held_, HeldBack{});
    if (held.attuale)
        attuale_->setText(held.saving ? SavingText(*held.attuale) : *held.attuale);
    if (held.perc)
        perc_->setText(*held.perc);
    if (held.barWidth)
        barra_->resize(*held.barWidth, barra_->height());
}

void Form1::prependEntry(const QString& entry) {
    elencofile_->prependLine(entry);
}

void Form1::appendLine(const QString& line) {
    elencofile_->appendLine(line);
}

void Form1::replaceList(const QString& text) {
    elencofile_->replaceText(text);
}

// A note stands below every entry: the view moves to it, so that an operator who does not
// scroll reads it.
void Form1::noteListChanged() {
    elencofile_->appendInSight(ListChangedNote());
}

void Form1::noteListUnreadable(const shared::RequestFailure& failure) {
    elencofile_->appendInSight(ListUnreadableNote(failure));
}

void Form1::noteClearingRefused(const QUrl& url, int status) {
    elencofile_->appendInSight(ClearingRefusedNote(url, status));
}

void Form1::note(const shared::RunNote& note) {
    elencofile_->appendInSight(RunNoteText(note));
}

// The dock first, then perc, barra and perc's colour, as the run tells them.
void Form1::showProgress(const Progress& progress) {
    const ProgressLook::Look look = progressLook_.of(progress, shape1_->width());
    if (look.wholeChanged) {
        launcher_.showProgress(progress.percent() / 100);
        barra_->setPercent(static_cast<int>(look.whole));
    }
    held_.perc = look.caption;
    setBarWidth(look.barWidth);
    if (look.highlighted)
        highlightPercent();
}

void Form1::setBarWidth(float width) {
    held_.barWidth = static_cast<int>(std::lround(width));
    show_.ask();
}

// For good: a run calls this for every entry past the middle.
void Form1::highlightPercent() {
    if (std::exchange(highlighted_, true))
        return;
    QPalette palette = perc_->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Light));
    perc_->setPalette(palette);
}

// A run of more than a minute that ends while the operator is in another window is told to
// the desktop once: how it ended, as the main button or the failure's first line says.
void Form1::showRunEnded(std::chrono::steady_clock::duration took) {
    launcher_.clear();
    if (took <= kTellAfter || isActiveWindow())
        return;
    const QString ended = failure_ ? failure_->section(u'\n', 0, 0) : command3_->text();
    shared::NotifyDesktop(QString::fromLatin1(kDesktopId), QString::fromLatin1(kProgramName),
                          ended);
}

std::unique_ptr<RunHold> Form1::keepAwake() {
    return std::make_unique<Awake>();
}

// Told from inside the run: the box opens from the event loop, once the run has unwound.
void Form1::failWith(const Failure& failure) {
    if (failure_)
        return;
    failure_ = FailureText(failure);
    QMetaObject::invokeMethod(this, &Form1::showFailure, Qt::QueuedConnection);
}

void Form1::showFailure() {
    if (!programEnding()) { // a close that came first shows nothing more
        show_.callNow();    // under the box, the window shows the entry that failed
        failAndEnd(*failure_);
    }
    failureShown_ = true;
}

} // namespace ombrix
