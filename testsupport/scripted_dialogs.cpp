/*
 * Stands in for the program's boxes and its end: each message and input prompt is recorded, then
 * hold() keeps the box "open" by turning the event loop while the test's predicate holds. Input
 * boxes return queued answers in order, and failureMismatch checks the recorded boxes and end
 * statuses against one expected failure box.
 */
#include "testsupport/scripted_dialogs.h"

#include "shared/program_end.h"

#include <QCoreApplication>
#include <QTimer>

using namespace shared;

ScriptedDialogs::ScriptedDialogs() {
    Dialogs::install(this);
    // Ends are recorded, not performed, so the event loop keeps running after the program would
    // have quit.
    ProgramEnd::InstallLeave([this](int status) { endStatuses.append(status); });
}

ScriptedDialogs::~ScriptedDialogs() {
    // Undone in the reverse order of the constructor.
    ProgramEnd::InstallLeave({});
    Dialogs::install(nullptr);
}

QStringList ScriptedDialogs::texts() const {
    QStringList all;
    for (const ShownMessage& m : messages)
        all.append(m.text);
    return all;
}

QString ScriptedDialogs::failureMismatch(const QString& title, const QStringList& parts) const {
    if (messages.size() != 1)
        return QStringLiteral("boxes shown: [%1]").arg(texts().join(QStringLiteral(" | ")));
    const ShownMessage& shown = messages.first();
    if (!shown.failure || shown.title != title)
        return QStringLiteral("not a failure box titled %1: %2").arg(title, shown.text);
    for (const QString& part : parts)
        if (!shown.text.contains(part))
            return QStringLiteral("\"%1\" lacks \"%2\"").arg(shown.text, part);
    // A second end, or one with status 0, is a mismatch.
    if (endStatuses != QList<int>{1})
        return QStringLiteral("the program did not end with status 1");
    return QString();
}

void ScriptedDialogs::hold() const {
    if (!holdOpen_)
        return;
    bool gaveUp = false;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &bound, [&gaveUp] { gaveUp = true; });
    // The timer fires only while processEvents turns, ending the wait after 30 seconds even if the
    // predicate stays true.
    bound.start(30'000);
    while (!gaveUp && holdOpen_())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void ScriptedDialogs::showMessage(QWidget*, const QString& title, const QString& text,
                                  bool failure) {
    messages.append({title, text, failure});
    hold();
}

QString ScriptedDialogs::askText(QWidget*, const QString& prompt, const QString& title,
                                 const QString&) {
    prompts.append(title + QStringLiteral(": ") + prompt);
    hold();
    // With no answer queued, the empty text acts as Cancel.
    return answers_.isEmpty() ? QString() : answers_.takeFirst();
}
