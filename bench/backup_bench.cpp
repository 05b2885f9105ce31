// Benchmarks of the backup run against a real static web server (nginx, nginx_server.h),
// each compared with a baseline measured in the same run. Prints a Markdown table; nothing
// here passes or fails.
//
//   backup_bench                 all measurements
//   backup_bench --small-files   only the small files, beside curl, wget2, wget and rclone
//   backup_bench --https         only the 2,000 small files over https, beside curl
//   backup_bench --large-files   only the 4 files of 64 MiB, beside curl and the disk
//   backup_bench --unsteady      only the 10,000 small files through a proxy that resets
//   backup_bench --entries       only the runs over saved entries (100,000 and 1,000,000),
//                                and over 10,000 files that another program put there
//   backup_bench --destination   only Form2's list over a destination of 1,000,000 files
//   backup_bench --latency       only the runs over a line of a 20 ms round trip (latency.h),
//                                beside every peer: 200 and 2,000 files of 16 KiB; then
//                                2,000 × 16 KiB and 4 × 16 MiB at 100 Mbit/s
//   backup_bench --latency N...  only N files of 16 KiB over the line without a rate
//   backup_bench --line-rate     only the line at 100 Mbit/s
//   backup_bench --largest-list  only a run over the largest list the run takes, every entry
//                                saved already: the peak memory, the list asked for again
//   backup_bench --memory        (internal) saves one 1 GiB file, prints the peak resident KiB
//   backup_bench --list-memory   (internal) the run over the largest list: peak KiB, seconds
//   backup_bench --present N     (internal) a run over N saved entries: seconds, peak KiB
//   backup_bench --stop-present N  (internal) the stop click during such a run
//   backup_bench --writer DIR    (internal) writes 20 MB/s into DIR until killed
//   backup_bench --turns N KIB   (internal) N files beside curl, five rounds, every figure;
//                                with BENCH_OTHER_WRITER set, another program writes meanwhile;
//                                with BENCH_HTTPS set, over https; with BENCH_WGET2 set,
//                                beside wget2 (one thread) instead of curl
#include "backup/core/http_client.h"
#include "backup/core/quor_urls.h"
#include "backup/run/backup_run.h"
#include "backup/run/body_digest.h"
#include "backup/run/clearing_register.h"
#include "backup/run/saved_records.h"
#include "backup/windows/form1.h"
#include "bench/destination_listing.h"
#include "bench/latency.h"
#include "bench/peers.h"
#include "desktop/dialogs.h"
#include "testsupport/await.h"
#include "testsupport/control.h"
#include "testsupport/fault_proxy.h"
#include "testsupport/nginx_server.h"
#include "testsupport/quor_folder.h"
#include "testsupport/recorded_files.h"
#include "testsupport/test_program_folder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace ombrix;
using namespace shared;

namespace {

// (internal) Another program writing steadily into folder: 20 MB a second, never synced, as
// a recording or a download beside the backup does; until it is killed.
int WriteSteadily(const QString& folder) {
    const QByteArray chunk(1024 * 1024, 'w');
    QFile file(folder + QStringLiteral("/other-writer.bin"));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    for (int i = 0;; ++i) {
        if (i % 256 == 0)
            file.seek(0); // 256 MiB, written over and over
        file.write(chunk);
        file.flush();
        QThread::usleep(50'000); // 20 chunks a second
    }
}

// The other writer, in a process of its own, while this object lives.
struct OtherWriter {
    QTemporaryDir folder;
    QProcess process;
    OtherWriter() {
        process.start(QCoreApplication::applicationFilePath(), {"--writer", folder.path()});
        process.waitForStarted();
    }
    ~OtherWriter() {
        process.kill();
        process.waitForFinished();
    }
};

// The best of three rounds, the peers and the run taking turns, each saving into a new
// folder. Every timed part starts with nothing waiting to be written back to the disk, so that
// none pays for another's files; with another writer, that writer goes on throughout.
enum class Setting { Plain, OtherWriter, Https };

void Throughput(const char* label, int count, qsizetype size, const std::vector<Peer>& peers,
                Setting setting = Setting::Plain) {
    const NoiseFiles files(count, size);
    const QStringList& names = files.names;
    const QString root = files.served.root.path();
    std::optional<NginxServer> server;
    if (setting == Setting::Https)
        server.emplace(root, NginxServer::Tls{BENCH_CERTIFICATE, BENCH_CERTIFICATE_KEY});
    else
        server.emplace(root);
    std::optional<OtherWriter> writer;
    if (setting == Setting::OtherWriter)
        writer.emplace();
    const auto [best, ours] = BestOfThree(peers, server->url(), names, size);
    const double mib = double(count) * size / (1024.0 * 1024.0);
    for (std::size_t i = 0; i < peers.size(); ++i)
        std::printf("| %s | %s | %.2f s | %.0f files/s | %.2f of Ombrix's time |\n", label,
                    PeerName(peers[i]), best[i], count / best[i], best[i] / ours);
    std::printf("| %s | Ombrix run | %.2f s | %.0f files/s | %.1f MiB/s |\n", label, ours,
                count / ours, mib / ours);
}

// (internal) count files of kib KiB, curl and the run taking turns for five rounds: every
// figure, and the run's processor time, to see one change's effect without the table.
int Turns(int count, qsizetype kib) {
    const NoiseFiles files(count, kib * 1024);
    std::optional<NginxServer> https;
    if (qEnvironmentVariableIsSet("BENCH_HTTPS"))
        https.emplace(files.served.root.path(),
                      NginxServer::Tls{BENCH_CERTIFICATE, BENCH_CERTIFICATE_KEY});
    NginxServer plain(files.served.root.path());
    NginxServer& server = https ? *https : plain;
    std::optional<OtherWriter> writer;
    if (qEnvironmentVariableIsSet("BENCH_OTHER_WRITER"))
        writer.emplace();
    for (int round = 0; round < 5; ++round) {
        QTemporaryDir scratch, saved;
        ::sync();
        rusage curlBefore{}, curlAfter{}, before{}, after{};
        ::getrusage(RUSAGE_CHILDREN, &curlBefore);
        const double curl =
            PeerSeconds(qEnvironmentVariableIsSet("BENCH_WGET2") ? Peer::Wget2 : Peer::Curl,
                        server.url(), files.names, scratch.path());
        ::getrusage(RUSAGE_CHILDREN, &curlAfter);
        ::sync();
        Backup backup(server.url(), saved.path());
        ::getrusage(RUSAGE_SELF, &before);
        const double ours = backup.seconds();
        ::getrusage(RUSAGE_SELF, &after);
        const auto cpu = [](const timeval& a, const timeval& b) {
            return (b.tv_sec - a.tv_sec) + (b.tv_usec - a.tv_usec) / 1e6;
        };
        const char* peer = qEnvironmentVariableIsSet("BENCH_WGET2") ? "wget2" : "curl";
        std::printf("%s %.3f s (user %.3f s, system %.3f s)  Ombrix %.3f s (user %.3f s, "
                    "system %.3f s): %.2f of %s\n",
                    peer, curl, cpu(curlBefore.ru_utime, curlAfter.ru_utime),
                    cpu(curlBefore.ru_stime, curlAfter.ru_stime), ours,
                    cpu(before.ru_utime, after.ru_utime), cpu(before.ru_stime, after.ru_stime),
                    curl / ours, peer);
        std::fflush(stdout);
    }
    return 0;
}

// The fault-injecting proxy on a thread of its own, so that it takes no time from the run's.
class ProxyThread : public QThread {
  public:
    ProxyThread(quint16 upstream, int cutEvery) : upstream_(upstream), cutEvery_(cutEvery) {
        start();
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !url_.isEmpty(); });
    }
    ~ProxyThread() override { requests(); }
    QString url() const { return url_; }
    // Ends the proxy; how many requests it passed.
    int requests() {
        quit();
        wait();
        return requests_;
    }

  protected:
    void run() override {
        FaultProxy proxy(upstream_);
        if (cutEvery_ > 0)
            proxy.cutEvery(cutEvery_, 8 * 1024); // half a 16 KiB body, and its head
        {
            std::lock_guard lock(mutex_);
            url_ = proxy.baseUrl();
        }
        ready_.notify_one();
        exec();
        requests_ = proxy.requests();
    }

  private:
    quint16 upstream_;
    int cutEvery_;
    std::mutex mutex_;
    std::condition_variable ready_;
    QString url_;
    int requests_ = 0;
};

// The same files through the proxy, clean and with one connection in a hundred reset in the
// middle of a body, taking turns (each going first in turn), best of three; every file of every
// reset round is checked.
void Unsteady(int count, qsizetype size) {
    const NoiseFiles files(count, size);
    const QStringList& names = files.names;
    NginxServer server(files.served.root.path());
    double clean = 0, unsteady = 0;
    int requests = 0;
    bool whole = true;
    for (int round = 0; round < 3; ++round) {
        double seconds[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            const int cutting = (turn + round) % 2; // each goes first in turn
            QTemporaryDir saved;
            ProxyThread proxy(server.port(), cutting ? 100 : 0);
            ::sync();
            Backup backup(proxy.url(), saved.path());
            seconds[cutting] = backup.seconds();
            if (!cutting)
                continue;
            requests = proxy.requests();
            whole = whole && Control<QPushButton>(&backup.form1, "Command3")->text() ==
                                 u"Salvataggio Terminato";
            for (int i = 0; i < count && whole; ++i) {
                QFile file(saved.filePath(names[i]));
                whole = file.open(QIODevice::ReadOnly) && file.readAll() == Noise(size, i);
            }
        }
        clean = round == 0 ? seconds[0] : std::min(clean, seconds[0]);
        unsteady = round == 0 ? seconds[1] : std::min(unsteady, seconds[1]);
    }
    std::printf("| %d files of %lld KiB through a proxy | clean | %.2f s | %.0f files/s | |\n",
                count, static_cast<long long>(size / 1024), clean, count / clean);
    std::printf("| %d files of %lld KiB through a proxy | one in 100 reset (%d requests), %s "
                "| %.2f s | %.0f files/s | %.3f of clean |\n",
                count, static_cast<long long>(size / 1024), requests,
                whole ? "every file whole" : "FILES MISSING OR WRONG", unsteady, count / unsteady,
                unsteady / clean);
}

// The peak resident size of this process image (VmHWM: unlike getrusage, not carried
// over from the parent across exec).
long PeakResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// The operator's click on button, queued as the window system queues one (from any thread).
void QueueClick(QPushButton* button) {
    const QPointF centre = QRectF(button->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(
            button,
            new QMouseEvent(type, centre, button->mapToGlobal(centre), Qt::LeftButton,
                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                            Qt::NoModifier));
}

// Forgets the peak resident size so far: what comes after is measured alone.
void ResetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// count entries, every one saved already, in a served list and a destination folder of
// their own; made without holding the names, so that the run's memory is the run's.
struct PresentEntries {
    QuorFolder served;
    QTemporaryDir saved;
    int count;

    explicit PresentEntries(int n) : count(n) {
        // The server keeps its copies (the clearing request finds nothing to answer it): every
        // run finds them as the record says, not cleared.
        QFile::remove(served.root.filePath(QStringLiteral("quor/backup/cancellacopie.php")));
        QFile list(served.file(QStringLiteral("quorbackup/quorbackuplog.sav")));
        list.open(QIODevice::WriteOnly);
        for (int i = 0; i < count; ++i) {
            const QByteArray name = nameOf(i);
            list.write(name + "######");
            ::close(::open(pathOf(name).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        }
    }
    static QByteArray nameOf(int i) {
        return "IMG_" + QByteArray::number(i).rightJustified(7, '0') + ".jpg";
    }
    QByteArray pathOf(const QByteArray& name) const {
        return QFile::encodeName(saved.path()) + '/' + name;
    }
    // Each of them known to the folder's record as a run saves them from serverAddress, and
    // not cleared since: a run trusts them and asks for none.
    void record(const QString& serverAddress) const {
        const ombrix::QuorUrls urls(serverAddress);
        const QString server = urls.fileList().toString();
        ombrix::SavedRecords records(
            server, ombrix::ClearingRegister(BenchProgramFolder().path(), server).mark());
        ombrix::BodyDigest empty;
        std::vector<ombrix::SavedRow> rows;
        for (int i = 0; i < count; ++i) {
            const QByteArray name = nameOf(i);
            struct stat info {};
            ::stat(pathOf(name).constData(), &info);
            rows.push_back({.destination = saved.path(),
                            .entry = QString::fromLatin1(name),
                            .url = urls.file(name).toString(),
                            .localName = QString::fromLatin1(name),
                            .identity = ombrix::IdentityOf(info),
                            .digest = empty.value(),
                            .validators = {}});
            if (rows.size() == 10'000 || i + 1 == count)
                records.remember(saved.path(), std::exchange(rows, {}));
        }
    }
    // The floor of a run over them: one existence test per entry, its path made and
    // looked up, and nothing else.
    double floorSeconds() const {
        QElapsedTimer timer;
        timer.start();
        struct stat info {};
        int found = 0;
        for (int i = 0; i < count; ++i)
            found += ::stat(pathOf(nameOf(i)).constData(), &info) == 0;
        const double seconds = timer.nsecsElapsed() / 1e9;
        return found == count ? seconds : -1;
    }
};

// The floor in C: one fstatat of each name from the folder opened once (fstatat_floor.c).
double FstatatFloor(const QString& folder, int count) {
    QProcess floor;
    floor.start(QStringLiteral(FSTATAT_FLOOR), {folder, QString::number(count)});
    floor.waitForFinished(-1);
    return QString::fromLatin1(floor.readAllStandardOutput()).trimmed().toDouble();
}

// (internal) Runs over count present entries: prints the first run's seconds and peak KiB
// (the peak of this process from the start of the run: nothing before it is counted), the
// best of three runs' seconds, each run with a window of its own, and the best of the floors
// measured before each run.
int RunOverPresent(int count) {
    PresentEntries entries(count);
    NginxServer server(entries.served.root.path());
    entries.record(server.url());
    double first = 0, best = 0, floor = 0, cFloor = 0;
    long peak = 0;
    for (int round = 0; round < 3; ++round) {
        ::sync();
        const double floorRound = entries.floorSeconds();
        const double cFloorRound = FstatatFloor(entries.saved.path(), count);
        cFloor = round == 0 ? cFloorRound : std::min(cFloor, cFloorRound);
        ResetPeakResident();
        Backup backup(server.url(), entries.saved.path());
        const double seconds = backup.seconds();
        if (round == 0) {
            first = best = seconds;
            floor = floorRound;
            peak = PeakResidentKiB();
        }
        best = std::min(best, seconds);
        floor = std::min(floor, floorRound);
    }
    std::printf("%.3f %ld %.3f %.3f %.3f\n", first, peak, best, floor, cFloor);
    return 0;
}

// (internal) Stop clicks during runs over count present entries: each run is stopped by a
// click queued from another thread, as the window system queues one, whatever the run is
// doing, at a different moment of each run (0.3 s to 1.2 s in); the next run resumes from the
// top. Prints the median and the largest milliseconds from the click to "Salva".
int StopOverPresent(int count) {
    PresentEntries entries(count);
    NginxServer server(entries.served.root.path());
    entries.record(server.url());
    Backup backup(server.url(), entries.saved.path());
    QPushButton* button = Control<QPushButton>(&backup.form1, "Command3");
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> clickedAt{-1};
    std::vector<double> latencies;
    QObject::connect(button, &QPushButton::clicked, button, [&] {
        if (button->text() == u"Salva" && clickedAt >= 0) {
            latencies.push_back((clock.nsecsElapsed() - clickedAt) / 1e6);
            clickedAt = -1;
        }
    });
    for (int i = 0; i < 10; ++i) {
        std::thread clicker([&, i] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300 + 97 * i));
            clickedAt = clock.nsecsElapsed();
            QueueClick(button);
        });
        backup.runToEnd();
        clicker.join();
        QCoreApplication::processEvents(); // a click that came after the run's end
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("%zu %.3f %.3f\n", latencies.size(),
                latencies.empty() ? -1 : latencies[latencies.size() / 2],
                latencies.empty() ? -1 : latencies.back());
    return 0;
}

QStringList Child(const QStringList& arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(-1);
    return QString::fromUtf8(child.readAllStandardOutput()).split(u' ');
}

// Runs over saved files (the best of three): the cost per entry, the peak memory and how time
// grows with the list, each count in a process of its own; then the stop click during a
// million.
void EntryCost() {
    double bestOf100k = 0;
    for (const int count : {100000, 1000000}) {
        const QStringList figures = Child({"--present", QString::number(count)});
        const double first = figures.value(0).toDouble();
        const double peakMiB = figures.value(1).toDouble() / 1024;
        const double best = figures.value(2).toDouble();
        const double floor = figures.value(3).toDouble();
        const double cFloor = figures.value(4).toDouble();
        if (count == 100000)
            bestOf100k = best;
        std::printf(
            "| %s entries, all saved | Ombrix run | %.2f s | %.2f us/entry | %.1f MiB "
            "peak; best of three %.2f s, %.2f x the fstatat floor in C (%.2f s), %.2f x a stat "
            "of each whole path (%.2f s)%s |\n",
            qPrintable(QLocale(QLocale::English).toString(count)), first, first / count * 1e6,
            peakMiB, best, best / cFloor, cFloor, best / floor, floor,
            count > 100000
                ? qPrintable(
                      QStringLiteral("; %1 x the 100,000 best").arg(best / bestOf100k, 0, 'f', 1))
                : "");
    }
    const QStringList stop = Child({"--stop-present", "1000000"});
    std::printf("| stop click during a run over 1,000,000 saved entries (%s clicks) | click to "
                "\"Salva\" | | median %s ms | max %s ms |\n",
                qPrintable(stop.value(0)), qPrintable(stop.value(1)),
                qPrintable(stop.value(2).trimmed()));
}

// Files the folder holds already, made there by another program, so that the record knows
// none of them: each is fetched and compared with the folder's file, never kept twice. Beside a
// run that saves the same files into an empty folder and one over the files a run saved (the
// record trusts them), taking turns, best of three; each file checked afterwards.
void CopiedIn(int count, qsizetype size) {
    const NoiseFiles files(count, size);
    // The server keeps its copies: the saved files stay trusted from one run to the next.
    QFile::remove(files.served.root.filePath(QStringLiteral("quor/backup/cancellacopie.php")));
    NginxServer server(files.served.root.path());
    QTemporaryDir known;
    Backup(server.url(), known.path()).runToEnd();
    const char* what[] = {"saved into an empty folder", "copied in by another program: compared",
                          "saved by a run: trusted"};
    double best[3] = {};
    bool whole = true;
    for (int round = 0; round < 3; ++round) {
        QTemporaryDir empty, copied;
        for (const QString& name : files.names)
            QFile::copy(files.served.file(name), copied.filePath(name));
        const QString folders[] = {empty.path(), copied.path(), known.path()};
        for (int turn = 0; turn < 3; ++turn) {
            const int which = (turn + round) % 3; // each goes first in turn
            ::sync();
            Backup backup(server.url(), folders[which]);
            const double seconds = backup.seconds();
            best[which] = round == 0 ? seconds : std::min(best[which], seconds);
            const QDir saved(folders[which]);
            whole = whole && saved.entryList(QDir::Files).size() == count;
            for (int i = 0; i < count && whole; ++i) {
                QFile file(saved.filePath(files.names[i]));
                whole = file.open(QIODevice::ReadOnly) && file.readAll() == Noise(size, i);
            }
        }
    }
    for (int which = 0; which < 3; ++which)
        std::printf("| %d files of %lld KiB, %s | Ombrix run | %.2f s | %.0f files/s | %.2f "
                    "of the run into an empty folder%s |\n",
                    count, static_cast<long long>(size / 1024), what[which], best[which],
                    count / best[which], best[which] / best[0],
                    whole ? "" : "; FILES MISSING OR WRONG");
}

int SaveOneGiB() {
    QuorFolder served;
    QTemporaryDir saved;
    {
        QFile big(served.file(QStringLiteral("grande.bin")));
        big.open(QIODevice::WriteOnly);
        big.resize(qint64(1) << 30);
    }
    // A list of one entry is refused as unusable: a second, small file keeps it usable.
    WriteFile(served.file(QStringLiteral("piccolo.txt")), "x");
    served.list({QStringLiteral("grande.bin"), QStringLiteral("piccolo.txt")});
    NginxServer server(served.root.path());
    Backup backup(server.url(), saved.path());
    const long before = PeakResidentKiB();
    const double seconds = backup.seconds();
    const long after = PeakResidentKiB();
    std::printf("%ld %ld %.2f %lld\n", before, after, seconds,
                QFileInfo(saved.filePath(QStringLiteral("grande.bin"))).size());
    return 0;
}

void Memory() {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--memory"});
    child.waitForFinished(600000);
    long before = 0, after = 0;
    double seconds = 0;
    long long size = 0;
    std::sscanf(child.readAllStandardOutput().constData(), "%ld %ld %lf %lld", &before, &after,
                &seconds, &size);
    std::printf("| one 1 GiB file | peak resident memory | %.2f s | %.1f MiB before the run | "
                "%.1f MiB peak (%lld bytes saved) |\n",
                seconds, before / 1024.0, after / 1024.0, size);
}

// (internal) A run over the largest list the run takes (kFileListLimit): one short name saved
// already, listed again and again, so that the run asks for no file, goes through every entry
// and asks for the list again before the clearing request. Prints the peak resident KiB from
// the run's start, the KiB before it, and the seconds.
int RunOverLargestList() {
    QuorFolder served;
    QTemporaryDir saved;
    WriteFile(served.file(QStringLiteral("a")), "a");
    WriteFile(saved.filePath(QStringLiteral("a")), "a");
    {
        const QByteArray entry = "a######";
        QFile list(served.file(QStringLiteral("quorbackup/quorbackuplog.sav")));
        list.open(QIODevice::WriteOnly);
        list.write(entry.repeated(static_cast<qsizetype>(ombrix::kFileListLimit) / entry.size()));
    }
    NginxServer server(served.root.path());
    RecordAsSaved(BenchProgramFolder().path(), saved.path(), server.url(), {"a"});
    Backup backup(server.url(), saved.path());
    ResetPeakResident();
    const long before = PeakResidentKiB();
    const double seconds = backup.seconds();
    std::printf("%ld %ld %.2f\n", PeakResidentKiB(), before, seconds);
    return 0;
}

void LargestList() {
    const QStringList figures = Child({"--list-memory"});
    std::printf("| the largest list (%zu bytes, %zu entries, every one saved) | peak resident "
                "memory | %.2f s | %.1f MiB before the run | %.1f MiB peak |\n",
                ombrix::kFileListLimit, ombrix::kFileListLimit / 7, figures.value(2).toDouble(),
                figures.value(1).toDouble() / 1024, figures.value(0).toDouble() / 1024);
}

void StopLatency() {
    QuorFolder served;
    QTemporaryDir saved;
    // nginx sends a second's worth at once, then holds the rest: about a second for the
    // body, the click a tenth of a second into it.
    WriteFile(served.file(QStringLiteral("lento.bin")), Noise(12 * 1024, 1));
    // A list of one entry is unusable: the second entry is saved already, never fetched.
    WriteFile(served.file(QStringLiteral("salvato.bin")), "x");
    WriteFile(saved.filePath(QStringLiteral("salvato.bin")), "x");
    served.list({QStringLiteral("lento.bin"), QStringLiteral("salvato.bin")});
    NginxServer server(served.root.path(), QStringLiteral("lento.bin"), 8192);
    Backup backup(server.url(), saved.path());
    QPushButton* button = Control<QPushButton>(&backup.form1, "Command3");
    std::vector<double> latencies;
    QElapsedTimer sinceClick;
    QObject::connect(button, &QPushButton::clicked, button, [&] {
        if (button->text() == u"Salva" && sinceClick.isValid()) {
            latencies.push_back(sinceClick.nsecsElapsed() / 1e6);
            sinceClick.invalidate();
        }
    });
    for (int i = 0; i < 15; ++i) {
        QFile::remove(saved.filePath(QStringLiteral("lento.bin")));
        Control<QLineEdit>(&backup.form1, "Stato")->setText(QStringLiteral("0"));
        QTimer::singleShot(100, [&] {
            sinceClick.start();
            QueueClick(button);
        });
        backup.runToEnd();
    }
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies.empty() ? -1 : latencies[latencies.size() / 2];
    std::printf("| stop click during a slow file (%zu clicks) | click to \"Salva\" | | median "
                "%.2f ms | max %.2f ms |\n",
                latencies.size(), median, latencies.empty() ? -1 : latencies.back());
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--list-memory")
        return RunOverLargestList();
    if (argc > 1 && QByteArray(argv[1]) == "--memory")
        return SaveOneGiB();
    if (argc > 2 && QByteArray(argv[1]) == "--writer")
        return WriteSteadily(QString::fromLocal8Bit(argv[2]));
    if (argc > 2 && QByteArray(argv[1]) == "--present")
        return RunOverPresent(std::atoi(argv[2]));
    if (argc > 2 && QByteArray(argv[1]) == "--stop-present")
        return StopOverPresent(std::atoi(argv[2]));
    if (argc > 3 && QByteArray(argv[1]) == "--turns")
        return Turns(std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc > 1 && QByteArray(argv[1]) == "--latency") {
        std::vector<int> counts;
        for (int i = 2; i < argc; ++i)
            counts.push_back(std::atoi(argv[i]));
        Latency(counts.empty() ? std::vector<int>{200, 2000} : counts, counts.empty());
        return 0;
    }
    if (argc > 1 && QByteArray(argv[1]) == "--line-rate") {
        Latency({}, true);
        return 0;
    }
    const bool smallFilesOnly = argc > 1 && QByteArray(argv[1]) == "--small-files";
    std::printf("| case | what | time | rate | compared |\n|---|---|---|---|---|\n");
    if (argc > 1 && QByteArray(argv[1]) == "--unsteady") {
        Unsteady(10000, 16 * 1024);
        return 0;
    }
    if (argc > 1 && QByteArray(argv[1]) == "--https") {
        Throughput("2,000 files of 16 KiB over https (HTTP/2)", 2000, 16 * 1024, {Peer::Curl},
                   Setting::Https);
        return 0;
    }
    if (argc > 1 && QByteArray(argv[1]) == "--large-files") {
        Throughput("4 files of 64 MiB", 4, 64 * 1024 * 1024, {Peer::Curl, Peer::Disk});
        return 0;
    }
    if (argc > 1 && QByteArray(argv[1]) == "--entries") {
        EntryCost();
        CopiedIn(10000, 16 * 1024);
        return 0;
    }
    if (argc > 1 && QByteArray(argv[1]) == "--destination") {
        DestinationListing(1'000'000);
        return 0;
    }
    if (argc > 1 && QByteArray(argv[1]) == "--largest-list") {
        LargestList();
        return 0;
    }
    const std::vector<Peer> everyPeer{Peer::Curl, Peer::Wget2, Peer::Wget, Peer::Rclone};
    const std::vector<Peer> fastest{Peer::Curl, Peer::Wget2};
    Throughput("2,000 files of 16 KiB", 2000, 16 * 1024, everyPeer);
    Throughput("10,000 files of 16 KiB", 10000, 16 * 1024, fastest);
    Throughput("10,000 files of 16 KiB, another program writing 20 MB/s", 10000, 16 * 1024,
               {Peer::Curl}, Setting::OtherWriter);
    Throughput("2,000 files of 16 KiB over https (HTTP/2)", 2000, 16 * 1024, {Peer::Curl},
               Setting::Https);
    if (smallFilesOnly)
        return 0;
    Unsteady(10000, 16 * 1024);
    Throughput("4 files of 64 MiB", 4, 64 * 1024 * 1024, {Peer::Curl, Peer::Disk});
    EntryCost();
    CopiedIn(10000, 16 * 1024);
    DestinationListing(1'000'000);
    Memory();
    LargestList();
    StopLatency();
    return 0;
}
