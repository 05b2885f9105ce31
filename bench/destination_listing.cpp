/*
 * Times listing a destination of many empty files and five subfolders. The READDIR_FLOOR child
 * reports its own seconds and processor time, while Subfolders, a FolderList pointed at the
 * folder, and QDir's filtered listing are timed in this thread. Three rounds take turns, each
 * keeping its smallest times, and the rows set each against the floor.
 */
#include "bench/destination_listing.h"

#include "backup/windows/folder_list.h"
#include "backup/windows/folder_paths.h"

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

using namespace ombrix;

namespace {

// Both fields start at 1e9 so the first keepBest takes the other's values.
struct Cost {
    double seconds = 1e9;
    double cpu = 1e9;
    // Seconds and processor time are kept apart, so the two bests may come from different rounds.
    void keepBest(const Cost& other) {
        seconds = std::min(seconds, other.seconds);
        cpu = std::min(cpu, other.cpu);
    }
};

double Clock(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

Cost Measure(const std::function<void()>& work) {
    // The thread clock counts only this thread's processor time, not other threads' or the
    // child's.
    const double start = Clock(CLOCK_MONOTONIC), startCpu = Clock(CLOCK_THREAD_CPUTIME_ID);
    work();
    return {Clock(CLOCK_MONOTONIC) - start, Clock(CLOCK_THREAD_CPUTIME_ID) - startCpu};
}

Cost ReaddirFloor(const QString& folder) {
    QProcess floor;
    // The child is timed by itself; its output is read as "seconds processor" split on one space.
    floor.start(QStringLiteral(READDIR_FLOOR), {folder});
    floor.waitForFinished(-1);
    const QStringList figures = QString::fromLatin1(floor.readAllStandardOutput()).split(u' ');
    // A missing or unreadable figure becomes 0.
    return {figures.value(0).toDouble(), figures.value(1).toDouble()};
}

// Names run IMG_0000000.jpg, IMG_0000001.jpg and so on; O_EXCL fails on a name that exists, and
// the loop stops at the first failure.
bool MakeFiles(const QString& folder, int files) {
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (descriptor < 0)
        return false;
    char name[32];
    bool made = true;
    for (int i = 0; i < files && made; ++i) {
        std::snprintf(name, sizeof name, "IMG_%07d.jpg", i);
        const int file = ::openat(descriptor, name, O_WRONLY | O_CREAT | O_EXCL, 0644);
        made = file >= 0;
        ::close(file);
    }
    ::close(descriptor);
    return made;
}

void Row(const QString& label, const char* what, const Cost& cost, const Cost& floor) {
    // Ratios divide by the floor: 0.300 s against a 0.100 s floor prints 3.00 x.
    std::printf("| %s | %s | %.3f s | %.3f s of processor time | %.2f x the floor (%.2f x its "
                "processor time) |\n",
                qPrintable(label), what, cost.seconds, cost.cpu, cost.seconds / floor.seconds,
                cost.cpu / floor.cpu);
}

} // namespace

void DestinationListing(int files) {
    QTemporaryDir destination;
    if (!MakeFiles(destination.path(), files))
        return (void)std::printf("| destination listing | could not make %d files |\n", files);
    // Made after the files, so listing must pass over every file to find these five.
    for (const char* name : {"2024", "2025", "2026", "altri", "vecchi"})
        QDir(destination.path()).mkdir(QString::fromLatin1(name));
    Cost floor, subfolders, dir1, qdir;
    int listed = 0;
    for (int round = 0; round < 3; ++round) {
        floor.keepBest(ReaddirFloor(destination.path()));
        // listed keeps the last round's count, used in the label.
        subfolders.keepBest(Measure([&] { listed = int(Subfolders(destination.path()).size()); }));
        dir1.keepBest(Measure([&] {
            FolderList list;
            list.setCurrentFolder(destination.path());
        }));
        qdir.keepBest(Measure([&] {
            QDir(destination.path())
                .entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                           QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
        }));
    }
    // The English locale groups digits: 100000 files reads "100,000".
    const QString label = QStringLiteral("a destination of %1 files and %2 folders")
                              .arg(QLocale(QLocale::English).toString(files))
                              .arg(listed);
    std::printf("| %s | readdir in C (the floor) | %.3f s | %.3f s of processor time | |\n",
                qPrintable(label), floor.seconds, floor.cpu);
    Row(label, "Form2's listing of its subfolders", subfolders, floor);
    Row(label, "Dir1 loaded over it, as Form2 opens", dir1, floor);
    Row(label, "Qt's QDir listing with a folder filter (the listing before)", qdir, floor);
}
