/*
 * Gives every modal box one overridable path. The public message, failure and input calls forward
 * to the virtual showMessage and askText, so an installed subclass sees each box. instance() picks
 * the installed object or the built-in one.
 */
#include "desktop/dialogs.h"

#include <QInputDialog>
#include <QMessageBox>

namespace shared {

namespace {
Dialogs* installed = nullptr;
}

Dialogs& Dialogs::instance() {
    static Dialogs real;
    // The function-local static is built on first call and serves whenever nothing is installed;
    // install(nullptr) falls back to it.
    return installed ? *installed : real;
}

void Dialogs::install(Dialogs* replacement) {
    installed = replacement;
}

void Dialogs::message(QWidget* parent, const QString& title, const QString& text) {
    showMessage(parent, title, text, false);
}

QString Dialogs::input(QWidget* parent, const QString& prompt, const QString& title,
                       const QString& proposed) {
    return askText(parent, prompt, title, proposed);
}

void Dialogs::failure(QWidget* parent, const QString& title, const QString& text) {
    showMessage(parent, title, text, true);
}

void Dialogs::showMessage(QWidget* parent, const QString& title, const QString& text,
                          bool failure) {
    QMessageBox box(failure ? QMessageBox::Critical : QMessageBox::NoIcon, title, text,
                    QMessageBox::Ok, parent);
    box.exec();
}

QString Dialogs::askText(QWidget* parent, const QString& prompt, const QString& title,
                         const QString& proposed) {
    bool accepted = false;
    const QString answer =
        QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, proposed, &accepted);
    // A Cancel and an accepted empty answer both give an empty string, so callers cannot tell them
    // apart.
    return accepted ? answer : QString();
}

} // namespace shared
