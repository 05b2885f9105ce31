// A window of one of the two programs: its boxes carry the program's title, and closing it
// ends the program at once, whatever is in hand (a request waiting is abandoned first).
#pragma once

#include <QString>
#include <QWidget>

namespace shared {

class ProgramEnd;

class ProgramWindow : public QWidget {
  public:
    explicit ProgramWindow(QString programTitle, QWidget* parent = nullptr);
    // The end of the program this window belongs to; it outlives the window. A window without
    // one (shown on its own) ends by leaving the event loop: nothing else is in hand.
    void setProgramEnd(ProgramEnd* end) { end_ = end; }

  protected:
    // A modal message box, OK only, titled with the program's name.
    void tell(const QString& text);
    // A failure nothing recovers from: the box, then the program ends with status 1.
    void failAndEnd(const QString& text);
    // The program ends with status.
    void endProgram(int status);
    // True once the program this window belongs to is ending.
    bool programEnding() const;
    // Hides this window, then hands over to whoever the signal's receivers show next.
    template <typename Window> void handOver(void (Window::*signal)()) {
        hide();
        emit(static_cast<Window*>(this)->*signal)();
    }
    void closeEvent(QCloseEvent* event) override;

  private:
    QString programTitle_;
    ProgramEnd* end_ = nullptr;
};

} // namespace shared
