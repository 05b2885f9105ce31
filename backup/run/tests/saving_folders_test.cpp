// Saving into folders that change or differ under the run, against a real local server: a
// subfolder moved mid-run, FUSE disks synced file by file, folders that fold letter case.
#include "backup/run/tests/fuse_disks.h"
#include "backup/run/tests/run_bench.h"
#include "backup/run/tests/saving_kit.h"
#include "backup/run/tests/test_disks.h"
#include "testsupport/fault_proxy.h"

#include <QProcess>
#include <QRegularExpression>

#include <sys/mount.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace ombrix;
using namespace shared;

class SavingFoldersTest : public QObject {
    Q_OBJECT
  private slots:
    void aSubfolderMovedMidRunGetsNothingOutside_data();
    void aSubfolderMovedMidRunGetsNothingOutside();
    void savesOntoFuseDisksFileByFile_data();
    void savesOntoFuseDisksFileByFile();
    void aFoldingFolderNeverTakesOneNameForAnother_data();
    void aFoldingFolderNeverTakesOneNameForAnother();
    void aDiskThatKeepsOnlyItsFirstBytesIsFoundOut();
};

void SavingFoldersTest::aSubfolderMovedMidRunGetsNothingOutside_data() {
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
void SavingFoldersTest::aSubfolderMovedMidRunGetsNothingOutside() {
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
    std::atomic<bool> swapped = false, struck = false;
    bench.server.setRequestObserver([&](const QuorServer::Request& request) {
        // Once: b.bin may be asked for again at its turn, into the folder that stands there now.
        if (request.path == "/quor/img_upload/sub/b.bin" && !struck.exchange(true))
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

void SavingFoldersTest::savesOntoFuseDisksFileByFile_data() {
    QTest::addColumn<QString>("kind");
    for (const QString& kind : FuseDiskKinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

// Each file is synced on its own before it takes its name, and the folder before the
// clearing request: a syncfs does not reach a FUSE daemon.
void SavingFoldersTest::savesOntoFuseDisksFileByFile() {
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

void SavingFoldersTest::aFoldingFolderNeverTakesOneNameForAnother_data() {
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
void SavingFoldersTest::aFoldingFolderNeverTakesOneNameForAnother() {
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

// Twelve files of 16 KiB onto a disk that keeps only its first 64 KiB and acknowledges every
// write and sync: a file it did not keep, read back before its name, is
// told, and no clearing request goes out.
void SavingFoldersTest::aDiskThatKeepsOnlyItsFirstBytesIsFoundOut() {
    FuseDisk lying(QStringLiteral("lying 65536"));
    SKIP_UNLESS_MOUNTED(lying);
    Bench bench;
    bench.window.folder = lying.folder("backup");
    bench.serveNumbered(12, {.size = [](int) { return 16 * 1024; }});
    bench.click();
    QCOMPARE(bench.window.failures.size(), 1);
    // Which file the disk first failed to keep depends on the order the bodies arrived in.
    const QRegularExpression told(
        QStringLiteral("^Il disco non ha conservato il file %1/f[01][0-9]\\.txt: riletto "
                       "dopo il salvataggio, il contenuto non corrisponde a quello ricevuto dal "
                       "server\\. Le copie sul server non sono state cancellate\\.$")
            .arg(QRegularExpression::escape(bench.window.folder)));
    QVERIFY2(told.match(bench.window.failures[0]).hasMatch(), qPrintable(bench.window.failures[0]));
    QCOMPARE(bench.clearings(), 0);

    // The next run, onto a good disk, saves every file and clears once.
    bench.window.folder = bench.destination.path();
    if (bench.window.state != QStringLiteral("0"))
        bench.click(); // back to idle
    bench.click();
    QCOMPARE(bench.window.failures.size(), 1);
    QCOMPARE(bench.destinationFiles().size(), 12);
    for (int i = 1; i <= 12; ++i)
        QCOMPARE(bench.saved(Numbered(i)), QByteArray(16 * 1024, 'x'));
    QCOMPARE(bench.clearings(), 1);
}

QTEST_MAIN(SavingFoldersTest)
#include "saving_folders_test.moc"
