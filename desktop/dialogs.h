// The one seam between the programs and their modal boxes.
//
// Every message box, failure box and input box goes through Dialogs::instance(). Tests
// install a subclass that answers the boxes and records what was shown.
#pragma once

#include <QString>

class QWidget;

namespace shared {

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    static Dialogs& instance();
    // Makes replacement the instance (nullptr restores the real boxes); not owned.
    static void install(Dialogs* replacement);

    // Modal, OK only: text as the message, title as the window title.
    void message(QWidget* parent, const QString& title, const QString& text);
    // Modal input box; Cancel gives the empty text.
    QString input(QWidget* parent, const QString& prompt, const QString& title,
                  const QString& proposed);
    // Modal, OK only, with the failure's icon: a failure nothing recovers from (the program's
    // end is the caller's).
    void failure(QWidget* parent, const QString& title, const QString& text);

  protected:
    virtual void showMessage(QWidget* parent, const QString& title, const QString& text,
                             bool failure);
    virtual QString askText(QWidget* parent, const QString& prompt, const QString& title,
                            const QString& proposed);
};

} // namespace shared
