/*
 * Gives each program window message boxes titled with its program's name, and a close that ends
 * the program. tell and failAndEnd go through Dialogs; closing, failAndEnd and endProgram all end
 * through end_ when one is set, else through ProgramEnd::Leave.
 */
#include "desktop/program_window.h"

#include "desktop/dialogs.h"
#include "shared/program_end.h"

#include <QAccessibleWidget>
#include <QCloseEvent>

namespace shared {

namespace {

// A program's window reaches assistive technology as a frame named by its title, not as a
// nameless part of a window.
QAccessibleInterface* WindowAsFrame(const QString& /*className*/, QObject* object) {
    // Only a ProgramWindow that is itself a top-level window is described as a frame; anything
    // else gets nullptr, leaving it to Qt's usual description.
    auto* window = dynamic_cast<ProgramWindow*>(object);
    return window && window->isWindow() ? new QAccessibleWidget(window, QAccessible::Window)
                                        : nullptr;
}

} // namespace

ProgramWindow::ProgramWindow(QString programTitle, QWidget* parent)
    : QWidget(parent), programTitle_(std::move(programTitle)) {
    // The factory is installed once per process, when the first window is built; the static's
    // initialiser runs only that first time.
    static const bool installed = [] {
        QAccessible::installFactory(&WindowAsFrame);
        return true;
    }();
    Q_UNUSED(installed);
}

void ProgramWindow::tell(const QString& text) {
    Dialogs::instance().message(this, programTitle_, text);
}

void ProgramWindow::failAndEnd(const QString& text) {
    Dialogs::instance().failure(this, programTitle_, text);
    endProgram(1);
}

void ProgramWindow::endProgram(int status) {
    if (end_)
        end_->end(status);
    else
        ProgramEnd::Leave(status);
}

bool ProgramWindow::programEnding() const {
    return end_ && end_->ending();
}

void ProgramWindow::closeEvent(QCloseEvent* event) {
    // The window is accepted as closing, and the end that follows is what quits, since quitting on
    // the last closed window is turned off.
    event->accept();
    endProgram(0);
}

} // namespace shared
