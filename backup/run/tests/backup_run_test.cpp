// The backup run through its list against a real local server: the entries shown, saved and
// counted, unusable lists, names no disk holds, failures and the configuration.
#include "backup/core/frame.h"
#include "backup/core/http_client.h"
#include "backup/run/backup_run.h"
#include "backup/run/entry_file.h"
#include "backup/run/tests/run_bench.h"
#include "backup/run/tests/test_disks.h"
#include "demo_server/quor_server.h"
#include "testsupport/fault_proxy.h"
#include "testsupport/nginx_server.h"
#include "testsupport/quor_folder.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <fstream>
#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace ombrix;
using namespace shared;

// QTest runs these private slots in declaration order, and each _data slot supplies rows to the
// slot of the same name. Every test builds its own Bench, so no server, window or folder carries
// over between tests.
class BackupRunTest : public QObject {
    Q_OBJECT
  private slots:
    void roundsHalvesToEven();
    void followsTheListToItsEnd_data();
    void followsTheListToItsEnd();
    void refusesAnUnusableList_data();
    void refusesAnUnusableList();
    void aSecondRunAfterAClearingComparesAndClearsAgain();
    void savesEveryByteUnchanged();
    void savesAccentedNamesOfEitherCodePage_data();
    void savesAccentedNamesOfEitherCodePage();
    void anEndlessListFailsWithinItsBound();
    void savesLaterEntriesIntoAChangedFolder();
    void aFailedFileLeavesNoFileAndNoClearing_data();
    void aFailedFileLeavesNoFileAndNoClearing();
    void aNameNoDiskCanHoldIsRefusedAndShownShort_data();
    void aNameNoDiskCanHoldIsRefusedAndShownShort();
    void aMissingConfigurationEndsTheClick_data();
    void aMissingConfigurationEndsTheClick();
};

// A tie rounds to the even whole percent: 12.5 goes down to 12 and 37.5 goes up to 38. Captions
// are not capped at 100, so a list that outruns its own count shows 150%.
void BackupRunTest::roundsHalvesToEven() {
    QCOMPARE(ProgressLook::Caption(12.5), QStringLiteral("12%"));
    QCOMPARE(ProgressLook::Caption(37.5), QStringLiteral("38%"));
    QCOMPARE(ProgressLook::Caption(100.0 / 3), QStringLiteral("33%"));
    QCOMPARE(ProgressLook::Caption(150), QStringLiteral("150%"));
}

void BackupRunTest::followsTheListToItsEnd_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("percents");
    QTest::addColumn<int>("highlightedAt");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("barShare");
    // Below a finished run's entries the window shows an empty line and kAnswer. The two rows that
    // stop early show their entries alone.
    const QString end = QStringLiteral("\r\n") + kAnswer;
    // Percents count the "######" separators, not the names. Three separators give 1/3, 2/3 and
    // 3/3, shown as 33%, 67% and 100%, and the window lists the entries newest first.
    QTest::newRow("three entries") << "a######b######c######" << QStringList{"33%", "67%", "100%"}
                                   << 2 << "Salvataggio Terminato"
                                   << "c\r\nb\r\na\r\n" + end << 1.0;
    // Eight separators produce the ties 12.5, 37.5, 62.5 and 87.5, which show halves going to
    // even: 12, 38, 62 and 88.
    QTest::newRow("eight entries")
        << "a######b######c######d######e######f######g######h######"
        << QStringList{"12%", "25%", "38%", "50%", "62%", "75%", "88%", "100%"} << 5
        << "Salvataggio Terminato"
        << "h\r\ng\r\nf\r\ne\r\nd\r\nc\r\nb\r\na\r\n" + end << 1.0;
    // Three separators make the count 3. The empty part holds no name, so only two percents
    // appear, the bar stops at two thirds and the caption offers to resume.
    QTest::newRow("an empty part in the middle")
        << "a############b######" << QStringList{"33%", "67%"} << 2 << "Riprendi"
        << "b\r\na\r\n"
        << 2.0 / 3;
    // Two separators make the count 2, so the trailing c is the third entry of two. It shows 150%,
    // fills the bar to 1.5 of its width, and the run stops on "Ferma" with nothing cleared.
    QTest::newRow("no final separator")
        << "a######b######c" << QStringList{"50%", "100%", "150%"} << 2 << "Ferma"
        << "c\r\nb\r\na\r\n"
        << 1.5;
}

void BackupRunTest::followsTheListToItsEnd() {
    QFETCH(QString, list);
    QFETCH(QStringList, percents);
    QFETCH(int, highlightedAt);
    QFETCH(QString, caption);
    QFETCH(QString, shown);
    QFETCH(double, barShare);
    // Each name is served as ten copies of its own letter, so a saved file shows which entry it
    // came from. Every row names fewer entries than are served.
    Bench bench;
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"})
        bench.serve(QString::fromLatin1(name), QByteArray(name).repeated(10));
    bench.server.setListText(list.toStdString());
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.window.percents, percents);
    QCOMPARE(bench.window.highlightedAtEntry, highlightedAt);
    QCOMPARE(bench.window.caption, caption);
    QCOMPARE(bench.window.list, shown);
    QCOMPARE(bench.window.state, QStringLiteral("1"));
    // The bar is 240 wide at 100%, so two thirds is compared with 160 and 1.5 with 360, both as
    // floats.
    QCOMPARE(bench.window.bar, static_cast<float>(240 * barShare * 100 / 100));
    // Clearing happens only when a run reaches its end. The rows that stop on "Riprendi" or
    // "Ferma" clear nothing.
    QCOMPARE(bench.clearings(), caption == u"Salvataggio Terminato" ? 1 : 0);
    QCOMPARE(bench.saved(QStringLiteral("a")), QByteArray("aaaaaaaaaa"));
    // A click after the end only brings the window back to idle.
    bench.click();
    QCOMPARE(bench.window.state, QStringLiteral("0"));
    QCOMPARE(bench.window.caption, QStringLiteral("Salva"));
    // The idle click resets state and caption but keeps the percents already shown.
    QCOMPARE(bench.window.percents.size(), percents.size());
}

void BackupRunTest::refusesAnUnusableList_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("status");
    // A one-entry list is refused just like an empty or separator-less answer. The three names
    // that pass under a 200 are refused under a 500.
    QTest::newRow("a single entry") << "a######" << 200;
    QTest::newRow("empty answer") << "" << 200;
    QTest::newRow("no separator") << "a" << 200;
    QTest::newRow("an error page") << "a######b######c######" << 500;
    // Only a whole 200 answer is the list: a part of it, or another page, never leads to
    // clearing what it does not name.
    for (const int status : {206, 203, 226, 300, 302})
        QTest::addRow("status %d", status) << "a######b######c######" << status;
}

void BackupRunTest::refusesAnUnusableList() {
    QFETCH(QString, list);
    QFETCH(int, status);
    Bench bench;
    for (const char* name : {"a", "b", "c"})
        bench.serve(QString::fromLatin1(name), "x");
    bench.server.setListText(list.toStdString());
    bench.server.setListStatus(status);
    // Whatever the window showed before is replaced by UnusableListText(), not added to.
    bench.window.list = QStringLiteral("older\r\n");
    bench.click();
    QCOMPARE(bench.window.list, UnusableListText());
    QCOMPARE(bench.window.caption, QStringLiteral("Riprendi"));
    QCOMPARE(bench.window.state, QStringLiteral("1"));
    QCOMPARE(bench.window.percents, QStringList());
    QVERIFY(bench.destinationFiles().isEmpty());
    QCOMPARE(bench.clearings(), 0);
    // Once the list is refused, no entry is even requested.
    QCOMPARE(bench.server.countOf("/quor/img_upload/a"), 0);
    // Two clicks before a new run starts.
    bench.click();
    QCOMPARE(bench.window.caption, QStringLiteral("Salva"));
    // Given a usable list under a 200, the same bench then runs to the end. A refusal therefore
    // leaves nothing behind that blocks the next run.
    bench.server.setListText(std::string("a######b######c######"));
    bench.server.setListStatus(200);
    bench.click();
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
}

void BackupRunTest::aSecondRunAfterAClearingComparesAndClearsAgain() {
    Bench bench;
    // serveNumbered(3) serves f01.txt to f03.txt, each holding 100 'x' bytes.
    bench.serveNumbered(3);
    bench.click();
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    bench.click(); // back to idle
    // Dropping the server's record of the first run is why the fetch and clearing counts below are
    // 1 rather than 2.
    bench.server.clearLog();
    bench.click();
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    // The server may have deleted its copies: each file is asked for and compared again, and
    // being the same, none is saved twice.
    for (const char* name : {"f01.txt", "f02.txt", "f03.txt"})
        QCOMPARE(bench.fetches(QString::fromLatin1(name)), 1);
    // There are still exactly three files: the comparison finds each copy equal and writes nothing
    // beside it.
    QCOMPARE(bench.destinationFiles().size(), 3);
    QCOMPARE(bench.clearings(), 1);
    // The second run's entries stand on top of the first's.
    const QString entries = QStringLiteral("f03.txt\r\nf02.txt\r\nf01.txt\r\n");
    const QString first = entries + QStringLiteral("\r\n") + kAnswer;
    // The expected list holds the second run's f03, f02 and f01, then the first run's three
    // entries, an empty line and kAnswer, and finally another empty line and kAnswer.
    QCOMPARE(bench.window.list, entries + first + QStringLiteral("\r\n") + kAnswer);
}

void BackupRunTest::savesEveryByteUnchanged() {
    Bench bench;
    QByteArray all;
    // The 256 byte values are repeated 300 times, making 76,800 bytes that include NUL, CR and LF.
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    bench.serve(QStringLiteral("ogni byte.bin"), all.repeated(300));
    // An empty answer must still leave an empty file.
    bench.serve(QStringLiteral("vuoto"), QByteArray());
    // A single '#' inside a name must not be taken for the six-character separator.
    bench.serve(QStringLiteral("foto#1.jpg"), "hash");
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.saved(QStringLiteral("ogni byte.bin")), all.repeated(300));
    QVERIFY(bench.savedExists(QStringLiteral("vuoto")));
    QCOMPARE(bench.saved(QStringLiteral("vuoto")), QByteArray());
    QCOMPARE(bench.saved(QStringLiteral("foto#1.jpg")), QByteArray("hash"));
    QCOMPARE(bench.destinationFiles().size(), 3); // no temporary file left beside them
}

void BackupRunTest::savesAccentedNamesOfEitherCodePage_data() {
    QTest::addColumn<QByteArrayList>("served"); // the names' bytes on the server
    // The same two names appear once as single-byte Windows-1252 and once as two-byte UTF-8. Both
    // rows must land under the same Unicode names.
    QTest::newRow("Windows-1252") << QByteArrayList{"caff\xE8.png", "citt\xE0 di mare.jpg"};
    QTest::newRow("UTF-8") << QByteArrayList{"caff\xC3\xA8.png", "citt\xC3\xA0 di mare.jpg"};
}

void BackupRunTest::savesAccentedNamesOfEitherCodePage() {
    QFETCH(QByteArrayList, served);
    Bench bench;
    // The server lists its own names: the list is in the code page of the names.
    for (const QByteArray& name : served)
        bench.serveRaw(name, "contenuto di " + name);
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    // The content still carries the server's raw bytes, while the file name is the decoded one.
    QCOMPARE(bench.saved(QStringLiteral("caff\u00e8.png")), "contenuto di " + served[0]);
    QCOMPARE(bench.saved(QStringLiteral("citt\u00e0 di mare.jpg")), "contenuto di " + served[1]);
    QCOMPARE(bench.destinationFiles().size(), 2);
    // The window shows the decoded names, newest first.
    QVERIFY(
        bench.window.list.startsWith(QStringLiteral("citt\u00e0 di mare.jpg\r\ncaff\u00e8.png")));
}

// The peak resident memory of this process so far, in MiB.
double PeakResidentMiB() {
    // VmHWM is the process's high-water mark of resident memory, given in kB. If the file cannot
    // be read or the line is missing, nothing is captured and the result is 0.
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    const QRegularExpression peak(QStringLiteral("VmHWM:\\s+(\\d+) kB"));
    return peak.match(QString::fromLatin1(status.readAll())).captured(1).toDouble() / 1024;
}

void BackupRunTest::anEndlessListFailsWithinItsBound() {
    Bench bench;
    bench.serveNumbered(3);
    // The list never ends: the server keeps repeating one entry.
    bench.server.setEndlessBody(QuorServer::kListEntry);
    [[maybe_unused]] const double before = PeakResidentMiB(); // unread under AddressSanitizer
    bench.click();
    // The run stops with exactly one failure, which must say the list is too large and name its
    // path.
    QCOMPARE(bench.window.failures.size(), 1);
    QVERIFY2(bench.window.failures[0].contains(QStringLiteral("troppo grande")),
             qPrintable(bench.window.failures[0]));
    QVERIFY2(bench.window.failures[0].contains(QString::fromLatin1(QuorServer::kListPath)),
             qPrintable(bench.window.failures[0]));
    // The list is held up to its bound of 256 MiB, never beyond (AddressSanitizer copies on
    // every reallocation and keeps freed blocks: its figure says nothing of the program's).
#ifndef __SANITIZE_ADDRESS__
    QVERIFY2(PeakResidentMiB() - before < 256 + 64, qPrintable(QString::number(PeakResidentMiB())));
#endif
    // Nothing is saved or cleared from a list that was never read whole.
    QVERIFY(bench.destinationFiles().isEmpty());
    QCOMPARE(bench.clearings(), 0);
}

void BackupRunTest::savesLaterEntriesIntoAChangedFolder() {
    Bench bench;
    bench.serveNumbered(3);
    QTemporaryDir other;
    // The operator changes the folder while f01.txt is on its way, as a click would.
    bench.server.setSlowBody("f01.txt", std::chrono::milliseconds(20), 4);
    // onEntry fires when an entry's turn comes. The folder change is queued on the client's event
    // loop with a zero timer, so it lands while f01.txt is still arriving rather than inside the
    // callback.
    bench.window.onEntry = [&](const QString& entry) {
        if (entry == u"f01.txt")
            QTimer::singleShot(0, &bench.client, [&] { bench.window.folder = other.path(); });
    };
    bench.click();
    // f01.txt goes where the folder pointed when its turn began, and f02.txt and f03.txt follow
    // the change.
    QVERIFY(bench.savedExists(QStringLiteral("f01.txt")));
    QVERIFY(!bench.savedExists(QStringLiteral("f02.txt")));
    QVERIFY(QFile::exists(other.filePath(QStringLiteral("f02.txt"))));
    QVERIFY(QFile::exists(other.filePath(QStringLiteral("f03.txt"))));
}

void BackupRunTest::aFailedFileLeavesNoFileAndNoClearing_data() {
    QTest::addColumn<QString>("knob");
    QTest::addColumn<QString>("message");
    // A bad status must be quoted in the failure. A dropped answer or a climbing name must be
    // quoted by name.
    QTest::newRow("status 404") << "404"
                                << "404";
    QTest::newRow("status 500") << "500"
                                << "500";
    QTest::newRow("dropped half-way") << "drop"
                                      << "f02.txt";
    QTest::newRow("an entry with ..") << "dotdot"
                                      << "../fuori.txt";
}

void BackupRunTest::aFailedFileLeavesNoFileAndNoClearing() {
    QFETCH(QString, knob);
    QFETCH(QString, message);
    Bench bench;
    bench.serveNumbered(3);
    // Each knob breaks only the second entry, so f01.txt is saved before the failure.
    if (knob == u"drop")
        bench.server.setDropHalfWay("f02.txt");
    else if (knob == u"dotdot")
        bench.server.setListText(std::string("f01.txt######../fuori.txt######f03.txt######"));
    else
        bench.server.setStatusFor("f02.txt", knob.toInt());
    bench.click();
    QCOMPARE(bench.window.failures.size(), 1);
    QVERIFY2(bench.window.failures[0].contains(message), qPrintable(bench.window.failures[0]));
    // A refused name is never requested, so only the other rows quote f02.txt's URL.
    if (knob != u"dotdot")
        QVERIFY2(bench.window.failures[0].contains(QStringLiteral("/quor/img_upload/f02.txt")),
                 qPrintable(bench.window.failures[0]));
    QCOMPARE(bench.destinationFiles(), QStringList{"f01.txt"});
    // f01.txt must be saved whole despite the later failure.
    QCOMPARE(bench.saved(QStringLiteral("f01.txt")), QByteArray(100, 'x'));
    // Following ".." must not write anything beside the destination folder.
    QVERIFY(
        !QFile::exists(QDir(bench.destination.path()).filePath(QStringLiteral("../fuori.txt"))));
    // A run that fails part-way clears nothing on the server.
    QCOMPARE(bench.clearings(), 0);
    // Asked for ahead of its turn at most, never at it: the run ended before.
    QVERIFY(bench.fetches(QStringLiteral("f03.txt")) <= 1);
}

void BackupRunTest::aNameNoDiskCanHoldIsRefusedAndShownShort_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("saved");
    const QString ascii = QStringLiteral(".bin");
    // 251 letters plus ".bin" make 255 bytes, which is saved; one more letter makes 256, which is
    // refused.
    QTest::newRow("255 bytes") << QString(251, u'n') + ascii << true;
    QTest::newRow("256 bytes") << QString(252, u'n') + ascii << false;
    // 128 è are 128 characters but 256 bytes in UTF-8, because the limit counts bytes.
    QTest::newRow("128 accented letters, 256 bytes") << QString(128, QChar(0xE8)) << false;
    // Each 200-letter folder fits on its own, but 21 of them with their slashes and a final x make
    // 4,222 bytes.
    QTest::newRow("folders of 4,096 bytes")
        << (QString(200, u'd') + u'/').repeated(21) + "x" << false;
    // 8 << 20 is 8,388,608 letters.
    QTest::newRow("8 MiB") << QString(8 << 20, u'n') << false;
}

// A name no file system can hold is refused at once, and whatever shows it is given a
// shortened form: the window is never busy laying out an absurd name.
void BackupRunTest::aNameNoDiskCanHoldIsRefusedAndShownShort() {
    QFETCH(QString, name);
    QFETCH(bool, saved);
    Bench bench;
    bench.serve("a.txt", "a");
    bench.serve("z.txt", "z");
    // Only the name that fits is served; the others are refused before any request.
    if (saved)
        bench.serve(name, "long");
    // The long name sits between two short ones, which shows whether the run goes past it.
    bench.server.setListText(("a.txt######" + name + "######z.txt######").toStdString());
    bench.click();
    if (saved) {
        QCOMPARE(bench.window.failures, QStringList());
        QCOMPARE(bench.saved(name), QByteArray("long"));
        return;
    }
    QCOMPARE(bench.window.failures.size(), 1);
    const QString failure = bench.window.failures[0];
    QVERIFY2(failure.contains("troppo lungo"), qPrintable(failure.left(300)));
    // Whatever the name's size, the failure, the current-entry field and the list's top line stay
    // near kShownLength.
    QVERIFY(failure.size() < kShownLength + 400);
    QVERIFY(bench.window.current.size() <= kShownLength + 20);
    QVERIFY(bench.window.list.section("\r\n", 0, 0).size() <= kShownLength);
    // The shortened form keeps the first and last 100 characters, with an ellipsis between them
    // when the name is cut.
    QVERIFY(failure.contains(name.left(100)) && failure.contains(name.right(100)));
    if (name.size() > kShownLength)
        QVERIFY(failure.contains(QChar(0x2026)));
    QCOMPARE(bench.destinationFiles(), QStringList{"a.txt"});
    // Only the list and a.txt are requested. Neither the refused name nor z.txt after it is asked
    // for.
    QCOMPARE(bench.server.requests().size(), 2u); // the list and a.txt
    QCOMPARE(bench.clearings(), 0);
}

void BackupRunTest::aMissingConfigurationEndsTheClick_data() {
    QTest::addColumn<QString>("occupant"); // what stands where dat/cfg.txt should be
    // The three rows put nothing at the path, a FIFO that never gets a writer, or a symlink to
    // /dev/zero that reads without end.
    QTest::newRow("nothing") << "";
    QTest::newRow("a pipe nobody writes") << "pipe";
    QTest::newRow("a link to /dev/zero") << "zero";
}

// Told at once, without waiting on a pipe or reading an endless device.
void BackupRunTest::aMissingConfigurationEndsTheClick() {
    QFETCH(QString, occupant);
    Bench bench;
    bench.serveNumbered(3);
    const QString config = bench.program.file(QStringLiteral("dat/cfg.txt"));
    QFile::remove(config);
    if (occupant == u"pipe")
        QCOMPARE(::mkfifo(QFile::encodeName(config).constData(), 0600), 0);
    else if (occupant == u"zero")
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), config));
    bench.click();
    // The click reports one failure naming dat/cfg.txt, stays idle and asks the server for
    // nothing.
    QCOMPARE(bench.window.failures.size(), 1);
    QVERIFY(bench.window.failures[0].endsWith(QStringLiteral("dat/cfg.txt")));
    QCOMPARE(bench.window.state, QStringLiteral("0"));
    QCOMPARE(bench.server.requests().size(), 0u);
}

// QTEST_MAIN builds main around BackupRunTest. The moc include supplies the meta-object code for
// the Q_OBJECT class declared in this .cpp.
QTEST_MAIN(BackupRunTest)
#include "backup_run_test.moc"
