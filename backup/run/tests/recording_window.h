// A RunWindow without a screen: keeps what the run writes, the way the backup window does.
#pragma once

#include "backup/run/run_window.h"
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
    QString folder;
    QStringList failures;
    QStringList notes; // Attuale as each wait to try again began
    std::function<void()> onNote;
    int entriesShown = 0;
    std::function<void(const QString& entry)> onEntry; // called as each entry is shown

    QString runState() const override { return state; }
    void setRunState(const QString& s) override { state = s; }
    void setButtonCaption(const QString& c) override { caption = c; }
    void setCurrentEntry(const QString& text) override {
        current = text;
        ++entriesShown;
    }
    void noteRetry(const QString& now, const shared::RequestFailure& failure,
                   std::chrono::milliseconds wait) override {
        const QString note = shared::RetryNote(failure, wait);
        current = now.isEmpty() ? note : now + QStringLiteral(" — ") + note;
        notes.append(current);
        if (onNote)
            onNote();
    }
    void prependEntry(const QString& entry) override {
        list = entry + QStringLiteral("\r\n") + list;
        if (onEntry)
            onEntry(entry);
    }
    void appendLine(const QString& line) override { list += QStringLiteral("\r\n") + line; }
    void replaceList(const QString& text) override { list = text; }
    void noteListChanged() override { appendLine(shared::ListChangedNote()); }
    void noteClearingRefused(const QUrl& url, int status) override {
        appendLine(shared::ClearingRefusedNote(url, status));
    }
    void setPercentCaption(const QString& c) override { percents.append(c); }
    void highlightPercent() override {
        if (!highlightedAtEntry)
            highlightedAtEntry = entriesShown;
    }
    double frameWidth() const override { return frame; }
    void setBarWidth(float width) override { bar = width; }
    QString destinationFolder() const override { return folder; }
    // A data file's failure as its file; any other as the operator reads it.
    void failWith(const shared::Failure& failure) override {
        if (const auto* file = std::get_if<shared::FileFailure>(&failure))
            failures.append(QString::fromStdString(file->file.string()));
        else
            failures.append(shared::FailureText(failure));
    }
};
