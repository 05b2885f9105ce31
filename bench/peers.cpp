/*
 * Builds what the benchmarks set beside the run: seeded noise files laid out as served, a Backup
 * holding one Form1 window and its run over the shared program folder, and the download tools,
 * each started with a list file it reads. BestOfThree ties them together: each round times every
 * peer in a new scratch folder and then one Backup in a new folder, with a sync before each, and
 * keeps each one's smallest time.
 */
#include "bench/peers.h"

#include "testsupport/await.h"
#include "testsupport/control.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ombrix;

// An xorshift generator seeded from the constant plus seed; each byte is the low 8 bits of the
// state. The same seed gives the same bytes, and a shorter size gives a prefix of a longer one.
QByteArray Noise(qsizetype size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u + seed;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        bytes[i] = static_cast<char>(x);
    }
    return bytes;
}

NoiseFiles::NoiseFiles(int count, qsizetype size) {
    for (int i = 0; i < count; ++i) {
        // Five digits, zero-padded: file 7 is f00007.bin.
        names << QStringLiteral("f%1.bin").arg(i, 5, 10, QChar(u'0'));
        WriteFile(served.file(names.last()), Noise(size, i));
    }
    // Lists all names at once after every file is written.
    served.list(names);
}

const TestProgramFolder& BenchProgramFolder() {
    // A function-local static, made on first call and shared by every Backup.
    static const TestProgramFolder folder;
    return folder;
}

Backup::Backup(const QString& serverUrl, const QString& folder) : destination(folder) {
    // The benchmark's certificate is trusted only when the URL is https.
    if (serverUrl.startsWith(u"https:"))
        client.setTrustedCertificates(QStringLiteral(BENCH_CERTIFICATE));
    // Writes the server URL in double quotes with a CRLF ending.
    programFolder.write(QStringLiteral("dat/cfg.txt"), "\"" + serverUrl.toUtf8() + "\"\r\n");
    // A save click on the window clicks the run, as "Salva" does.
    QObject::connect(&form1, &Form1::saveClicked, &form1, [this] { run.click(); });
    // Shown unless BENCH_HIDDEN is set to something non-empty.
    if (qEnvironmentVariableIsEmpty("BENCH_HIDDEN"))
        form1.show();
}

void Backup::runToEnd() {
    run.click();
    TurnUntil([this] { return !run.active(); });
}

double Backup::seconds() {
    QElapsedTimer timer;
    timer.start();
    runToEnd();
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Success is read from the Command3 button's text; any other text gives -1 with the time
    // dropped.
    return Control<QPushButton>(&form1, "Command3")->text() == u"Salvataggio Terminato" ? seconds
                                                                                        : -1;
}

const char* PeerName(Peer peer) {
    switch (peer) {
    case Peer::Curl:
        return "curl, one connection";
    case Peer::Wget2:
        return "wget2, one thread";
    case Peer::Wget2Default:
        return "wget2, default (5 threads)";
    case Peer::Wget:
        return "wget";
    case Peer::Rclone:
        return "rclone, one transfer";
    case Peer::RcloneDefault:
        return "rclone, default (4 transfers)";
    case Peer::Disk:
        return "the disk: the same bytes from memory, synced, read back from the disk";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

namespace {

// The command that fetches every name of the server's uploads into out; lists go in scratch.
std::pair<QString, QStringList> PeerCommand(Peer peer, const QString& serverUrl,
                                            const QStringList& names, const QString& scratch,
                                            const QString& out) {
    // Every tool fetches each name under this base, e.g. BASE + "f00000.bin".
    const QString base = serverUrl + QStringLiteral("/quor/img_upload/");
    QByteArray urls, curlConfig;
    for (const QString& name : names) {
        urls += (base + name).toUtf8() + '\n';
        // A curl config entry per file: url and output pairs, so one curl process fetches the
        // whole list into out.
        curlConfig +=
            QStringLiteral("url = \"%1%2\"\noutput = \"%3/%2\"\n").arg(base, name, out).toUtf8();
    }
    const QString list = scratch + QStringLiteral("/urls.txt");
    // Over https each trusts the benchmark's certificate, and speaks HTTP/2 where it can.
    const bool https = serverUrl.startsWith(u"https:");
    const QStringList wgetTrust =
        https ? QStringList{QStringLiteral("--ca-certificate=" BENCH_CERTIFICATE)} : QStringList{};
    switch (peer) {
    case Peer::Curl:
        WriteFile(list, curlConfig);
        if (https)
            return {"curl", {"-s", "--cacert", BENCH_CERTIFICATE, "-K", list}};
        return {"curl", {"-s", "-K", list}};
    case Peer::Wget2:
    case Peer::Wget2Default:
        WriteFile(list, urls);
        return {"wget2",
                QStringList{"-q", "-nd", "-P", out, "-i", list} + wgetTrust +
                    (peer == Peer::Wget2 ? QStringList{"--max-threads=1"} : QStringList{})};
    case Peer::Wget:
        WriteFile(list, urls);
        return {"wget", QStringList{"-q", "-nd", "-P", out, "-i", list} + wgetTrust};
    case Peer::Rclone:
    case Peer::RcloneDefault: {
        // rclone reads bare names, resolved against --http-url.
        WriteFile(list, names.join(u'\n').toUtf8() + '\n');
        QStringList arguments{"copy",
                              ":http:",
                              out,
                              "--http-url",
                              base,
                              "--files-from",
                              list,
                              "--no-traverse",
                              "-q",
                              "--config",
                              scratch + "/none.conf"};
        if (https)
            arguments << "--ca-cert" << BENCH_CERTIFICATE;
        // Rclone is held to one transfer and one checker; RcloneDefault keeps the tool's own
        // counts.
        if (peer == Peer::Rclone)
            arguments << "--transfers"
                      << "1"
                      << "--checkers"
                      << "1";
        return {"rclone", arguments};
    }
    // BestOfThree calls DiskSeconds for Disk and never reaches this command.
    case Peer::Disk: // no command: DiskSeconds
        break;
    }
    return {};
}

} // namespace

double PeerSeconds(Peer peer, const QString& serverUrl, const QStringList& names,
                   const QString& scratch) {
    const QString out = scratch + QStringLiteral("/out");
    QDir().mkpath(out);
    const auto [program, arguments] = PeerCommand(peer, serverUrl, names, scratch, out);
    QElapsedTimer timer;
    timer.start();
    // Blocks until the tool exits; its exit code is ignored and success is judged by the files
    // left in out.
    QProcess::execute(program, arguments);
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Any count other than one file per name gives -1.
    return QDir(out).entryList(QDir::Files).size() == names.size() ? seconds : -1;
}

// All noise is made before the timer starts, so only writing, syncing and reading back are timed.
double DiskSeconds(int count, qsizetype size, const QString& scratch) {
    std::vector<QByteArray> bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(Noise(size, i));
    const QByteArray out = QFile::encodeName(scratch + QStringLiteral("/disk"));
    ::mkdir(out.constData(), 0755);
    QElapsedTimer timer;
    timer.start();
    // Files are named 0, 1, 2 and so on, opened relative to the folder.
    const int folder = ::open(out.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < count; ++i) {
        const int file = ::openat(folder, QByteArray::number(i).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // In pieces of the run's receive buffer: one write of 64 MiB takes ten times longer.
        for (qsizetype done = 0; done < size;) {
            const ssize_t n = ::write(file, bytes[i].constData() + done,
                                      std::min<qsizetype>(size - done, 256 * 1024));
            // A failed or zero-length write ends the measure with -1.
            if (n <= 0)
                return -1;
            done += n;
        }
        ::close(file);
    }
    ::syncfs(folder);
    // Each file read back from the medium, as the run reads what it saved before the clearing
    // request: its pages dropped first.
    QByteArray back(256 * 1024, Qt::Uninitialized);
    // The pages are clean after syncfs, so dropping them sends each read to the medium; the bytes
    // read are discarded.
    for (int i = 0; i < count; ++i) {
        const int file = ::openat(folder, QByteArray::number(i).constData(), O_RDONLY | O_CLOEXEC);
        ::posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
        while (::read(file, back.data(), back.size()) > 0) {
        }
        ::close(file);
    }
    ::close(folder);
    return timer.nsecsElapsed() / 1e9;
}

Bests BestOfThree(const std::vector<Peer>& peers, const QString& serverUrl,
                  const QStringList& names, qsizetype size) {
    const int count = static_cast<int>(names.size());
    // Every peer's entry starts at 0 and is overwritten in round 0.
    Bests best{std::vector<double>(peers.size(), 0), 0};
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < peers.size(); ++i) {
            QTemporaryDir scratch;
            ::sync();
            const double seconds = peers[i] == Peer::Disk
                                       ? DiskSeconds(count, size, scratch.path())
                                       : PeerSeconds(peers[i], serverUrl, names, scratch.path());
            // Round 0, or any failure, stores the time as is; after that min keeps a -1 once
            // stored, so a peer that fails in any round stays -1.
            best.peers[i] = round == 0 || seconds < 0 ? seconds : std::min(best.peers[i], seconds);
        }
        QTemporaryDir saved;
        ::sync();
        // A new Backup each round, saving into a new folder, against the one shared program
        // folder.
        Backup backup(serverUrl, saved.path());
        const double ours = backup.seconds();
        // A -1 in any round stays through min, since every time is at least 0.
        best.ours = round == 0 ? ours : std::min(best.ours, ours);
    }
    return best;
}
