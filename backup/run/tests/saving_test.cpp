// Saving that cannot lose a file, against a real local server and real folders: only a
// whole 200 answer becomes a file, never over another file nor outside the destination,
// on stable storage before it is named and before the server clears its copies.
#include "backup/run/tests/fuse_disks.h"
#include "backup/run/tests/run_bench.h"
#include "backup/run/tests/test_disks.h"
#include "testsupport/fault_proxy.h"

#include <QProcess>

#include <sys/mount.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace ombrix;
using namespace shared;

namespace {

// Every regular file below folder, links not followed, as relative paths, sorted.
QStringList FilesBelow(const QString& folder) {
    QStringList files;
    std::error_code ignored;
    for (const auto& item :
         std::filesystem::recursive_directory_iterator(folder.toStdString(), ignored))
        if (item.symlink_status().type() == std::filesystem::file_type::regular)
            files << QString::fromStdString(
                std::filesystem::relative(item.path(), folder.toStdString()).string());
    files.sort();
    return files;
}

std::unique_ptr<Disk> DiskFor(bool temporaryNames) {
    if (temporaryNames)
        return std::make_unique<NoUnnamedFilesDisk>();
    return std::make_unique<Disk>();
}

// The two ways a body is kept until it is named: a file system with unnamed files, and one
// without them (temporary names).
void AddDiskKinds() {
    QTest::addColumn<bool>("temporaryNames");
    QTest::newRow("unnamed files") << false;
    QTest::newRow("temporary names") << true;
}

// A small file system of its own (tmpfs with these options), where the test may mount one.
struct SmallDisk {
    QTemporaryDir mountPoint;
    bool mounted = false;
    explicit SmallDisk(const char* options) {
        mounted =
            ::mount("tmpfs", mountPoint.path().toLocal8Bit().constData(), "tmpfs", 0, options) == 0;
    }
    ~SmallDisk() {
        if (mounted)
            ::umount2(mountPoint.path().toLocal8Bit().constData(), MNT_DETACH);
    }
};

// Where the bodies' files were made, the syncs and the names stand in a disk's log.
struct SavingOrder {
    std::vector<std::size_t> opens, syncs, names;
};

// The k-th file opened is the k-th named, and a sync stands between the two (a file opened
// after the last name may have been dropped).
SavingOrder ExpectASyncBeforeEachName(const std::vector<std::string>& log) {
    SavingOrder order;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i] == "open")
            order.opens.push_back(i);
        else if (log[i] == "sync")
            order.syncs.push_back(i);
        else if (log[i].starts_with("name "))
            order.names.push_back(i);
    }
    [&] {
        QVERIFY(order.names.size() <= order.opens.size());
        for (std::size_t k = 0; k < order.names.size(); ++k) {
            const bool synced = std::any_of(order.syncs.begin(), order.syncs.end(), [&](auto s) {
                return order.opens[k] < s && s < order.names[k];
            });
            QVERIFY2(synced, log[order.names[k]].c_str());
        }
    }();
    return order;
}

} // namespace

class SavingTest : public QObject {
    Q_OBJECT
  private slots:
    void savesOnlyWholeFilesInsideTheFolder_data();
    void savesOnlyWholeFilesInsideTheFolder();
    void leavesNothingAfterAKill_data();
    void leavesNothingAfterAKill();
    void tellsAFullDiskNamingTheFile_data();
    void tellsAFullDiskNamingTheFile();
    void syncsBeforeNamingAndBeforeClearing_data();
    void syncsBeforeNamingAndBeforeClearing();
    void syncsBeforeClearingAlsoWhenNothingWasSaved();
    void namesWholeBodiesBeforeAWaitToTryAgain_data();
    void namesWholeBodiesBeforeAWaitToTryAgain();
    void aCloseDuringTheLastSyncsSendsNothing();
    void aSubfolderMovedMidRunGetsNothingOutside_data();
    void aSubfolderMovedMidRunGetsNothingOutside();
    void savesOntoFuseDisksFileByFile_data();
    void savesOntoFuseDisksFileByFile();
    void aFoldingFolderNeverTakesOneNameForAnother_data();
    void aFoldingFolderNeverTakesOneNameForAnother();
};

void SavingTest::savesOnlyWholeFilesInsideTheFolder_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("temporaryNames"); // a file system without unnamed files
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<int>("clearings");
    QTest::addColumn<QStringList>("message"); // fragments of the one failure; none: no failure
    const QStringList abc{"a.txt"};
    const QString longName = QString(250, u'n') + QStringLiteral(".bin");
    for (const bool temporaryNames : {false, true}) {
        const char* mode = temporaryNames ? " (temporary names)" : "";
        QTest::addRow("an entry named like a partial download of another%s", mode)
            << "partial-like" << temporaryNames << QStringList{".x.ombrix-part", "x"} << 1
            << QStringList();
        QTest::addRow("a real subfolder%s", mode)
            << "subfolder" << temporaryNames << QStringList{"a.txt", "sotto/b.bin"} << 1
            << QStringList();
        QTest::addRow("a name of 254 bytes%s", mode)
            << "long name" << temporaryNames << QStringList{"a.txt", longName} << 1
            << QStringList();
    }
    for (const int status : {206, 204, 302}) {
        QTest::addRow("status %d", status)
            << QStringLiteral("status %1").arg(status) << false << abc << 0
            << QStringList{"\"b.bin\"", "/quor/img_upload/b.bin",
                           QStringLiteral("stato HTTP %1").arg(status)};
    }
    QTest::newRow("a subfolder that links out of the folder")
        << "link outside" << false << abc << 0
        << QStringList{"\"lnk/b.bin\"", "fuori dalla cartella di destinazione"};
}

void SavingTest::savesOnlyWholeFilesInsideTheFolder() {
    QFETCH(QString, setup);
    QFETCH(bool, temporaryNames);
    QFETCH(QStringList, saved);
    QFETCH(int, clearings);
    QFETCH(QStringList, message);
    const std::unique_ptr<Disk> disk = DiskFor(temporaryNames);
    Bench bench(disk.get());
    QTemporaryDir outside;
    if (setup == u"partial-like") {
        bench.serve(".x.ombrix-part", "the first entry");
        bench.serve("x", "the second entry");
    } else if (setup == u"long name") {
        bench.serve("a.txt", "a");
        bench.serve(saved[1], "long");
    } else {
        bench.serve("a.txt", "a");
        bench.serve("c.txt", "c");
        QDir(bench.served.path()).mkpath("sotto");
        QDir(bench.served.path()).mkpath("lnk");
        bench.serve("sotto/b.bin", QByteArray(100'000, 'b'));
        bench.serve("lnk/b.bin", QByteArray(100'000, 'b'));
        bench.serve("b.bin", QByteArray(100'000, 'b'));
    }
    if (setup == u"subfolder") {
        QDir(bench.destination.path()).mkpath("sotto");
        bench.server.setListText(std::string("a.txt######sotto/b.bin######"));
    } else if (setup == u"link outside") {
        QVERIFY(QFile::link(outside.path(), bench.destination.filePath("lnk")));
        bench.server.setListText(std::string("a.txt######lnk/b.bin######c.txt######"));
    } else if (setup.startsWith(u"status ")) {
        bench.server.setStatusFor("b.bin", setup.mid(7).toInt());
        bench.server.setListText(std::string("a.txt######b.bin######c.txt######"));
    }
    bench.click();

    QCOMPARE(FilesBelow(bench.destination.path()), saved);
    QCOMPARE(bench.clearings(), clearings);
    QCOMPARE(bench.window.failures.size(), message.isEmpty() ? 0 : 1);
    for (const QString& fragment : message)
        QVERIFY2(bench.window.failures[0].contains(fragment), qPrintable(bench.window.failures[0]));
    QCOMPARE(FilesBelow(outside.path()), QStringList());
    QCOMPARE(bench.fetches("c.txt"), 0);
    if (setup == u"partial-like") {
        QCOMPARE(bench.saved(".x.ombrix-part"), QByteArray("the first entry"));
        QCOMPARE(bench.saved("x"), QByteArray("the second entry"));
    }
}

void SavingTest::leavesNothingAfterAKill_data() {
    AddDiskKinds();
}

void SavingTest::leavesNothingAfterAKill() {
    QFETCH(bool, temporaryNames);
    const std::unique_ptr<Disk> disk = DiskFor(temporaryNames);
    Bench bench(disk.get());
    bench.serve("a.txt", "a");
    bench.serve("b.bin", QByteArray(100'000, 'b'));
    bench.serve("c.txt", "c");
    bench.server.setListText(std::string("a.txt######b.bin######"));
    bench.server.setStalledBody("b.bin");
    QProcess run;
    run.start(QStringLiteral(RUN_UNTIL_KILLED),
              {QString::fromStdString(bench.program.path().string()), bench.destination.path(),
               temporaryNames ? "temporary-names" : "unnamed-files"});
    QTRY_COMPARE_WITH_TIMEOUT(bench.fetches("b.bin"), 1, 10000);
    run.kill();
    QVERIFY(run.waitForFinished(5000));

    // The next list no longer names b.bin: nothing of it may stay.
    bench.server.clearEntryKnobs();
    bench.server.setListText(std::string("a.txt######c.txt######"));
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(FilesBelow(bench.destination.path()), (QStringList{"a.txt", "c.txt"}));
}

void SavingTest::tellsAFullDiskNamingTheFile_data() {
    QTest::addColumn<QByteArray>("options"); // of the small disk
    QTest::addColumn<QByteArray>("body");    // of b.bin, between a.txt and z.txt
    QTest::newRow("no room for the body") << QByteArray("size=1m") << QByteArray(2 << 20, 'g');
    // The body's file is made while the server answers: with no inode left for it the run
    // fails all the same, whether a byte of the body came or none.
    QTest::newRow("no inode for the body's file")
        << QByteArray("size=1m,nr_inodes=2") << QByteArray("b"); // the folder and a.txt
    QTest::newRow("no inode for an empty body's file")
        << QByteArray("size=1m,nr_inodes=2") << QByteArray();
}

void SavingTest::tellsAFullDiskNamingTheFile() {
    QFETCH(QByteArray, options);
    QFETCH(QByteArray, body);
    SmallDisk small(options.constData());
    if (!small.mounted)
        QSKIP("A small tmpfs cannot be mounted here (it takes root in a mount namespace "
              "that allows it): the full disk is not tried.");
    Bench bench;
    bench.window.folder = small.mountPoint.path();
    bench.serve("a.txt", "a");
    bench.serve("b.bin", body);
    bench.serve("z.txt", "z");
    bench.click();
    QCOMPARE(bench.window.failures.size(), 1);
    const QString failure = bench.window.failures[0];
    QVERIFY2(failure.contains("spazio esaurito sul disco"), qPrintable(failure));
    QVERIFY2(failure.contains(small.mountPoint.filePath("b.bin")), qPrintable(failure));
    QCOMPARE(FilesBelow(small.mountPoint.path()), QStringList{"a.txt"});
    QCOMPARE(bench.clearings(), 0);
}

void SavingTest::syncsBeforeNamingAndBeforeClearing_data() {
    AddDiskKinds();
}

void SavingTest::syncsBeforeNamingAndBeforeClearing() {
    QFETCH(bool, temporaryNames);
    EitherRecordingDisk disk(temporaryNames);
    Bench bench(disk.disk());
    const int files = 150; // more than two batches
    for (int i = 0; i < files; ++i)
        bench.serve(QStringLiteral("f%1.bin").arg(i, 3, 10, QChar(u'0')), QByteArray(1000, 'f'));
    bench.server.setRequestObserver([&](const QuorServer::Request& request) {
        if (request.path == QuorServer::kClearingPath)
            disk.note("clear");
    });
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(FilesBelow(bench.destination.path()).size(), files);

    // The k-th file opened is the k-th named: a sync must stand between the two.
    const std::vector<std::string> log = disk.events();
    QCOMPARE(log.back(), std::string("clear"));
    const auto [opens, syncs, names] = ExpectASyncBeforeEachName(log);
    QCOMPARE(names.size(), opens.size());
    // After the last name, a sync, then the clearing request; far fewer syncs than files.
    QVERIFY(syncs.back() > names.back());
    QVERIFY2(syncs.size() < static_cast<std::size_t>(files) / 4,
             qPrintable(QString::number(syncs.size())));
}

// A run 1 that died after its files took their names but before their folder was synced
// leaves them present: run 2 saves nothing, and still syncs before it clears.
void SavingTest::syncsBeforeClearingAlsoWhenNothingWasSaved() {
    RecordingDisk<Disk> disk;
    Bench bench(&disk);
    for (const char* name : {"a.txt", "b.txt"}) {
        bench.serve(name, "x");
        QFile(bench.destination.filePath(name)).open(QIODevice::WriteOnly);
    }
    bench.server.setRequestObserver([&](const QuorServer::Request& request) {
        if (request.path == QuorServer::kClearingPath)
            disk.note("clear");
    });
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(disk.events(), (std::vector<std::string>{"sync", "clear"}));
}

void SavingTest::namesWholeBodiesBeforeAWaitToTryAgain_data() {
    AddDiskKinds();
}

// f05.txt is answered "not now, in a minute": while the run waits to ask for it again, the
// four files before it are synced and named, whole; a stop click then leaves f05.txt for the
// next run, which saves the rest and clears.
void SavingTest::namesWholeBodiesBeforeAWaitToTryAgain() {
    QFETCH(bool, temporaryNames);
    EitherRecordingDisk disk(temporaryNames);
    Bench bench(disk.disk());
    bench.serveNumbered(8);
    FaultProxy proxy(static_cast<quint16>(bench.server.port()));
    bench.pointAt(proxy.baseUrl());
    bench.client.setRetryPolicy({});
    bool struck = false;
    proxy.onRequest = [&](const QByteArray& request) {
        if (request.contains(" /quor/img_upload/f05.txt ") && !std::exchange(struck, true))
            proxy.inject({FaultProxy::Fault::Kind::Status, 503, 60, 0});
        if (request.contains(QByteArray(" ") + QuorServer::kClearingPath + " "))
            disk.note("clear");
    };
    bench.window.onNote = [&] { disk.note("wait"); };
    const auto named = [&] { return QDir(bench.destination.path()).entryList(QDir::Files); };
    bench.run.click();
    const QStringList before{"f01.txt", "f02.txt", "f03.txt", "f04.txt"};
    TurnUntil([&] { return named() == before || !bench.run.active(); });
    QVERIFY(bench.run.active()); // still waiting to ask for f05.txt again
    QCOMPARE(bench.window.notes.size(), 1);
    for (int i = 1; i <= 4; ++i)
        QCOMPARE(bench.saved(before[i - 1]), QByteArray(100 * i, 'x'));
    bench.click(); // the stop
    QCOMPARE(bench.window.caption, QStringLiteral("Riprendi"));
    QCOMPARE(bench.destinationFiles(), before); // f05.txt's body went, whatever its name

    disk.note("again");
    bench.window.onNote = nullptr;
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    QCOMPARE(bench.destinationFiles().size(), 8);
    const std::vector<std::string> log = disk.events();
    const auto again = std::find(log.begin(), log.end(), "again");
    const std::vector<std::string> first(log.begin(), again), second(again + 1, log.end());
    // The first four named after the wait began, each after a sync; f05.txt's body dropped.
    const SavingOrder waited = ExpectASyncBeforeEachName(first);
    QCOMPARE(waited.opens.size(), std::size_t(5));
    QCOMPARE(waited.names.size(), std::size_t(4));
    QVERIFY(std::find(first.begin(), first.end(), "wait") - first.begin() <
            std::ptrdiff_t(waited.names[0]));
    // The rest as ever: synced before named, then a sync, then the clearing request.
    QCOMPARE(second.back(), std::string("clear"));
    const auto [opens, syncs, names] = ExpectASyncBeforeEachName(second);
    QCOMPARE(names.size(), std::size_t(4));
    QCOMPARE(opens.size(), std::size_t(4));
    QVERIFY(syncs.back() > names.back());
}

// Closing the window ends the program: whatever the run was waiting for, no request goes
// out after it.
void SavingTest::aCloseDuringTheLastSyncsSendsNothing() {
    // Every sync takes a while, and the window is closed while the first one goes.
    struct SlowDisk : RecordingDisk<Disk> {
        Bench* bench = nullptr;
        std::error_code syncFilesystem(int fd) override {
            QMetaObject::invokeMethod(
                &bench->client, [this] { bench->programEnd.request_stop(); }, Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return RecordingDisk<Disk>::syncFilesystem(fd);
        }
    } disk;
    Bench bench(&disk);
    disk.bench = &bench;
    bench.serve("a.txt", "a");
    bench.serve("b.txt", "b");
    QFile(bench.destination.filePath("a.txt")).open(QIODevice::WriteOnly);
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.saved("b.txt"), QByteArray("b")); // whole and synced, so it keeps its name
    QCOMPARE(bench.clearings(), 0);
}

void SavingTest::aSubfolderMovedMidRunGetsNothingOutside_data() {
    QTest::addColumn<QString>("swap");
    QTest::addColumn<bool>("temporaryNames");
    for (const bool temporaryNames : {false, true}) {
        const char* mode = temporaryNames ? " (temporary names)" : "";
        QTest::addRow("moved out, a new one made%s", mode) << "new folder" << temporaryNames;
        QTest::addRow("moved out, a link to it left%s", mode) << "link" << temporaryNames;
    }
}

// The subfolder is moved out of the destination while the second of its entries is on its
// way: the file under way and the one before it, still waiting for its name, must not take
// their names where the folder went, nor the next entry follow it there.
void SavingTest::aSubfolderMovedMidRunGetsNothingOutside() {
    QFETCH(QString, swap);
    QFETCH(bool, temporaryNames);
    const std::unique_ptr<Disk> disk = DiskFor(temporaryNames);
    Bench bench(disk.get());
    QTemporaryDir outside;
    QDir(bench.served.path()).mkpath("sub");
    for (const char* name : {"sub/a.bin", "sub/b.bin", "sub/c.bin"})
        bench.serve(name, QByteArray(1000, 'x'));
    bench.server.setListText(std::string("sub/a.bin######sub/b.bin######sub/c.bin######"));
    const QString sub = bench.destination.filePath("sub");
    QDir().mkpath(sub);
    const QString moved = outside.filePath("sub");
    std::atomic<bool> swapped = false;
    bench.server.setRequestObserver([&](const QuorServer::Request& request) {
        if (request.path == "/quor/img_upload/sub/b.bin")
            swapped = QDir().rename(sub, moved) &&
                      (swap == u"link" ? QFile::link(moved, sub) : QDir().mkpath(sub));
    });
    bench.click();
    QVERIFY(swapped);

    QCOMPARE(FilesBelow(outside.path()), QStringList());
    QCOMPARE(FilesBelow(bench.destination.path()), QStringList());
    QCOMPARE(bench.window.failures.size(), 1);
    QVERIFY2(bench.window.failures[0].contains("sub/"), qPrintable(bench.window.failures[0]));
    QCOMPARE(bench.clearings(), 0);
}

void SavingTest::savesOntoFuseDisksFileByFile_data() {
    QTest::addColumn<QString>("kind");
    for (const QString& kind : FuseDiskKinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

// Each file is synced on its own before it takes its name, and the folder before the
// clearing request: a syncfs does not reach a FUSE daemon.
void SavingTest::savesOntoFuseDisksFileByFile() {
    QFETCH(QString, kind);
    FuseDisk fuse(kind);
    SKIP_UNLESS_MOUNTED(fuse);
    RecordingDisk<Disk> disk;
    Bench bench(&disk);
    bench.window.folder = fuse.folder("backup");
    QDir(bench.served.path()).mkpath("foto");
    QDir(bench.window.folder).mkpath("foto");
    bench.serve("a.txt", "a");
    bench.serve("grande.bin", QByteArray(3 << 20, 'g'));
    bench.serve("foto/c.jpg", "c");
    bench.server.setListText(std::string("a.txt######grande.bin######foto/c.jpg######"));
    bench.server.setRequestObserver([&](const QuorServer::Request& request) {
        if (request.path == QuorServer::kClearingPath)
            disk.note("clear");
    });
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(FilesBelow(bench.window.folder), (QStringList{"a.txt", "foto/c.jpg", "grande.bin"}));
    QFile big(QDir(bench.window.folder).filePath("grande.bin"));
    QVERIFY(big.open(QIODevice::ReadOnly));
    QCOMPARE(big.readAll(), QByteArray(3 << 20, 'g'));
    QCOMPARE(bench.clearings(), 1);

    // open, fsync, name for each file; then the folders, each synced, before the clearing.
    std::vector<std::string> log = disk.events();
    QCOMPARE(log.back(), std::string("clear"));
    QVERIFY(std::find(log.begin(), log.end(), "sync") == log.end());
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (!log[i].starts_with("name "))
            continue;
        const auto opened = std::find(log.rend() - i, log.rend(), "open");
        const auto synced = std::find(log.rend() - i, opened, "fsync");
        QVERIFY2(synced != opened, log[i].c_str());
    }
    QCOMPARE(std::count(log.end() - 3, log.end(), "fsync"), 2); // backup/ and backup/foto/
}

void SavingTest::aFoldingFolderNeverTakesOneNameForAnother_data() {
    QTest::addColumn<QString>("kind"); // "" for the ordinary disk, which tells case apart
    QTest::addColumn<bool>("earlier"); // A.txt was saved by an earlier backup
    QTest::newRow("a disk that tells case apart") << QString() << false;
    for (const QString& kind : FuseDiskKinds()) {
        QTest::addRow("%s, in one run", qPrintable(kind)) << kind << false;
        QTest::addRow("%s, after an earlier backup", qPrintable(kind)) << kind << true;
    }
}

// A.txt and a.txt are two files of the server: on a folder that folds case only one of
// them can be kept, and the server must not be told to clear the other.
void SavingTest::aFoldingFolderNeverTakesOneNameForAnother() {
    QFETCH(QString, kind);
    QFETCH(bool, earlier);
    std::optional<FuseDisk> fuse;
    RemovalWatchingDisk disk;
    Bench bench(&disk);
    if (!kind.isEmpty()) {
        fuse.emplace(kind);
        SKIP_UNLESS_MOUNTED(*fuse);
        bench.window.folder = fuse->folder("backup");
    }
    bench.serve("A.txt", "upper");
    bench.serve("a.txt", "lower");
    bench.serve("b.txt", "b");
    if (earlier) {
        QFile old(QDir(bench.window.folder).filePath("A.txt"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("upper");
        bench.server.setListText(std::string("a.txt######b.txt######"));
    } else {
        bench.server.setListText(std::string("A.txt######a.txt######"));
    }
    bench.click();
    const QStringList saved = FilesBelow(bench.window.folder);
    if (kind.isEmpty()) {
        QCOMPARE(saved, (QStringList{"A.txt", "a.txt"}));
        QCOMPARE(bench.clearings(), 1);
        return;
    }
    // The message names both files; a folder that shows every name in small letters cannot
    // tell the other's name, and says that it does not keep case.
    QCOMPARE(bench.window.failures.size(), 1);
    const QString failure = bench.window.failures[0];
    QVERIFY2(failure.contains(QDir(bench.window.folder).filePath("a.txt")), qPrintable(failure));
    QVERIFY2(failure.contains(kind == u"NTFS ignore_case" ? "non conserva le maiuscole"
                                                          : "contiene già il file \"A.txt\""),
             qPrintable(failure));
    QCOMPARE(saved.size(), 1);
    QFile kept(QDir(bench.window.folder).filePath("A.txt"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("upper"));
    QCOMPARE(bench.clearings(), 0);
    if (earlier)
        QCOMPARE(bench.fetches("a.txt"), 0);
    // The folder's probe and a.txt's body went, each closed first: no hidden file is left.
    QCOMPARE(disk.removedWhileOpen(), std::vector<std::string>());
}

QTEST_MAIN(SavingTest)
#include "saving_test.moc"
