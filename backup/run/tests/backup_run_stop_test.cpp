// The backup run stopped: a stop click after the entry in hand or during a wait, the program's
// end, the run's owner going, and the window's turns between saved entries.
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
#include "testsupport/recorded_files.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace ombrix;
using namespace shared;

class BackupRunStopTest : public QObject {
    Q_OBJECT
  private slots:
    void stopsAfterTheEntryInHandAndResumes();
    void aStopDuringTheLastEntryStillFinishes();
    void aStopAfterTheLastTurnSendsNoClearing_data();
    void aStopAfterTheLastTurnSendsNoClearing();
    void anEndingProgramAbandonsTheEntryInHand();
    void savedEntriesLetTheWindowBeServedAtMostOnceAFrame();
    void aStopBetweenSavedEntriesIsHonouredAtTheNextCheck();
    void anEndingProgramBetweenSavedEntriesTouchesNothingMore();
    void aStopDuringAWaitToTryAgainLeavesTheEntryForTheNextRun();
    void aStopAskedBeforeAWaitBeginsEndsItAtOnce();
    void aRunMadeOnceTheProgramIsEndingStartsNothing();
    void aRunEndsWithItsOwnerWhereverItWaits_data();
    void aRunEndsWithItsOwnerWhereverItWaits();
};

namespace {

// A list of count entries whose files are in the destination already; each entry takes a
// millisecond to show, so that the run outlasts several frames on any machine.
void ListSavedEntries(Bench& bench, int count) {
    QByteArray list;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names << QStringLiteral("s%1.txt").arg(i, 4, 10, QChar(u'0'));
        QFile file(bench.destination.filePath(names.last()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        list += names.last().toUtf8() + "######";
    }
    bench.server.setListText(list.toStdString());
    RecordAsSaved(bench.program.path(), bench.destination.path(), bench.baseUrl(), names);
}

void ShowSlowly(Bench& bench, std::function<void(const QString&)> then = {}) {
    bench.window.onEntry = [then](const QString& entry) {
        QThread::msleep(1);
        if (then)
            then(entry);
    };
}

} // namespace

void BackupRunStopTest::stopsAfterTheEntryInHandAndResumes() {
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

void BackupRunStopTest::aStopDuringTheLastEntryStillFinishes() {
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

void BackupRunStopTest::anEndingProgramAbandonsTheEntryInHand() {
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
    QCOMPARE(bench.fetches(QStringLiteral("f02.txt")), 1); // never asked again after the end
    // Asked for ahead of its turn at most, never at it.
    QVERIFY(bench.fetches(QStringLiteral("f03.txt")) <= 1);
    QCOMPARE(bench.clearings(), 0);
}

void BackupRunStopTest::savedEntriesLetTheWindowBeServedAtMostOnceAFrame() {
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

void BackupRunStopTest::aStopBetweenSavedEntriesIsHonouredAtTheNextCheck() {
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
    QCOMPARE(bench.window.percents.last(), ProgressLook::Caption(shownAtStop * 100.0 / kEntries));
    QCOMPARE(bench.clearings(), 0);
}

void BackupRunStopTest::anEndingProgramBetweenSavedEntriesTouchesNothingMore() {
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
void BackupRunStopTest::aStopDuringAWaitToTryAgainLeavesTheEntryForTheNextRun() {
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
    // Asked for ahead of its turn at most, never at it.
    QVERIFY(bench.fetches(QStringLiteral("f03.txt")) <= 1);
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
void BackupRunStopTest::aStopAskedBeforeAWaitBeginsEndsItAtOnce() {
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

// The program's end came before the run was made (a window closed first): its click asks for
// nothing and saves nothing.
void BackupRunStopTest::aRunMadeOnceTheProgramIsEndingStartsNothing() {
    Bench bench;
    bench.serveNumbered(2);
    bench.programEnd.request_stop();
    BackupRun run(bench.program.path(), bench.destinationOf(), bench.window, bench.client,
                  bench.programEnd.get_token());
    run.click();
    QVERIFY(!run.active());
    QCOMPARE(bench.server.countOf(QuorServer::kListPath), 0);
    QCOMPARE(bench.destinationFiles(), QStringList());
    QCOMPARE(bench.window.caption, QStringLiteral("Salva"));
}

void BackupRunStopTest::aRunEndsWithItsOwnerWhereverItWaits_data() {
    QTest::addColumn<QString>("waiting"); // what the run waits for when its owner goes
    QTest::newRow("a transfer") << "transfer";
    QTest::newRow("a sync") << "sync";
    QTest::newRow("the window's turn") << "turn";
}

// The run's owner is destroyed while the run is suspended: the run ends there and then,
// touches nothing more, and nothing resumes it afterwards (the sanitizers watch).
void BackupRunStopTest::aRunEndsWithItsOwnerWhereverItWaits() {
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
        QVERIFY(bench.fetches(QStringLiteral("f03.txt")) <= 1); // ahead of its turn at most
    } else if (waiting == u"sync") {
        // Every body was whole: each is named before the run lets go.
        QCOMPARE(bench.destinationFiles().size(), 3);
    }
}

void BackupRunStopTest::aStopAfterTheLastTurnSendsNoClearing_data() {
    QTest::addColumn<QString>("when");
    QTest::newRow("while the list asked again is awaited") << "awaited";
    QTest::newRow("while it waits to be asked again") << "waiting";
}

// Every entry is saved and the run asks for the list again before the clearing request; a
// stop click then means no clearing request: the window ends as after a stop while the last
// entry was in hand, and the next click starts a run that clears.
void BackupRunStopTest::aStopAfterTheLastTurnSendsNoClearing() {
    QFETCH(QString, when);
    Bench bench;
    bench.serveNumbered(3);
    bench.client.setRetryPolicy(
        {std::chrono::seconds(60), std::chrono::seconds(60), std::chrono::seconds(300)});
    std::atomic<int> lists{0};
    std::atomic<bool> clicked{false};
    bench.server.setRequestObserver([&](const QuorServer::Request& request) {
        if (request.path != QuorServer::kListPath || ++lists != 2)
            return;
        if (when == u"waiting") {
            bench.server.setListStatus(503);
            return;
        }
        // The answer is held until the click is handled on the run's thread.
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                bench.run.click();
                clicked = true;
            },
            Qt::QueuedConnection);
        for (int i = 0; i < 200 && !clicked; ++i)
            QThread::msleep(50);
    });
    bench.window.onNote = [&] { bench.run.click(); }; // the wait to ask again begins
    bench.click();
    QCOMPARE(lists.load(), 2);
    QCOMPARE(bench.destinationFiles().size(), 3);
    QCOMPARE(bench.clearings(), 0);
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    QCOMPARE(bench.window.state, QStringLiteral("0"));
    QCOMPARE(bench.window.failures, QStringList());
    if (when == u"waiting") { // the wait names what it waits for, and why
        const QString listUrl =
            QString::fromStdString(bench.server.baseUrl()) + QLatin1String(QuorServer::kListPath);
        QCOMPARE(bench.window.notes,
                 QStringList{QStringLiteral("il server ha risposto con lo stato HTTP 503 (%1), "
                                            "nuovo tentativo fra 60 s")
                                 .arg(listUrl)});
    }

    bench.server.setRequestObserver({});
    bench.server.setListStatus(200);
    bench.window.onNote = {};
    bench.click();
    QCOMPARE(bench.clearings(), 1);
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
}

QTEST_MAIN(BackupRunStopTest)
#include "backup_run_stop_test.moc"
