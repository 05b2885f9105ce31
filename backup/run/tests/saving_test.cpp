// Saving that cannot lose a file, against a real local server and real folders: only a
// whole 200 answer becomes a file, never over another file nor outside the destination,
// on stable storage before it is named and before the server clears its copies.
#include "backup/run/tests/fuse_disks.h"
#include "backup/run/tests/run_bench.h"
#include "backup/run/tests/saving_kit.h"
#include "backup/run/tests/test_disks.h"
#include "testsupport/fault_proxy.h"
#include "testsupport/recorded_files.h"

#include <QProcess>

#include <sys/mount.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace ombrix;
using namespace shared;

class SavingTest : public QObject {
    Q_OBJECT
  private slots:
    void savesOnlyWholeFilesInsideTheFolder_data();
    void savesOnlyWholeFilesInsideTheFolder();
    void leavesNothingAfterAKill_data();
    void leavesNothingAfterAKill();
    void tellsAFullDiskNamingTheFile_data();
    void tellsAFullDiskNamingTheFile();
    void bodiesAheadNeverFailADiskThatHasRoom();
    void syncsBeforeNamingAndBeforeClearing_data();
    void syncsBeforeNamingAndBeforeClearing();
    void syncsBeforeClearingAlsoWhenNothingWasSaved();
    void namesWholeBodiesBeforeAWaitToTryAgain_data();
    void namesWholeBodiesBeforeAWaitToTryAgain();
    void aCloseDuringTheLastSyncsSendsNothing();
    void aFileTheDiskDidNotKeepIsToldAndNothingIsCleared();
    void aKillBetweenANameAndTheRecordLeavesTheFileToCompare();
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
    // Asked for ahead of its turn at most, never at it: the run ended before.
    QVERIFY(bench.fetches("c.txt") <= 1);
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

// A 6 MiB disk: c.bin (3 MiB, slow) is overtaken by d.bin (3 MiB) asked for ahead, and the two
// together do not fit. One after another, a, b and c do: they are saved, and the failure names
// d.bin, the first file that truly does not fit.
void SavingTest::bodiesAheadNeverFailADiskThatHasRoom() {
    SmallDisk small("size=6m");
    if (!small.mounted)
        QSKIP("A small tmpfs cannot be mounted here (it takes root in a mount namespace "
              "that allows it): the full disk is not tried.");
    Bench bench;
    bench.window.folder = small.mountPoint.path();
    bench.serve("a.bin", QByteArray(256 << 10, 'a'));
    bench.serve("b.bin", QByteArray(256 << 10, 'b'));
    bench.serve("c.bin", QByteArray(3 << 20, 'c'));
    bench.serve("d.bin", QByteArray(3 << 20, 'd'));
    bench.server.setSlowBody("c.bin", std::chrono::milliseconds(30), 12);
    bench.click();
    QCOMPARE(bench.window.failures.size(), 1);
    const QString failure = bench.window.failures[0];
    QVERIFY2(failure.contains("spazio esaurito sul disco"), qPrintable(failure));
    QVERIFY2(failure.contains(small.mountPoint.filePath("d.bin")), qPrintable(failure));
    QCOMPARE(FilesBelow(small.mountPoint.path()), (QStringList{"a.bin", "b.bin", "c.bin"}));
    QFile c(small.mountPoint.filePath(QStringLiteral("c.bin")));
    QVERIFY(c.open(QIODevice::ReadOnly));
    QCOMPARE(c.readAll(), QByteArray(3 << 20, 'c'));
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
    RecordAsSaved(bench.program.path(), bench.destination.path(), bench.baseUrl(),
                  {"a.txt", "b.txt"});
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
    // The first four named after the wait began, each after a sync; f05.txt's body dropped,
    // and so were those of the files asked for ahead of their turns.
    const SavingOrder waited = ExpectASyncBeforeEachName(first);
    QVERIFY(waited.opens.size() >= std::size_t(5));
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

// The disk acknowledges f01.txt's sync but keeps another first byte: read back before its name,
// it is told, naming the file, nothing of its batch takes a name, and no clearing request goes
// out.
void SavingTest::aFileTheDiskDidNotKeepIsToldAndNothingIsCleared() {
    ByteFlippingDisk lying;
    Bench bench(&lying);
    bench.serveNumbered(3);
    bench.click();
    QCOMPARE(bench.window.failures.size(), 1);
    QCOMPARE(bench.window.failures[0],
             QStringLiteral("Il disco non ha conservato il file %1: riletto dopo il "
                            "salvataggio, il contenuto non corrisponde a quello ricevuto "
                            "dal server. Le copie sul server non sono state cancellate.")
                 .arg(bench.destination.filePath(QStringLiteral("f01.txt"))));
    QCOMPARE(bench.destinationFiles(), QStringList());
    QCOMPARE(bench.clearings(), 0);
}

// The program dies once a.txt has its name but before the record knows it: the next run does
// not trust it, but asks for it and compares, and keeps nothing twice.
void SavingTest::aKillBetweenANameAndTheRecordLeavesTheFileToCompare() {
    Bench bench;
    bench.serve("a.txt", "a");
    bench.serve("b.txt", "b");
    bench.server.setListText(std::string("a.txt######b.txt######"));
    QProcess run;
    run.start(QStringLiteral(RUN_UNTIL_KILLED),
              {QString::fromStdString(bench.program.path().string()), bench.destination.path(),
               "stall-after-a-name"});
    QTRY_VERIFY_WITH_TIMEOUT(bench.savedExists("a.txt"), 10000);
    run.kill();
    QVERIFY(run.waitForFinished(5000));
    QCOMPARE(bench.destinationFiles(), QStringList{"a.txt"});

    bench.server.clearLog();
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.fetches("a.txt"), 1);
    QCOMPARE(bench.destinationFiles(), (QStringList{"a.txt", "b.txt"}));
    QCOMPARE(bench.saved("a.txt"), QByteArray("a"));
    QCOMPARE(bench.clearings(), 1);
}

QTEST_MAIN(SavingTest)
#include "saving_test.moc"
