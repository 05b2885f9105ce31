// Ombrix --verifica CARTELLA, the real program on a folder that a real run saved into.
#include "backup/folder_check.h"
#include "backup/run/saved_records.h"
#include "backup/run/tests/run_bench.h"

#include <QProcess>

using namespace ombrix;

// Runs a real backup through Bench with three numbered files served, then alters the destination
// folder in one of the ways the rows name. It then starts the built program as its own process
// with the check option on that folder. Each row compares the program's whole standard output, its
// normal exit and its exit code: 0 for the untouched folder, and 1 for a missing file, a changed
// file or a removed record.
class FolderCheckTest : public QObject {
    Q_OBJECT
  private slots:
    void tellsWhatIsNotAsSaved_data();
    void tellsWhatIsNotAsSaved();
};

void FolderCheckTest::tellsWhatIsNotAsSaved_data() {
    QTest::addColumn<QString>("after"); // what happens to the folder after the run
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("every file as saved") << "nothing"
                                         << "3 file controllati: tutti come sono stati salvati.\n"
                                         << 0;
    QTest::newRow("one changed, one missing")
        << "changed and missing"
        << "Il file \"f01.txt\" manca.\nIl file \"f03.txt\" è cambiato: il suo contenuto non "
           "corrisponde a quello ricevuto dal server.\n3 file controllati: 2 non sono come sono "
           "stati salvati.\n"
        << 1;
    QTest::newRow("one changed, as long as it was")
        << "flipped"
        << "Il file \"f02.txt\" è cambiato: il suo contenuto non corrisponde a quello ricevuto "
           "dal server.\n3 file controllati: 1 non è come è stato salvato.\n"
        << 1;
    // The %1 in this message is filled with the folder's path before the comparison, since the
    // temporary folder differs on each run.
    QTest::newRow("no record") << "no record"
                               << "Nella cartella %1 non c'è un registro dei file salvati: non "
                                  "c'è nulla da controllare.\n"
                               << 1;
}

void FolderCheckTest::tellsWhatIsNotAsSaved() {
    QFETCH(QString, after);
    QFETCH(QString, output);
    QFETCH(int, exitCode);
    Bench bench;
    bench.serveNumbered(3);
    bench.click();
    // The run must have ended with no failures before the folder is altered, so every difference
    // the check reports comes from the steps below.
    QCOMPARE(bench.window.failures, QStringList());
    const QDir folder(bench.destination.path());
    if (after == u"changed and missing") {
        // f01.txt is removed and a "!" is appended to f03.txt, so the check reports two of the
        // three files, in name order.
        QVERIFY(QFile::remove(folder.filePath("f01.txt")));
        QFile changed(folder.filePath("f03.txt"));
        QVERIFY(changed.open(QIODevice::Append));
        changed.write("!");
    } else if (after == u"flipped") {
        QFile changed(folder.filePath("f02.txt"));
        QVERIFY(changed.open(QIODevice::ReadWrite));
        // Opening ReadWrite without truncating keeps the file. One byte is written over at offset
        // 100 in place, not appended, so only a comparison of content can find the change.
        changed.seek(100);
        changed.write("y");
    } else if (after == u"no record") {
        QVERIFY(QFile::remove(folder.filePath(SavedRecords::kRecordName)));
    }
    QProcess check;
    // The check runs on the built program as a separate process, with the option and the folder
    // path as its only arguments.
    check.start(QStringLiteral(OMBRIX_PROGRAM), {kCheckOption, folder.path()});
    // Waits up to sixty seconds; a timeout makes this false and fails the row.
    QVERIFY(check.waitForFinished(60'000));
    QCOMPARE(QString::fromUtf8(check.readAllStandardOutput()), output.arg(folder.path()));
    QCOMPARE(check.exitStatus(), QProcess::NormalExit);
    QCOMPARE(check.exitCode(), exitCode);
}

QTEST_MAIN(FolderCheckTest)
#include "folder_check_test.moc"
