#include "backup/core/frame.h"
#include "backup/core/http_client.h"
#include "backup/run/backup_run.h"
#include "backup/run/entry_file.h"
#include "backup/run/tests/run_bench.h"
#include "backup/run/tests/test_disks.h"
#include "testsupport/fault_proxy.h"
#include "testsupport/nginx_server.h"
#include "testsupport/quor_folder.h"
#include "tools/quor_server/quor_server.h"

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

class BackupRunTest : public QObject {
    Q_OBJECT
  private slots:
    void roundsHalvesToEven();
    void followsTheListToItsEnd_data();
    void followsTheListToItsEnd();
    void refusesAnUnusableList_data();
    void refusesAnUnusableList();
    void aSecondRunFetchesNothingAndClearsAgain();
    void savesEveryByteUnchanged();
    void savesAccentedNamesOfEitherCodePage_data();
    void savesAccentedNamesOfEitherCodePage();
    void anEndlessListFailsWithinItsBound();
    void stopsAfterTheEntryInHandAndResumes();
    void aStopDuringTheLastEntryStillFinishes();
    void savesLaterEntriesIntoAChangedFolder();
    void aFailedFileLeavesNoFileAndNoClearing_data();
    void aFailedFileLeavesNoFileAndNoClearing();
    void aNameNoDiskCanHoldIsRefusedAndShownShort_data();
    void aNameNoDiskCanHoldIsRefusedAndShownShort();
    void anEndingProgramAbandonsTheEntryInHand();
    void aMissingConfigurationEndsTheClick_data();
    void aMissingConfigurationEndsTheClick();
    void savedEntriesLetTheWindowBeServedAtMostOnceAFrame();
    void aStopBetweenSavedEntriesIsHonouredAtTheNextCheck();
    void anEndingProgramBetweenSavedEntriesTouchesNothingMore();
    void aStopDuringAWaitToTryAgainLeavesTheEntryForTheNextRun();
    void aStopAskedBeforeAWaitBeginsEndsItAtOnce();
    void anUnsteadyServerStillGetsEveryFileAndOneClearing_data();
    void anUnsteadyServerStillGetsEveryFileAndOneClearing();
    void theClearingRequestGoesOutAtMostOnce_data();
    void theClearingRequestGoesOutAtMostOnce();
    void aListThatGainedAFileDuringTheRunIsNotCleared_data();
    void aListThatGainedAFileDuringTheRunIsNotCleared();
    void aClearingAnsweredNotNowIsTold_data();
    void aClearingAnsweredNotNowIsTold();
    void aStatusThatNeverPassesIsToldWithItsTries();
    void aLargeFileCutShortIsResumedIntoItsFile_data();
    void aLargeFileCutShortIsResumedIntoItsFile();
    void aRunEndsWithItsOwnerWhereverItWaits_data();
    void aRunEndsWithItsOwnerWhereverItWaits();
};

namespace {

// A list of count entries whose files are in the destination already; each entry takes a
// millisecond to show, so that the run outlasts several frames on any machine.
void ListSavedEntries(Bench& bench, int count) {
    QByteArray list;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("s%1.txt").arg(i, 4, 10, QChar(u'0'));
        QFile file(bench.destination.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        list += name.toUtf8() + "######";
    }
    bench.server.setListText(list.toStdString());
}

void ShowSlowly(Bench& bench, std::function<void(const QString&)> then = {}) {
    bench.window.onEntry = [then](const QString& entry) {
        QThread::msleep(1);
        if (then)
            then(entry);
    };
}

} // namespace

void BackupRunTest::roundsHalvesToEven() {
    QCOMPARE(BackupRun::PercentCaption(12.5), QStringLiteral("12%"));
    QCOMPARE(BackupRun::PercentCaption(37.5), QStringLiteral("38%"));
    QCOMPARE(BackupRun::PercentCaption(100.0 / 3), QStringLiteral("33%"));
    QCOMPARE(BackupRun::PercentCaption(150), QStringLiteral("150%"));
}

void BackupRunTest::followsTheListToItsEnd_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("percents");
    QTest::addColumn<int>("highlightedAt");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("barShare");
    const QString end = QStringLiteral("\r\n") + kAnswer;
    QTest::newRow("three entries") << "a######b######c######" << QStringList{"33%", "67%", "100%"}
                                   << 2 << "Salvataggio Terminato"
                                   << "c\r\nb\r\na\r\n" + end << 1.0;
    QTest::newRow("eight entries")
        << "a######b######c######d######e######f######g######h######"
        << QStringList{"12%", "25%", "38%", "50%", "62%", "75%", "88%", "100%"} << 5
        << "Salvataggio Terminato"
        << "h\r\ng\r\nf\r\ne\r\nd\r\nc\r\nb\r\na\r\n" + end << 1.0;
    QTest::newRow("an empty part in the middle")
        << "a############b######" << QStringList{"33%", "67%"} << 2 << "Riprendi"
        << "b\r\na\r\n"
        << 2.0 / 3;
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
    QCOMPARE(bench.window.bar, static_cast<float>(240 * barShare * 100 / 100));
    QCOMPARE(bench.clearings(), caption == u"Salvataggio Terminato" ? 1 : 0);
    QCOMPARE(bench.saved(QStringLiteral("a")), QByteArray("aaaaaaaaaa"));
    // A click after the end only brings the window back to idle.
    bench.click();
    QCOMPARE(bench.window.state, QStringLiteral("0"));
    QCOMPARE(bench.window.caption, QStringLiteral("Salva"));
    QCOMPARE(bench.window.percents.size(), percents.size());
}

void BackupRunTest::refusesAnUnusableList_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("status");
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
    bench.window.list = QStringLiteral("older\r\n");
    bench.click();
    QCOMPARE(bench.window.list, UnusableListText());
    QCOMPARE(bench.window.caption, QStringLiteral("Riprendi"));
    QCOMPARE(bench.window.state, QStringLiteral("1"));
    QCOMPARE(bench.window.percents, QStringList());
    QVERIFY(bench.destinationFiles().isEmpty());
    QCOMPARE(bench.clearings(), 0);
    QCOMPARE(bench.server.countOf("/quor/img_upload/a"), 0);
    // Two clicks before a new run starts.
    bench.click();
    QCOMPARE(bench.window.caption, QStringLiteral("Salva"));
    bench.server.setListText(std::string("a######b######c######"));
    bench.server.setListStatus(200);
    bench.click();
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
}

void BackupRunTest::aSecondRunFetchesNothingAndClearsAgain() {
    Bench bench;
    bench.serveNumbered(3);
    bench.click();
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    bench.click(); // back to idle
    bench.server.clearLog();
    bench.click();
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    QCOMPARE(bench.fetches(QStringLiteral("f01.txt")) + bench.fetches(QStringLiteral("f02.txt")) +
                 bench.fetches(QStringLiteral("f03.txt")),
             0);
    QCOMPARE(bench.clearings(), 1);
    // The second run's entries stand on top of the first's.
    const QString entries = QStringLiteral("f03.txt\r\nf02.txt\r\nf01.txt\r\n");
    const QString first = entries + QStringLiteral("\r\n") + kAnswer;
    QCOMPARE(bench.window.list, entries + first + QStringLiteral("\r\n") + kAnswer);
}

void BackupRunTest::savesEveryByteUnchanged() {
    Bench bench;
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    bench.serve(QStringLiteral("ogni byte.bin"), all.repeated(300));
    bench.serve(QStringLiteral("vuoto"), QByteArray());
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
    QCOMPARE(bench.saved(QStringLiteral("caff\u00e8.png")), "contenuto di " + served[0]);
    QCOMPARE(bench.saved(QStringLiteral("citt\u00e0 di mare.jpg")), "contenuto di " + served[1]);
    QCOMPARE(bench.destinationFiles().size(), 2);
    QVERIFY(
        bench.window.list.startsWith(QStringLiteral("citt\u00e0 di mare.jpg\r\ncaff\u00e8.png")));
}

// The peak resident memory of this process so far, in MiB.
double PeakResidentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    const QRegularExpression peak(QStringLiteral("VmHWM:\\s+(\\d+) kB"));
    return peak.match(QString::fromLatin1(status.readAll())).captured(1).toDouble() / 1024;
}

void BackupRunTest::anEndlessListFailsWithinItsBound() {
    Bench bench;
    bench.serveNumbered(3);
    bench.server.setEndlessBody(QuorServer::kListEntry);
    [[maybe_unused]] const double before = PeakResidentMiB(); // unread under AddressSanitizer
    bench.click();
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
    QVERIFY(bench.destinationFiles().isEmpty());
    QCOMPARE(bench.clearings(), 0);
}

void BackupRunTest::stopsAfterTheEntryInHandAndResumes() {
    Bench bench;
    bench.serveNumbered(10);
    bench.server.setSlowBody("f03.txt", std::chrono::milliseconds(60), 8);
    QStringList captionsAfterStop;
    bench.window.onEntry = [&](const QString& entry) {
        if (entry != u"f03.txt")
            return;
        // Clicks that arrive while f03.txt is on its way: the stop, then one more.
        QTimer::singleShot(0, [&] {
            bench.run.click();
            captionsAfterStop << bench.window.caption << bench.window.state;
            bench.run.click(); // finds "0" while the run is still in hand: ignored
            captionsAfterStop << bench.window.caption << bench.window.state;
        });
    };
    bench.click();
    QCOMPARE(captionsAfterStop, (QStringList{"Salva", "0", "Salva", "0"}));
    QCOMPARE(bench.window.caption, QStringLiteral("Riprendi"));
    QCOMPARE(bench.window.percents.last(), QStringLiteral("30%"));
    QCOMPARE(bench.saved(QStringLiteral("f03.txt")), QByteArray(300, 'x'));
    QVERIFY(!bench.savedExists(QStringLiteral("f04.txt")));
    QCOMPARE(bench.server.countOf(QuorServer::kListPath), 1);
    QCOMPARE(bench.clearings(), 0);

    bench.window.onEntry = nullptr;
    bench.server.clearLog();
    bench.click(); // "Riprendi" with state "0": a new run that resumes
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    QCOMPARE(bench.fetches(QStringLiteral("f03.txt")), 0);
    QCOMPARE(bench.fetches(QStringLiteral("f04.txt")), 1);
    QCOMPARE(bench.window.percents.mid(3, 3), (QStringList{"10%", "20%", "30%"}));
    QCOMPARE(bench.saved(QStringLiteral("f10.txt")), QByteArray(1000, 'x'));
    QCOMPARE(bench.clearings(), 1);
}

void BackupRunTest::aStopDuringTheLastEntryStillFinishes() {
    Bench bench;
    bench.serveNumbered(3);
    bench.server.setSlowBody("f03.txt", std::chrono::milliseconds(50), 6);
    bench.window.onEntry = [&](const QString& entry) {
        if (entry == u"f03.txt")
            QTimer::singleShot(0, [&] { bench.run.click(); });
    };
    bench.click();
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    QCOMPARE(bench.window.state, QStringLiteral("0"));
    QCOMPARE(bench.clearings(), 1);
    QVERIFY(bench.savedExists(QStringLiteral("f03.txt")));
    bench.window.onEntry = nullptr;
    bench.click(); // state "0": a new run at once
    QCOMPARE(bench.window.percents.size(), 6);
}

void BackupRunTest::savesLaterEntriesIntoAChangedFolder() {
    Bench bench;
    bench.serveNumbered(3);
    QTemporaryDir other;
    // The operator changes the folder while f01.txt is on its way, as a click would.
    bench.server.setSlowBody("f01.txt", std::chrono::milliseconds(20), 4);
    bench.window.onEntry = [&](const QString& entry) {
        if (entry == u"f01.txt")
            QTimer::singleShot(0, &bench.client, [&] { bench.window.folder = other.path(); });
    };
    bench.click();
    QVERIFY(bench.savedExists(QStringLiteral("f01.txt")));
    QVERIFY(!bench.savedExists(QStringLiteral("f02.txt")));
    QVERIFY(QFile::exists(other.filePath(QStringLiteral("f02.txt"))));
    QVERIFY(QFile::exists(other.filePath(QStringLiteral("f03.txt"))));
}

void BackupRunTest::aFailedFileLeavesNoFileAndNoClearing_data() {
    QTest::addColumn<QString>("knob");
    QTest::addColumn<QString>("message");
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
    if (knob == u"drop")
        bench.server.setDropHalfWay("f02.txt");
    else if (knob == u"dotdot")
        bench.server.setListText(std::string("f01.txt######../fuori.txt######f03.txt######"));
    else
        bench.server.setStatusFor("f02.txt", knob.toInt());
    bench.click();
    QCOMPARE(bench.window.failures.size(), 1);
    QVERIFY2(bench.window.failures[0].contains(message), qPrintable(bench.window.failures[0]));
    if (knob != u"dotdot")
        QVERIFY2(bench.window.failures[0].contains(QStringLiteral("/quor/img_upload/f02.txt")),
                 qPrintable(bench.window.failures[0]));
    QCOMPARE(bench.destinationFiles(), QStringList{"f01.txt"});
    QCOMPARE(bench.saved(QStringLiteral("f01.txt")), QByteArray(100, 'x'));
    QVERIFY(
        !QFile::exists(QDir(bench.destination.path()).filePath(QStringLiteral("../fuori.txt"))));
    QCOMPARE(bench.clearings(), 0);
    QCOMPARE(bench.fetches(QStringLiteral("f03.txt")), 0);
}

void BackupRunTest::aNameNoDiskCanHoldIsRefusedAndShownShort_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("saved");
    const QString ascii = QStringLiteral(".bin");
    QTest::newRow("255 bytes") << QString(251, u'n') + ascii << true;
    QTest::newRow("256 bytes") << QString(252, u'n') + ascii << false;
    QTest::newRow("128 accented letters, 256 bytes") << QString(128, QChar(0xE8)) << false;
    QTest::newRow("folders of 4,096 bytes")
        << (QString(200, u'd') + u'/').repeated(21) + "x" << false;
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
    if (saved)
        bench.serve(name, "long");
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
    QVERIFY(failure.size() < kShownLength + 400);
    QVERIFY(bench.window.current.size() <= kShownLength + 20);
    QVERIFY(bench.window.list.section("\r\n", 0, 0).size() <= kShownLength);
    QVERIFY(failure.contains(name.left(100)) && failure.contains(name.right(100)));
    if (name.size() > kShownLength)
        QVERIFY(failure.contains(QChar(0x2026)));
    QCOMPARE(bench.destinationFiles(), QStringList{"a.txt"});
    QCOMPARE(bench.server.requests().size(), 2u); // the list and a.txt
    QCOMPARE(bench.clearings(), 0);
}

void BackupRunTest::anEndingProgramAbandonsTheEntryInHand() {
    Bench bench;
    bench.serveNumbered(3);
    bench.server.setSlowBody("f02.txt", std::chrono::milliseconds(60), 8);
    bench.window.onEntry = [&](const QString& entry) {
        if (entry == u"f02.txt")
            QTimer::singleShot(0, &bench.client, &HttpClient::abandon);
    };
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.destinationFiles(), QStringList{"f01.txt"});
    QCOMPARE(bench.fetches(QStringLiteral("f03.txt")), 0);
    QCOMPARE(bench.clearings(), 0);
}

void BackupRunTest::aMissingConfigurationEndsTheClick_data() {
    QTest::addColumn<QString>("occupant"); // what stands where dat/cfg.txt should be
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
    QCOMPARE(bench.window.failures.size(), 1);
    QVERIFY(bench.window.failures[0].endsWith(QStringLiteral("dat/cfg.txt")));
    QCOMPARE(bench.window.state, QStringLiteral("0"));
    QCOMPARE(bench.server.requests().size(), 0u);
}

void BackupRunTest::savedEntriesLetTheWindowBeServedAtMostOnceAFrame() {
    Bench bench;
    constexpr int kEntries = 150;
    ListSavedEntries(bench, kEntries);
    // Each entry takes a millisecond of the run's own clock to show, whatever the machine.
    std::chrono::steady_clock::time_point now{};
    bench.window.onEntry = [&](const QString&) { now += std::chrono::milliseconds(1); };
    BackupRun run(bench.program.path(), bench.destinationOf(), bench.window, bench.client,
                  bench.programEnd.get_token(), nullptr, [&] { return now; });
    // Counts the turns of the event loop made while the entries are shown.
    int turns = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, &turn, [&] {
        if (bench.window.entriesShown > 0 && bench.window.entriesShown < kEntries)
            ++turns;
    });
    turn.start(0);
    run.click();
    TurnUntil([&] { return !run.active(); });
    QCOMPARE(bench.window.entriesShown, kEntries);
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    QVERIFY2(turns >= 1, "no event was delivered between saved entries");
    QVERIFY2(turns <= kEntries / kFrame.count() + 1,
             qPrintable(QStringLiteral("%1 turns in %2 frames").arg(turns).arg(kEntries / 16)));
}

void BackupRunTest::aStopBetweenSavedEntriesIsHonouredAtTheNextCheck() {
    Bench bench;
    constexpr int kEntries = 200;
    ListSavedEntries(bench, kEntries);
    QStringList atStop;
    int shownAtStop = 0;
    ShowSlowly(bench, [&](const QString& entry) {
        if (entry != u"s0010.txt")
            return;
        // A click queued while no request waits: delivered between two entries.
        QTimer::singleShot(0, [&] {
            bench.run.click();
            atStop << bench.window.caption << bench.window.state;
            shownAtStop = bench.window.entriesShown;
        });
    });
    bench.click();
    QCOMPARE(atStop, (QStringList{"Salva", "0"}));
    // The entry in hand when the click came was the last one shown.
    QCOMPARE(bench.window.entriesShown, shownAtStop);
    QVERIFY(shownAtStop < kEntries);
    QCOMPARE(bench.window.caption, QStringLiteral("Riprendi"));
    QCOMPARE(bench.window.percents.last(),
             BackupRun::PercentCaption(shownAtStop * 100.0 / kEntries));
    QCOMPARE(bench.clearings(), 0);
}

void BackupRunTest::anEndingProgramBetweenSavedEntriesTouchesNothingMore() {
    Bench bench;
    constexpr int kEntries = 200;
    ListSavedEntries(bench, kEntries);
    int shownAtEnd = 0;
    ShowSlowly(bench, [&](const QString& entry) {
        if (entry == u"s0010.txt")
            QTimer::singleShot(0, [&] {
                shownAtEnd = bench.window.entriesShown;
                bench.programEnd.request_stop(); // the program's end
            });
    });
    bench.click();
    QVERIFY(shownAtEnd > 0);
    QCOMPARE(bench.window.entriesShown, shownAtEnd);
    QCOMPARE(bench.window.caption, QStringLiteral("Ferma"));
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.clearings(), 0);
}

namespace {

// Three entries through a proxy: f02.txt is answered "not now, in retryAfter seconds" once;
// the program's own waits.
std::unique_ptr<FaultProxy> NotNowForF02(Bench& bench, int retryAfter) {
    bench.serveNumbered(3);
    auto proxy = std::make_unique<FaultProxy>(static_cast<quint16>(bench.server.port()));
    bench.pointAt(proxy->baseUrl());
    const FaultProxy::Fault passes{FaultProxy::Fault::Kind::ResetAfter, 0, -1, -1};
    proxy->inject(passes); // the list
    proxy->inject(passes); // f01.txt
    proxy->inject({FaultProxy::Fault::Kind::Status, 503, retryAfter, 0});
    bench.client.setRetryPolicy({});
    return proxy;
}

} // namespace

// f02.txt is answered "not now": Attuale says so and when it is tried again; a stop click in
// that wait ends the run with f02.txt unsaved, and the next run asks for it again.
void BackupRunTest::aStopDuringAWaitToTryAgainLeavesTheEntryForTheNextRun() {
    Bench bench;
    const auto proxy = NotNowForF02(bench, 10);
    bench.window.onNote = [&] { QTimer::singleShot(0, [&] { bench.run.click(); }); };
    bench.click();
    QCOMPARE(bench.window.notes,
             QStringList{QStringLiteral("Stò salvando: f02.txt — il server ha risposto con lo "
                                        "stato HTTP 503, nuovo tentativo fra 10 s")});
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.window.caption, QStringLiteral("Riprendi"));
    QCOMPARE(bench.destinationFiles(), QStringList{"f01.txt"});
    QCOMPARE(bench.fetches(QStringLiteral("f03.txt")), 0);
    QCOMPARE(bench.clearings(), 0);

    bench.window.onNote = nullptr;
    bench.click(); // "Riprendi" with state "0": a new run
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    QCOMPARE(bench.saved(QStringLiteral("f02.txt")), QByteArray(200, 'x'));
    QCOMPARE(bench.destinationFiles().size(), 3);
    QCOMPARE(bench.clearings(), 1);
}

// The stop is clicked while f02.txt's request is on its way; its answer is "not now, in a
// minute": the run ends without that minute, f02.txt unsaved.
void BackupRunTest::aStopAskedBeforeAWaitBeginsEndsItAtOnce() {
    Bench bench;
    const auto proxy = NotNowForF02(bench, 60);
    bench.window.onEntry = [&](const QString& entry) {
        if (entry == u"f02.txt")
            bench.run.click(); // the request is on its way, no answer read yet
    };
    bench.click();
    QCOMPARE(bench.window.notes, QStringList());
    QCOMPARE(bench.window.caption, QStringLiteral("Riprendi"));
    QCOMPARE(bench.destinationFiles(), QStringList{"f01.txt"});
    QCOMPARE(bench.clearings(), 0);
}

namespace {

// Waits short enough for a test, long enough for a server that is away for a moment.
constexpr HttpClient::RetryPolicy kQuickTries{std::chrono::milliseconds(20),
                                              std::chrono::seconds(2), std::chrono::seconds(30)};

bool Asks(const QByteArray& request, const char* path) {
    return request.contains(QByteArray(" ") + path + " ");
}

} // namespace

void BackupRunTest::anUnsteadyServerStillGetsEveryFileAndOneClearing_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("notes"); // Attuale as each wait began
    QTest::newRow("every kept connection closed (FIN) after its answer") << "fin" << QStringList();
    QTest::newRow("every kept connection reset (RST) after its answer") << "rst" << QStringList();
    QTest::newRow("a body cut short once") << "cut" << QStringList();
    QTest::newRow("not now, with Retry-After: 2, once")
        << "503"
        << QStringList{"Stò salvando: f10.txt — il server ha risposto con lo stato HTTP "
                       "503, nuovo tentativo fra 2 s"};
    QTest::newRow("the proxy taking no connection for a moment") << "away" << QStringList();
    QTest::newRow("the server itself stopped and started again") << "restart" << QStringList();
}

// 50 entries through a proxy that makes the server unsteady: every file arrives whole, and the
// clearing request goes out once, at the end.
void BackupRunTest::anUnsteadyServerStillGetsEveryFileAndOneClearing() {
    QFETCH(QString, fault);
    QFETCH(QStringList, notes);
    Bench bench;
    constexpr int kEntries = 50;
    bench.serveNumbered(kEntries);
    FaultProxy proxy(static_cast<quint16>(bench.server.port()));
    bench.pointAt(proxy.baseUrl());
    bench.client.setRetryPolicy(kQuickTries);
    bool away = false;
    bool struck = false; // the fault strikes f10.txt's first request only
    if (fault == u"fin" || fault == u"rst")
        proxy.endConnections(fault == u"fin" ? FaultProxy::Ending::Closed
                                             : FaultProxy::Ending::Reset);
    proxy.onRequest = [&](const QByteArray& request) {
        if (!Asks(request, "/quor/img_upload/f10.txt") || std::exchange(struck, true))
            return;
        if (fault == u"cut")
            proxy.inject({FaultProxy::Fault::Kind::ResetAfter, 0, -1, 300});
        else if (fault == u"503")
            proxy.inject({FaultProxy::Fault::Kind::Status, 503, 2, 0});
        else if (fault == u"away")
            QTimer::singleShot(0, &proxy, [&] {
                away = true; // the request in hand is lost with its connection
                proxy.refuseFor(std::chrono::milliseconds(300));
            });
    };
    if (fault == u"restart") { // no proxy: the server's own port refuses while it is down
        bench.pointAt(QString::fromStdString(bench.server.baseUrl()));
        bench.window.onEntry = [&](const QString& entry) {
            if (entry != u"f10.txt" || std::exchange(struck, true))
                return;
            QTimer::singleShot(0, [&] {
                const int port = bench.server.port();
                bench.server.stop();
                away = true;
                QTimer::singleShot(300, [&bench, port] { QVERIFY(bench.server.start(port) > 0); });
            });
        };
    }
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.window.notes.mid(0, notes.size()), notes);
    if (fault == u"away" || fault == u"restart") // the waits while it is away are told
        QVERIFY2(away && !bench.window.notes.isEmpty(), qPrintable(bench.window.notes.join('|')));
    else
        QVERIFY2(bench.window.notes == notes, qPrintable(bench.window.notes.join('|')));
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    QCOMPARE(bench.destinationFiles().size(), kEntries);
    for (int i = 1; i <= kEntries; ++i) {
        const QString name = QStringLiteral("f%1.txt").arg(i, 2, 10, QChar(u'0'));
        QVERIFY2(bench.saved(name) == QByteArray(100 * i, 'x'), qPrintable(name));
    }
    QCOMPARE(bench.clearings(), 1);
    QVERIFY(bench.window.list.endsWith(kAnswer));
    if (fault == u"fin" || fault == u"rst") // each request but the first had to replace one
        QVERIFY2(proxy.connections() >= kEntries + 2,
                 qPrintable(QStringLiteral("%1 connections").arg(proxy.connections())));
}

void BackupRunTest::theClearingRequestGoesOutAtMostOnce_data() {
    QTest::addColumn<bool>("refused"); // true: its connection refused once; false: answer cut
    QTest::newRow("its connection refused once: sent again") << true;
    QTest::newRow("its answer cut after it went out: not sent again") << false;
}

void BackupRunTest::theClearingRequestGoesOutAtMostOnce() {
    QFETCH(bool, refused);
    Bench bench;
    bench.serveNumbered(3);
    FaultProxy proxy(static_cast<quint16>(bench.server.port()));
    bench.pointAt(proxy.baseUrl());
    bench.client.setRetryPolicy(kQuickTries);
    int lists = 0;
    proxy.onRequest = [&](const QByteArray& request) {
        // The list asked for again before the clearing goes out on the kept connection; the
        // clearing request, on a connection of its own, is refused.
        if (refused && Asks(request, QuorServer::kListPath) && ++lists == 2)
            proxy.stopListening();
        if (!refused && Asks(request, QuorServer::kClearingPath))
            proxy.inject({FaultProxy::Fault::Kind::ResetAfter, 0, -1, 0});
    };
    bench.window.onNote = [&] { proxy.listenAgain(); };
    bench.click();
    QCOMPARE(bench.destinationFiles().size(), 3);
    QCOMPARE(bench.clearings(), 1);
    if (refused) {
        // Told alone: the last entry is saved, not being tried again.
        QCOMPARE(bench.window.notes.size(), 1);
        QVERIFY2(bench.window.notes[0].startsWith(QStringLiteral("connessione rifiutata")),
                 qPrintable(bench.window.notes[0]));
        QCOMPARE(bench.window.current, QString());
        QCOMPARE(bench.window.failures, QStringList());
        QVERIFY(bench.window.list.endsWith(kAnswer));
        return;
    }
    QCOMPARE(bench.window.notes, QStringList());
    QCOMPARE(bench.window.failures.size(), 1);
    QVERIFY2(bench.window.failures[0].contains(QString::fromLatin1(QuorServer::kClearingPath)) &&
                 bench.window.failures[0].contains(QStringLiteral("senza alcuna risposta")),
             qPrintable(bench.window.failures[0]));
}

void BackupRunTest::aListThatGainedAFileDuringTheRunIsNotCleared_data() {
    QTest::addColumn<QString>("change"); // what the server's list does during the run
    QTest::addColumn<QString>("when");   // as the server is asked for this entry
    QTest::addColumn<bool>("clears");
    QTest::newRow("a file added mid-run") << "add"
                                          << "f10.txt" << false;
    QTest::newRow("a file added just before the clearing") << "add"
                                                           << "f20.txt" << false;
    QTest::newRow("a file removed") << "remove"
                                    << "f10.txt" << true;
    QTest::newRow("the same entries, one of them twice") << "twice"
                                                         << "f20.txt" << true;
    QTest::newRow("the list asked again answered 500") << "500"
                                                       << "f20.txt" << false;
    QTest::newRow("the list asked again unusable") << "unusable"
                                                   << "f20.txt" << false;
}

// The server adds a file to its list while the run saves the first list's: the clearing
// request, which would delete it unsaved, does not go out, and the next run saves it and
// clears. A list that only lost or reordered entries is cleared as before.
void BackupRunTest::aListThatGainedAFileDuringTheRunIsNotCleared() {
    QFETCH(QString, change);
    QFETCH(QString, when);
    QFETCH(bool, clears);
    Bench bench;
    bench.serveNumbered(20);
    const std::string asked = QuorServer::kUploadPrefix + when.toStdString();
    bench.server.setRequestObserver([&](const QuorServer::Request& request) {
        if (request.path != asked)
            return;
        if (change == u"add")
            bench.serve(QStringLiteral("nuovo.bin"), "la copia nuova");
        else if (change == u"remove")
            QFile::remove(bench.served.filePath(QStringLiteral("f03.txt")));
        else if (change == u"twice")
            bench.server.setListText(QuorServer::ListOfFolder(bench.served.path().toStdString()) +
                                     "f01.txt######");
        else if (change == u"500")
            bench.server.setListStatus(500);
        else
            bench.server.setListText(std::string("f01.txt######"));
    });
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.window.percents.last(), QStringLiteral("100%"));
    QCOMPARE(bench.server.countOf(QuorServer::kListPath), 2);
    QCOMPARE(bench.destinationFiles().size(), 20);
    QVERIFY(!bench.savedExists(QStringLiteral("nuovo.bin")));
    QCOMPARE(bench.clearings(), clears ? 1 : 0);
    const QString last = bench.window.list.section(QStringLiteral("\r\n"), -1);
    if (clears) {
        QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
        QCOMPARE(last, kAnswer);
        return;
    }
    QCOMPARE(bench.window.caption, QStringLiteral("Riprendi"));
    QCOMPARE(bench.window.state, QStringLiteral("1"));
    QCOMPARE(last, ListChangedNote());

    // The next run is an ordinary one: back to idle, then a run that saves the new file.
    bench.server.setRequestObserver({});
    bench.server.setListText(std::nullopt);
    bench.server.setListStatus(200);
    bench.click();
    QCOMPARE(bench.window.caption, QStringLiteral("Salva"));
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    if (change == u"add")
        QCOMPARE(bench.saved(QStringLiteral("nuovo.bin")), QByteArray("la copia nuova"));
    QCOMPARE(bench.clearings(), 1);
}

void BackupRunTest::aClearingAnsweredNotNowIsTold_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("503") << 503;
    QTest::newRow("429") << 429;
}

// The server says "not now" to the clearing request: it went out once, its answer is shown,
// and a line below it says that the server's copies may still be there.
void BackupRunTest::aClearingAnsweredNotNowIsTold() {
    QFETCH(int, status);
    Bench bench;
    bench.serveNumbered(3);
    FaultProxy proxy(static_cast<quint16>(bench.server.port()));
    bench.pointAt(proxy.baseUrl());
    bench.client.setRetryPolicy(kQuickTries);
    int clearings = 0;
    proxy.onRequest = [&](const QByteArray& request) {
        if (Asks(request, QuorServer::kClearingPath)) {
            ++clearings;
            proxy.inject({FaultProxy::Fault::Kind::Status, status, 1, 0});
        }
    };
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.window.notes, QStringList());
    QCOMPARE(clearings, 1);
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    QCOMPARE(
        bench.window.list.section(QStringLiteral("\r\n"), -1),
        ClearingRefusedNote(proxy.url(QString::fromLatin1(QuorServer::kClearingPath)), status));
    QCOMPARE(bench.destinationFiles().size(), 3);
}

// A file answered "not now" until the tries give up: the failure says how many there were.
void BackupRunTest::aStatusThatNeverPassesIsToldWithItsTries() {
    Bench bench;
    bench.serveNumbered(3);
    bench.server.setStatusFor("f02.txt", 503);
    bench.client.setRetryPolicy({std::chrono::milliseconds(1), std::chrono::milliseconds(20),
                                 std::chrono::milliseconds(300)});
    bench.click();
    QCOMPARE(bench.window.failures.size(), 1);
    const int tries = bench.fetches(QStringLiteral("f02.txt"));
    QVERIFY(tries > 1);
    QVERIFY2(bench.window.failures[0].endsWith(
                 QStringLiteral("stato HTTP 503 (dopo %1 tentativi).").arg(tries)),
             qPrintable(bench.window.failures[0]));
    QCOMPARE(bench.destinationFiles(), QStringList{"f01.txt"});
    QCOMPARE(bench.clearings(), 0);
}

void BackupRunTest::aLargeFileCutShortIsResumedIntoItsFile_data() {
    QTest::addColumn<bool>("changed"); // a new version of the file stands there before the rest
    QTest::newRow("its rest appended") << false;
    QTest::newRow("a new version written from its start") << true;
}

// A 16 MiB file from nginx, cut at 60 % on its way into the destination: the file saved is the
// server's, byte for byte, and the clearing request goes out once.
void BackupRunTest::aLargeFileCutShortIsResumedIntoItsFile() {
    QFETCH(bool, changed);
    constexpr int kSize = 16 << 20;
    const auto noise = [](int size, int seed) {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        return bytes;
    };
    const QByteArray first = noise(kSize, 1);
    const QByteArray second = noise(kSize + 4, 2); // another length: another ETag
    QuorFolder served;
    WriteFile(served.file(QStringLiteral("a.txt")), "a");
    WriteFile(served.file(QStringLiteral("video.bin")), first);
    served.list({QStringLiteral("a.txt"), QStringLiteral("video.bin")});
    NginxServer nginx(served.root.path());
    QVERIFY2(nginx.running(), "nginx did not start");
    FaultProxy proxy(nginx.port());
    int asked = 0, clearings = 0;
    proxy.onRequest = [&](const QByteArray& request) {
        clearings += Asks(request, QuorServer::kClearingPath);
        if (!Asks(request, "/quor/img_upload/video.bin"))
            return;
        if (++asked == 1)
            proxy.inject({FaultProxy::Fault::Kind::ResetAfter, 0, -1, kSize * 6 / 10});
        else if (changed && asked == 2)
            WriteFile(served.file(QStringLiteral("video.bin")), second);
    };
    Bench bench;
    bench.pointAt(proxy.baseUrl());
    bench.client.setRetryPolicy(kQuickTries);
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    QCOMPARE(asked, 2);
    QCOMPARE(bench.destinationFiles(), (QStringList{"a.txt", "video.bin"}));
    QVERIFY(bench.saved(QStringLiteral("video.bin")) == (changed ? second : first));
    if (!changed)
        QVERIFY2(proxy.bytesSent() < kSize * 3 / 2, qPrintable(QString::number(proxy.bytesSent())));
    QCOMPARE(clearings, 1);
}

void BackupRunTest::aRunEndsWithItsOwnerWhereverItWaits_data() {
    QTest::addColumn<QString>("waiting"); // what the run waits for when its owner goes
    QTest::newRow("a transfer") << "transfer";
    QTest::newRow("a sync") << "sync";
    QTest::newRow("the window's turn") << "turn";
}

// The run's owner is destroyed while the run is suspended: the run ends there and then,
// touches nothing more, and nothing resumes it afterwards (the sanitizers watch).
void BackupRunTest::aRunEndsWithItsOwnerWhereverItWaits() {
    QFETCH(QString, waiting);
    Bench bench;
    SlowSyncDisk disk(std::chrono::milliseconds(300));
    std::optional<BackupRun> run(std::in_place, bench.program.path(), bench.destinationOf(),
                                 bench.window, bench.client, bench.programEnd.get_token(), &disk);
    std::function<bool()> waits; // true once the run waits where the row says
    if (waiting == u"turn") {
        ListSavedEntries(bench, 200);
        ShowSlowly(bench);
        waits = [&] { return bench.window.entriesShown > 0; };
    } else {
        bench.serveNumbered(3);
        if (waiting == u"transfer")
            bench.server.setSlowBody("f02.txt", std::chrono::milliseconds(60), 8);
        waits = [&] {
            return waiting == u"sync" ? disk.begun.load() : bench.window.entriesShown == 2;
        };
    }
    run->click();
    TurnUntil([&] { return waits() || !run->active(); });
    QVERIFY(run->active());
    const int shown = bench.window.entriesShown;
    const QString caption = bench.window.caption;
    run.reset();
    QTest::qWait(100); // whatever was posted for the run is delivered to nobody
    QCOMPARE(bench.window.entriesShown, shown);
    QCOMPARE(bench.window.caption, caption);
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.clearings(), 0);
    if (waiting == u"transfer") {
        QCOMPARE(bench.destinationFiles(), QStringList{"f01.txt"});
        QCOMPARE(bench.fetches(QStringLiteral("f03.txt")), 0);
    } else if (waiting == u"sync") {
        // Every body was whole: each is named before the run lets go.
        QCOMPARE(bench.destinationFiles().size(), 3);
    }
}

QTEST_MAIN(BackupRunTest)
#include "backup_run_test.moc"
