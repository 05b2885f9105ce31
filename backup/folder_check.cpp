/*
 * Runs CheckSavedFiles over the folder and prints one line for each file not found intact. On a
 * terminal a progress line is throttled and redrawn in place. The run ends with the count, or with
 * the reason the check could not run.
 */
#include "backup/folder_check.h"

#include "backup/run/saved_check.h"
#include "desktop/failure_text.h"

#include <QElapsedTimer>

#include <cstdio>
#include <unistd.h>

namespace ombrix {

namespace {

constexpr qint64 kProgressEveryMs = 100;

void Print(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
}

} // namespace

int CheckFolder(const QString& folder) {
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    std::size_t wrong = 0, checked = 0;
    bool progressShown = false;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    // Called once per file with its position; checked keeps the last done so that the count line
    // can report it.
    const auto told = [&](const shared::CheckedFile& file, std::size_t done, std::size_t total) {
        checked = done;
        const bool right = file.found == shared::CheckedFile::Found::Intact;
        wrong += right ? 0 : 1;
        if (progressShown && (!right || done == total))
            Print(QStringLiteral("\r\033[K")); // the progress line gives way
        // The progress line stays only while files are intact and more remain; a wrong file or the
        // last one erases it first.
        progressShown = progressShown && right && done != total;
        if (!right)
            Print(shared::CheckedFileText(file) + u'\n');
        // Drawn at most every 100 ms and never for the last file; the flush shows it although it
        // has no newline.
        if (terminal && done != total && sinceProgress.elapsed() >= kProgressEveryMs) {
            Print(QStringLiteral("\rControllo del file %1 di %2…").arg(done).arg(total));
            std::fflush(stdout);
            progressShown = true;
            sinceProgress.restart();
        }
    };
    if (const std::error_code error = CheckSavedFiles(folder, told)) {
        Print(shared::CannotCheckText(folder, error) + u'\n');
        return 1;
    }
    Print(shared::CheckCountText(checked, wrong) + u'\n');
    return wrong == 0 ? 0 : 1;
}

} // namespace ombrix
