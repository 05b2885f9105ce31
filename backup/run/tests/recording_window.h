// A RunWindow without a screen: keeps what the run tells, in the backup window's words.
#pragma once

#include "backup/run/run_window.h"
#include "backup/windows/progress_look.h"
#include "backup/windows/run_words.h"
#include "desktop/failure_text.h"

#include <QStringList>

#include <functional>

class RecordingWindow : public ombrix::RunWindow {
  public:
    QString state = QStringLiteral("0");
    QString caption = QStringLiteral("Salva");
    QString current;
    QString list; // the whole text of the list, lines joined by CR LF
    QStringList percents;
    int highlightedAtEntry = 0; // 1-based; 0 while never highlighted
    double frame = 240;
    float bar = 240;
    QString folder; // the destination the run is given, as Form2's current folder is
    QStringList failures;
    QStringList notes; // Attuale as each wait to try again began
    std::function<void()> onNote;
    int entriesShown = 0;
    std::function<void(const QString& entry)> onEntry; // called as each entry is shown
    // With keepSteps, each entry step as it is shown: "Attuale …", "Elencofile …", "perc …",
    // "barra …", "colore".
    bool keepSteps = false;
    QStringList steps;

    ombrix::RunState runState() const override { return ombrix::StateOfStato(state); }
    void showRunning() override {
        look.reset();
        state = ombrix::StatoText(ombrix::RunState::Started);
        caption = ombrix::CaptionOf(ombrix::MainButton::Stop);
    }
    void showStopAsked() override {
        state = ombrix::StatoText(ombrix::RunState::Idle);
        caption = ombrix::CaptionOf(ombrix::MainButton::Save);
    }
    void showResumable() override { caption = ombrix::CaptionOf(ombrix::MainButton::Resume); }
    void showStoppedShort() override {
        state = ombrix::StatoText(ombrix::RunState::Idle);
        showResumable();
    }
    void showFinished() override { caption = ombrix::CaptionOf(ombrix::MainButton::Finished); }
    void showUnusableList() override { list = ombrix::UnusableListText(); }
    void showSavingEntry(const QString& shown) override {
        setCurrentEntry(ombrix::SavingText(shown));
        step(QStringLiteral("Attuale ") + current);
    }
    void clearCurrentEntry() override { setCurrentEntry(QString()); }
    void noteRetry(const QString& shown, const shared::RequestFailure& failure,
                   std::chrono::milliseconds wait) override {
        current = ombrix::WaitingText(shown, failure, wait);
        notes.append(current);
        if (onNote)
            onNote();
    }
    void prependEntry(const QString& entry) override {
        list = entry + QStringLiteral("\r\n") + list;
        step(QStringLiteral("Elencofile ") + entry);
        if (onEntry)
            onEntry(entry);
    }
    void appendLine(const QString& line) override { list += QStringLiteral("\r\n") + line; }
    void noteListChanged() override { appendLine(shared::ListChangedNote()); }
    void noteListUnreadable(const shared::RequestFailure& failure) override {
        appendLine(shared::ListUnreadableNote(failure));
    }
    void noteClearingRefused(const QUrl& url, int status) override {
        appendLine(shared::ClearingRefusedNote(url, status));
    }
    void note(const shared::RunNote& note) override { appendLine(shared::RunNoteText(note)); }
    // As the backup window shows it: perc, barra, then perc's colour.
    void showProgress(const ombrix::Progress& progress) override {
        const ombrix::ProgressLook::Look shown = look.of(progress, frame);
        percents.append(shown.caption);
        step(QStringLiteral("perc ") + shown.caption);
        bar = shown.barWidth;
        step(QStringLiteral("barra %1").arg(shown.barWidth));
        if (!shown.highlighted)
            return;
        if (!highlightedAtEntry)
            highlightedAtEntry = entriesShown;
        step(QStringLiteral("colore"));
    }
    // A data file's failure as its file; any other as the operator reads it.
    void failWith(const shared::Failure& failure) override {
        if (const auto* file = std::get_if<shared::FileFailure>(&failure))
            failures.append(QString::fromStdString(file->file.string()));
        else
            failures.append(shared::FailureText(failure));
    }

  private:
    ombrix::ProgressLook look;
    void step(const QString& text) {
        if (keepSteps)
            steps.append(text);
    }
    void setCurrentEntry(const QString& text) {
        current = text;
        ++entriesShown;
    }
};
