#include "desktop/program_window.h"

#include "desktop/dialogs.h"
#include "shared/program_end.h"

#include <QCloseEvent>

namespace shared {

ProgramWindow::ProgramWindow(QString programTitle, QWidget* parent)
    : QWidget(parent), programTitle_(std::move(programTitle)) {}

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
    event->accept();
    endProgram(0);
}

} // namespace shared
