// The files of later entries are asked for while an entry is handled, and still everything the
// operator sees, every name and every failure follows the list's order, entry by entry.
#include "backup/run/tests/run_bench.h"
#include "backup/run/tests/saving_kit.h"
#include "backup/run/tests/test_disks.h"
#include "testsupport/fault_proxy.h"
#include "testsupport/nginx_server.h"
#include "testsupport/quor_folder.h"

#include <QProcess>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A run of bench's in a process of its own, for the test to kill.
void StartRunToKill(QProcess& run, const Bench& bench, bool temporaryNames) {
    run.start(QStringLiteral(RUN_UNTIL_KILLED),
              {QString::fromStdString(bench.program.path().string()), bench.destination.path(),
               temporaryNames ? "temporary-names" : "unnamed-files"});
}

// How many of the files after `last` the server was asked for.
int FetchesAfter(const Bench& bench, int last, int count) {
    int asked = 0;
    for (int i = last + 1; i <= count; ++i)
        asked += bench.fetches(Numbered(i));
    return asked;
}

} // namespace

class BackupRunAheadTest : public QObject {
    Q_OBJECT
  private slots:
    void showsEveryEntryInTheListsOrder();
    void aFileThatAppearsBeforeItsTurnIsKeptBeside();
    void aStopNamesNothingPastTheEntryInHand_data();
    void aStopNamesNothingPastTheEntryInHand();
    void aFailureIsToldAtItsTurnAndNamesNothingAfter_data();
    void aFailureIsToldAtItsTurnAndNamesNothingAfter();
    void aServerThatTurnsAwayASecondRequestIsAskedOneAtATime();
    void aChangedFolderOnAnotherDiskGetsItsFilesFetchedAgain();
    void aKillWithRequestsInFlightLeavesNoPartOfAnyFile_data();
    void aKillWithRequestsInFlightLeavesNoPartOfAnyFile();
    void wholeBodiesAreNamedWhileTheTurnIsHeld_data();
    void wholeBodiesAreNamedWhileTheTurnIsHeld();
    void syncsBeforeNamingWhenBodiesArriveOutOfOrder_data();
    void syncsBeforeNamingWhenBodiesArriveOutOfOrder();
    void aRequestNarrowedOutIsAskedAnewAtItsTurn();
    void anEarlyBodyThatCouldNotBeWrittenIsToldAtItsTurn();
    void streamsBeyondAGoawayAreAskedAgain();
    void aLowerStreamLimitIsObeyedFromThenOn();
};

// f02.txt comes slowly and f03.txt overtakes it: the window still shows f01, f02, f03... in
// the order of their steps, and every file is the server's.
void BackupRunAheadTest::showsEveryEntryInTheListsOrder() {
    Bench bench;
    bench.serveNumbered(6);
    bench.server.setSlowBody("f02.txt", 30ms, 5);
    bench.window.keepSteps = true;
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    const std::vector<std::string> answered = bench.server.answered();
    const auto at = [&](const char* path) {
        return std::find(answered.begin(), answered.end(), path) - answered.begin();
    };
    QVERIFY(at("/quor/img_upload/f03.txt") < at("/quor/img_upload/f02.txt"));
    QVERIFY(bench.server.maxInFlight() > 1);

    const QStringList percents{"17%", "33%", "50%", "67%", "83%", "100%"};
    QStringList expected;
    for (int i = 1; i <= 6; ++i) {
        expected << QStringLiteral("Attuale Stò salvando: ") + Numbered(i)
                 << QStringLiteral("Elencofile ") + Numbered(i)
                 << QStringLiteral("perc ") + percents[i - 1]
                 << QStringLiteral("barra %1").arg(40 * i);
        if (i > 3)
            expected << QStringLiteral("colore");
    }
    QCOMPARE(bench.window.steps, expected);
    ExpectNumbered(bench, 1, 6);
    QCOMPARE(bench.clearings(), 1);
}

// While f02.txt comes, a file named f03.txt appears in the folder: the body of f03.txt that was
// asked for ahead is never named over it, nor asked for again; it is the server's, so it is kept
// beside it, and the operator is told.
void BackupRunAheadTest::aFileThatAppearsBeforeItsTurnIsKeptBeside() {
    Bench bench;
    bench.serveNumbered(5);
    bench.server.setSlowBody("f02.txt", 30ms, 5);
    bench.window.onEntry = [&](const QString& entry) {
        if (entry == Numbered(2))
            WriteFile(bench.destination.filePath(Numbered(3)), "mine");
    };
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.fetches(Numbered(3)), 1);
    QCOMPARE(bench.saved(Numbered(3)), QByteArray("mine"));
    QCOMPARE(bench.saved(QStringLiteral("f03 (2).txt")), QByteArray(300, 'x'));
    QCOMPARE(bench.saved(Numbered(4)), QByteArray(400, 'x'));
    QCOMPARE(bench.destinationFiles().size(), 6); // nothing else, under any name
    QVERIFY(bench.window.list.endsWith(
        QStringLiteral("Il file \"f03.txt\" nella cartella era un altro file: quello del server "
                       "è stato salvato come \"f03 (2).txt\".")));
    QCOMPARE(bench.clearings(), 1);
}

void BackupRunAheadTest::aStopNamesNothingPastTheEntryInHand_data() {
    AddDiskKinds();
}

// The stop is clicked while f03.txt is in hand and later files are on their way or waiting:
// f01 to f03 are named, nothing else stays under any name, and the next run saves the rest.
void BackupRunAheadTest::aStopNamesNothingPastTheEntryInHand() {
    QFETCH(bool, temporaryNames);
    const std::unique_ptr<ombrix::Disk> disk = DiskFor(temporaryNames);
    Bench bench(disk.get());
    bench.serveNumbered(10);
    bench.server.setSlowBody("f03.txt", 30ms, 5);
    bench.window.onEntry = [&](const QString& entry) {
        if (entry == Numbered(3))
            QTimer::singleShot(0, [&] { bench.run.click(); });
    };
    bench.click();
    QCOMPARE(bench.window.caption, QStringLiteral("Riprendi"));
    QCOMPARE(bench.window.percents.last(), QStringLiteral("30%"));
    QVERIFY(FetchesAfter(bench, 3, 10) > 0); // the case is real: later files were asked for
    ExpectNumbered(bench, 1, 3);
    QCOMPARE(bench.clearings(), 0);

    bench.window.onEntry = nullptr;
    bench.server.clearEntryKnobs();
    bench.server.clearLog();
    bench.click();
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    QCOMPARE(bench.fetches(Numbered(3)), 0);
    ExpectNumbered(bench, 1, 10);
    QCOMPARE(bench.clearings(), 1);
}

void BackupRunAheadTest::aFailureIsToldAtItsTurnAndNamesNothingAfter_data() {
    AddDiskKinds();
}

// f05.txt fails for good while f06 to f09 are on their way: f01 to f04 are saved and shown,
// the failure names f05, nothing after it is named, and nothing is cleared.
void BackupRunAheadTest::aFailureIsToldAtItsTurnAndNamesNothingAfter() {
    QFETCH(bool, temporaryNames);
    const std::unique_ptr<ombrix::Disk> disk = DiskFor(temporaryNames);
    Bench bench(disk.get());
    bench.serveNumbered(9);
    bench.server.setStatusFor("f05.txt", 404);
    for (int i = 6; i <= 9; ++i)
        bench.server.setSlowBody(Numbered(i).toStdString(), 20ms, 5);
    QStringList shown;
    bench.window.onEntry = [&](const QString& entry) { shown << entry; };
    bench.click();
    QCOMPARE(bench.window.failures.size(), 1);
    QVERIFY2(bench.window.failures[0].contains(QStringLiteral("\"f05.txt\"")) &&
                 bench.window.failures[0].contains(QStringLiteral("404")),
             qPrintable(bench.window.failures[0]));
    QCOMPARE(shown, (QStringList{"f01.txt", "f02.txt", "f03.txt", "f04.txt", "f05.txt"}));
    QVERIFY(FetchesAfter(bench, 5, 9) > 0);
    ExpectNumbered(bench, 1, 4);
    QCOMPARE(bench.clearings(), 0);
}

// A server that answers "not now" to a request made while it answers another: once it has
// said so, it is asked one request at a time; the run still saves every file whole. The
// requests sent before its answer reached the client may still arrive after it, in any order
// (each on a connection of its own): at most five, the six connections the run keeps to a
// server over HTTP/1.1 (fetch_window.h) less the one turned away.
void BackupRunAheadTest::aServerThatTurnsAwayASecondRequestIsAskedOneAtATime() {
    Bench bench;
    bench.serveNumbered(12);
    // f02.txt is asked for while f01.txt comes, and both take a while: whichever reaches the
    // server second is turned away, however busy the machine
    bench.server.setSlowBody("f01.txt", 20ms, 5);
    bench.server.setSlowBody("f02.txt", 20ms, 5);
    bench.server.setOneAtATime(true);
    // A "not now" is tried again, once the server has seen the end of a request the client
    // gave up on (its body is sent 20 ms at a time)
    bench.client.setRetryPolicy({50ms, 50ms, 60s});
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    ExpectNumbered(bench, 1, 12);
    const std::vector<QuorServer::Request> log = bench.server.requests();
    const auto first =
        std::find_if(log.begin(), log.end(), [](const auto& r) { return r.turnedAway; });
    QVERIFY(first != log.end()); // the case is real
    constexpr int kSentBeforeItWasHeard = 5;
    for (auto request =
             first + 1 + std::min<std::ptrdiff_t>(kSentBeforeItWasHeard, log.end() - first - 1);
         request != log.end(); ++request)
        QVERIFY2(request->inFlight == 1, request->path.c_str());
}

// "Cambia Directory" onto another disk while f02.txt is in hand: f01 and f02 stay where they
// were begun, every later file goes to the new folder, whole, and nothing is left behind.
void BackupRunAheadTest::aChangedFolderOnAnotherDiskGetsItsFilesFetchedAgain() {
    SmallDisk other("size=16m");
    if (!other.mounted)
        QSKIP("A tmpfs cannot be mounted here (it takes root in a mount namespace that allows "
              "it): the change onto another disk is not tried.");
    Bench bench;
    bench.serveNumbered(8);
    bench.server.setSlowBody("f02.txt", 30ms, 5);
    bench.window.onEntry = [&](const QString& entry) {
        if (entry == Numbered(2))
            bench.window.folder = other.mountPoint.path();
    };
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    ExpectNumbered(bench, 1, 2);
    QStringList later;
    for (int i = 3; i <= 8; ++i) {
        later << Numbered(i);
        QFile file(QDir(other.mountPoint.path()).filePath(Numbered(i)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(100 * i, 'x'));
    }
    QCOMPARE(FilesBelow(other.mountPoint.path()), later);
    QCOMPARE(bench.clearings(), 1);
}

void BackupRunAheadTest::aKillWithRequestsInFlightLeavesNoPartOfAnyFile_data() {
    AddDiskKinds();
}

// The run is killed while f03.txt stalls and later files have come or are coming: the next
// run leaves no part of any file under any name, and every file is the server's.
void BackupRunAheadTest::aKillWithRequestsInFlightLeavesNoPartOfAnyFile() {
    QFETCH(bool, temporaryNames);
    const std::unique_ptr<ombrix::Disk> disk = DiskFor(temporaryNames);
    Bench bench(disk.get());
    bench.serveNumbered(10);
    bench.server.setStalledBody("f03.txt");
    QProcess run;
    StartRunToKill(run, bench, temporaryNames);
    QTRY_VERIFY_WITH_TIMEOUT(bench.fetches(Numbered(3)) == 1 && FetchesAfter(bench, 3, 10) > 1,
                             10000);
    QTest::qWait(50); // the bodies that come meanwhile wait in their files
    run.kill();
    QVERIFY(run.waitForFinished(5000));

    bench.server.clearEntryKnobs();
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    ExpectNumbered(bench, 1, 10);
    QCOMPARE(bench.clearings(), 1);
}

void BackupRunAheadTest::wholeBodiesAreNamedWhileTheTurnIsHeld_data() {
    AddDiskKinds();
}

// f06.txt's answer never comes while the files before it are whole: they take their names all
// the same, within about a second, so that a kill then loses none of them.
void BackupRunAheadTest::wholeBodiesAreNamedWhileTheTurnIsHeld() {
    QFETCH(bool, temporaryNames);
    const std::unique_ptr<ombrix::Disk> disk = DiskFor(temporaryNames);
    Bench bench(disk.get());
    bench.serveNumbered(10);
    bench.server.setStalledBody("f06.txt");
    QProcess run;
    StartRunToKill(run, bench, temporaryNames);
    const QStringList before{Numbered(1), Numbered(2), Numbered(3), Numbered(4), Numbered(5)};
    const auto named = [&bench] { // the later bodies wait in files of temporary names
        return QDir(bench.destination.path()).entryList(QDir::Files);
    };
    QTRY_VERIFY_WITH_TIMEOUT(bench.fetches(Numbered(6)) == 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(named(), before, 10000);
    run.kill();
    QVERIFY(run.waitForFinished(5000));
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(bench.saved(Numbered(i)), QByteArray(100 * i, 'x'));
}

void BackupRunAheadTest::syncsBeforeNamingWhenBodiesArriveOutOfOrder_data() {
    AddDiskKinds();
}

// Every third body comes slowly, so that later ones overtake it: each file still takes its
// name only after a sync, and the clearing request goes out after the last sync.
void BackupRunAheadTest::syncsBeforeNamingWhenBodiesArriveOutOfOrder() {
    QFETCH(bool, temporaryNames);
    EitherRecordingDisk disk(temporaryNames);
    Bench bench(disk.disk());
    bench.serveNumbered(30);
    for (int i = 1; i <= 30; i += 3)
        bench.server.setSlowBody(Numbered(i).toStdString(), 5ms, 4);
    bench.server.setRequestObserver([&](const QuorServer::Request& request) {
        if (request.path == QuorServer::kClearingPath)
            disk.note("clear");
    });
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    ExpectNumbered(bench, 1, 30);
    const std::vector<std::string> log = disk.events();
    QCOMPARE(log.back(), std::string("clear"));
    const auto [opens, syncs, names] = ExpectASyncBeforeEachName(log);
    QCOMPARE(names.size(), std::size_t(30));
    QVERIFY(syncs.back() > names.back());
}

// f02.txt is asked for ahead while f01.txt is answered 503: the window narrows to one and the
// request for f02, which never ends on its own (a head that never comes), is cancelled. At its
// turn f02 is asked for anew, with nothing told of the request that was cancelled, and every
// file is saved.
void BackupRunAheadTest::aRequestNarrowedOutIsAskedAnewAtItsTurn() {
    Bench bench;
    bench.serveNumbered(3);
    FaultProxy proxy(static_cast<quint16>(bench.server.port()));
    bench.pointAt(proxy.baseUrl());
    int f01Asked = 0;
    proxy.onRequest = [&](const QByteArray& request) {
        if (request.contains(" /quor/img_upload/f01.txt ") && f01Asked++ == 0)
            proxy.inject({.kind = FaultProxy::Fault::Kind::Status, .status = 503});
        else if (request.contains(" /quor/img_upload/f02.txt ") && f01Asked < 2)
            proxy.inject({.kind = FaultProxy::Fault::Kind::Trickle,
                          .answer = "HTTP/1.1 200 OK\r\n",
                          .trickle = "X-Riempitivo: aaaa\r\n"});
    };
    bench.client.setRetryPolicy({20ms, 40ms, 60s});
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    QCOMPARE(bench.window.notes.size(), 1); // f01's 503 alone
    QVERIFY2(bench.window.notes[0].contains(QStringLiteral("f01.txt")),
             qPrintable(bench.window.notes[0]));
    ExpectNumbered(bench, 1, 3);
    QCOMPARE(bench.fetches(QStringLiteral("f02.txt")), 1); // the server saw it asked anew, once
    QCOMPARE(bench.clearings(), 1);
}

// f02.txt's file cannot be made when it is asked for ahead: its body's failure is its own, told
// at its turn and naming the file, after f01 is saved; it is not asked for again, and nothing
// is cleared.
void BackupRunAheadTest::anEarlyBodyThatCouldNotBeWrittenIsToldAtItsTurn() {
    SecondFileRefusedDisk disk;
    Bench bench(&disk);
    bench.serveNumbered(3);
    QStringList shown;
    bench.window.onEntry = [&](const QString& entry) { shown << entry; };
    bench.click();
    QCOMPARE(bench.window.failures.size(), 1);
    QVERIFY2(bench.window.failures[0].startsWith(QStringLiteral("Impossibile scrivere il file ")) &&
                 bench.window.failures[0].contains(QStringLiteral("f02.txt")),
             qPrintable(bench.window.failures[0]));
    QCOMPARE(shown, (QStringList{"f01.txt", "f02.txt"}));
    QCOMPARE(bench.saved(QStringLiteral("f01.txt")), QByteArray(100, 'x'));
    QCOMPARE(bench.fetches(QStringLiteral("f02.txt")), 1);
    QCOMPARE(bench.clearings(), 0);
}

// nginx over HTTP/2 in front of the server ends each connection after seven requests (GOAWAY),
// while more of the run's streams are open on it than it answers: those are asked again on the
// next connection, not counted as tries (the run is given one). Every file is whole, and the
// clearing request goes out once.
void BackupRunAheadTest::streamsBeyondAGoawayAreAskedAgain() {
    Bench bench;
    bench.serveNumbered(40);
    QTemporaryDir root;
    NginxServer nginx(root.path(),
                      NginxServer::Tls{.certificate = TEST_CERTIFICATE,
                                       .key = TEST_CERTIFICATE_KEY,
                                       .passTo = static_cast<quint16>(bench.server.port()),
                                       .requests = 7});
    QVERIFY(nginx.running());
    FaultProxy relay(nginx.port()); // counts the connections, the bytes passing unread
    relay.relayCuttingFirst(0, 0);
    QString url = relay.baseUrl();
    url.replace(QStringLiteral("http:"), QStringLiteral("https:"));
    bench.pointAt(url);
    bench.client.setTrustedCertificates(QStringLiteral(TEST_CERTIFICATE));
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    ExpectNumbered(bench, 1, 40);
    QCOMPARE(bench.clearings(), 1);
    QVERIFY2(relay.connections() >= 6, qPrintable(QString::number(relay.connections())));
}

// A server over HTTP/2 that takes 100 streams at a connection's start lowers that to one in
// SETTINGS sent with its answer to the list: from the client's acknowledgement on, never more
// than one of the run's requests is open on it, none has to be refused, and every file is saved
// with its one try.
void BackupRunAheadTest::aLowerStreamLimitIsObeyedFromThenOn() {
    QuorFolder served;
    QStringList names;
    for (int i = 1; i <= 40; ++i) {
        WriteFile(served.file(Numbered(i)), QByteArray(100 * i, 'x'));
        names << Numbered(i);
    }
    served.list(names);
    QProcess server;
    server.start(QStringLiteral(STREAM_LIMIT_SERVER),
                 {served.root.path(), TEST_CERTIFICATE, TEST_CERTIFICATE_KEY, "1"});
    const auto end = qScopeGuard([&] {
        server.kill();
        server.waitForFinished();
    });
    QVERIFY(server.waitForReadyRead(5000));
    const QString port = QString::fromLatin1(server.readLine().trimmed());
    Bench bench;
    bench.pointAt(QStringLiteral("https://127.0.0.1:") + port);
    bench.client.setTrustedCertificates(QStringLiteral(TEST_CERTIFICATE));
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    ExpectNumbered(bench, 1, 40);
    server.waitForReadyRead(100);
    const QList<QByteArray> told = server.readAll().split('\n');
    QVERIFY(!told.contains("refused"));
    int after = 0, clearings = 0;
    for (const QByteArray& line : told) {
        const QList<QByteArray> stream = line.split(' '); // stream OPEN LOWERED PATH
        if (stream.size() != 4)
            continue;
        clearings += stream[3].endsWith("cancellacopie.php") ? 1 : 0;
        if (stream[2] == "1" && !stream[3].endsWith("cancellacopie.php")) {
            ++after;
            QVERIFY2(stream[1] == "1", line.constData());
        }
    }
    QCOMPARE(after, 41); // the files and the list asked again, each once
    QCOMPARE(clearings, 1);
}

QTEST_GUILESS_MAIN(BackupRunAheadTest)
#include "backup_run_ahead_test.moc"
