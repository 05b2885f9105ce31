// A probe preloaded into an installed program (LD_PRELOAD) to drive its real windows from a
// shell script, where no test fixture can reach: the operator's package is checked this way.
//
// OMBRIX_PROBE holds one step a line, each waiting until the window it names is shown:
//
//   WINDOW type CONTROL TEXT    sets a text box's text
//   WINDOW click CONTROL        clicks a button
//   WINDOW shows CONTROL TEXT   waits until a label, button or text box shows TEXT
//   WINDOW identity             prints how the desktop knows the window: "probe: identity
//                               DESKTOP-FILE-NAME icon" (or "no-icon" when none is drawn)
//   WINDOW quit                 ends the program with status 0
//
// Every window shown is printed ("probe: shown Form3"). A dialog (a message box: a failure)
// is printed with its text and ends the program with status 3; a step that names a control
// the window lacks ends it with status 4.
#include "testsupport/shown_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

struct Step {
    QString window, action, control, text;
};

QList<Step> ParseSteps(const QString& script) {
    QList<Step> steps;
    for (const QString& line : script.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        Step step;
        const QStringList words = line.trimmed().split(QLatin1Char(' '));
        step.window = words.value(0);
        step.action = words.value(1);
        step.control = words.value(2);
        step.text = words.mid(3).join(QLatin1Char(' '));
        steps.append(step);
    }
    return steps;
}

void Say(const QString& what) {
    std::printf("probe: %s\n", what.toUtf8().constData());
    std::fflush(stdout);
}

[[noreturn]] void End(int status, const QString& why) {
    Say(why);
    std::_Exit(status);
}

QWidget* ShownWindow(const QString& name) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == name && window->isVisible())
            return window;
    return nullptr;
}

class Probe : public QObject {
  public:
    explicit Probe(QList<Step> steps) : QObject(qApp), steps_(std::move(steps)) {
        qApp->installEventFilter(this);
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &Probe::advance);
        timer->start(20);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::Show || !widget || !widget->isWindow())
            return false;
        if (auto* box = qobject_cast<QMessageBox*>(widget))
            End(3, QStringLiteral("box ") + box->text());
        if (qobject_cast<QDialog*>(widget))
            End(3, QStringLiteral("dialog ") + widget->windowTitle());
        std::printf("probe: shown %s\n", widget->objectName().toUtf8().constData());
        std::fflush(stdout);
        return false;
    }

  private:
    // Runs every step that can run now; a click may open a modal box, caught above.
    void advance() {
        while (next_ < steps_.size()) {
            const Step& step = steps_[next_];
            QWidget* window = ShownWindow(step.window);
            if (!window)
                return;
            if (step.action == QLatin1String("quit"))
                End(0, QStringLiteral("done"));
            if (step.action == QLatin1String("identity")) {
                ++next_;
                Say(QStringLiteral("identity %1 %2")
                        .arg(QGuiApplication::desktopFileName(),
                             window->windowIcon().pixmap(32).isNull() ? "no-icon" : "icon"));
                continue;
            }
            QObject* control = window->findChild<QObject*>(step.control);
            if (!control)
                End(4, QStringLiteral("no control %1 in %2").arg(step.control, step.window));
            if (step.action == QLatin1String("shows") && ShownText(control) != step.text)
                return;
            ++next_;
            if (step.action == QLatin1String("type"))
                if (auto* box = qobject_cast<QLineEdit*>(control))
                    box->setText(step.text);
            if (step.action == QLatin1String("click"))
                if (auto* button = qobject_cast<QAbstractButton*>(control))
                    button->click();
        }
    }

    QList<Step> steps_;
    qsizetype next_ = 0;
};

void StartProbe() {
    const QString script = qEnvironmentVariable("OMBRIX_PROBE");
    if (!script.isEmpty())
        new Probe(ParseSteps(script));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)
