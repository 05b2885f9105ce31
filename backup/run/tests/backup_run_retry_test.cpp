// The backup run against an unsteady server: tries again, resumed bodies, the list asked for
// again, and the clearing request sent at most once.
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

class BackupRunRetryTest : public QObject {
    Q_OBJECT
  private slots:
    void anUnsteadyServerStillGetsEveryFileAndOneClearing_data();
    void anUnsteadyServerStillGetsEveryFileAndOneClearing();
    void theClearingRequestGoesOutAtMostOnce_data();
    void theClearingRequestGoesOutAtMostOnce();
    void aListThatGainedAFileDuringTheRunIsNotCleared_data();
    void aListThatGainedAFileDuringTheRunIsNotCleared();
    void aClearingAnsweredNotNowIsTold_data();
    void aClearingAnsweredNotNowIsTold();
    void aStatusThatNeverPassesIsToldWithItsTries();
    void aServerThatAllowsOneConnectionGetsEveryFileAndOneClearing_data();
    void aServerThatAllowsOneConnectionGetsEveryFileAndOneClearing();
    void everyTryCountsTheOnesMadeAheadIncluded_data();
    void everyTryCountsTheOnesMadeAheadIncluded();
    void aLargeFileCutShortIsResumedIntoItsFile_data();
    void aLargeFileCutShortIsResumedIntoItsFile();
};

namespace {

// Waits short enough for a test, long enough for a server that is away for a moment.
constexpr HttpClient::RetryPolicy kQuickTries{std::chrono::milliseconds(20),
                                              std::chrono::seconds(2), std::chrono::seconds(30)};

bool Asks(const QByteArray& request, const char* path) {
    return request.contains(QByteArray(" ") + path + " ");
}

} // namespace

void BackupRunRetryTest::anUnsteadyServerStillGetsEveryFileAndOneClearing_data() {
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

namespace {

struct Unsteadiness {
    bool away = false;   // the server was away for a moment
    bool struck = false; // the fault strikes f10.txt's first request only
};

// The fault the row names, on f10.txt's first request or on every connection.
void MakeUnsteady(Bench& bench, FaultProxy& proxy, const QString& fault, Unsteadiness& state) {
    if (fault == u"fin" || fault == u"rst")
        proxy.endConnections(fault == u"fin" ? FaultProxy::Ending::Closed
                                             : FaultProxy::Ending::Reset);
    proxy.onRequest = [&proxy, &state, fault](const QByteArray& request) {
        if (!Asks(request, "/quor/img_upload/f10.txt") || std::exchange(state.struck, true))
            return;
        if (fault == u"cut")
            proxy.inject({FaultProxy::Fault::Kind::ResetAfter, 0, -1, 300});
        else if (fault == u"503")
            proxy.inject({FaultProxy::Fault::Kind::Status, 503, 2, 0});
        else if (fault == u"away")
            QTimer::singleShot(0, &proxy, [&proxy, &state] {
                state.away = true; // the request in hand is lost with its connection
                proxy.refuseFor(std::chrono::milliseconds(300));
            });
    };
    if (fault != u"restart")
        return;
    bench.pointAt(QString::fromStdString(bench.server.baseUrl())); // the server's own port
    bench.window.onEntry = [&bench, &state](const QString& entry) {
        if (entry != u"f10.txt" || std::exchange(state.struck, true))
            return;
        QTimer::singleShot(0, [&bench, &state] {
            const int port = bench.server.port();
            bench.server.stop(); // its port refuses while it is down
            state.away = true;
            QTimer::singleShot(300, [&bench, port] { QVERIFY(bench.server.start(port) > 0); });
        });
    };
}

} // namespace

// 50 entries through a proxy that makes the server unsteady: every file arrives whole, and the
// clearing request goes out once, at the end.
void BackupRunRetryTest::anUnsteadyServerStillGetsEveryFileAndOneClearing() {
    QFETCH(QString, fault);
    QFETCH(QStringList, notes);
    Bench bench;
    constexpr int kEntries = 50;
    bench.serveNumbered(kEntries);
    FaultProxy proxy(static_cast<quint16>(bench.server.port()));
    bench.pointAt(proxy.baseUrl());
    bench.client.setRetryPolicy(kQuickTries);
    Unsteadiness unsteady;
    const bool& away = unsteady.away;
    MakeUnsteady(bench, proxy, fault, unsteady);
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

void BackupRunRetryTest::theClearingRequestGoesOutAtMostOnce_data() {
    QTest::addColumn<bool>("refused"); // true: its connection refused once; false: answer cut
    QTest::newRow("its connection refused once: sent again") << true;
    QTest::newRow("its answer cut after it went out: not sent again") << false;
}

void BackupRunRetryTest::theClearingRequestGoesOutAtMostOnce() {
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

void BackupRunRetryTest::aListThatGainedAFileDuringTheRunIsNotCleared_data() {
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

namespace {

// The server's list changes as change says when the server is asked for the entry when.
void ChangeTheListWhenAsked(Bench& bench, const QString& change, const QString& when) {
    const std::string asked = QuorServer::kUploadPrefix + when.toStdString();
    bench.server.setRequestObserver([&bench, change, asked](const QuorServer::Request& request) {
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
}

} // namespace

// The server adds a file to its list while the run saves the first list's: the clearing
// request, which would delete it unsaved, does not go out, and the next run saves it and
// clears. A list that only lost or reordered entries is cleared as before.
void BackupRunRetryTest::aListThatGainedAFileDuringTheRunIsNotCleared() {
    QFETCH(QString, change);
    QFETCH(QString, when);
    QFETCH(bool, clears);
    Bench bench;
    bench.serveNumbered(20);
    ChangeTheListWhenAsked(bench, change, when);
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
    QCOMPARE(bench.window.state, QStringLiteral("0"));
    // A list that could not be read is told as such, naming its URL and why.
    const QString listUrl =
        QString::fromStdString(bench.server.baseUrl()) + QLatin1String(QuorServer::kListPath);
    if (change == u"500" || change == u"unusable") {
        QVERIFY2(last.startsWith(QStringLiteral("Non è stato possibile rileggere l'elenco dei "
                                                "file del server (%1: ")
                                     .arg(listUrl)),
                 qPrintable(last));
        QVERIFY2(last.contains(change == u"500" ? QStringLiteral("stato HTTP 500")
                                                : QStringLiteral("risposta non valida")),
                 qPrintable(last));
    } else {
        QCOMPARE(last, ListChangedNote());
    }

    // "Riprendi" resumes with one click: an ordinary run that saves the new file.
    bench.server.setRequestObserver({});
    bench.server.setListText(std::nullopt);
    bench.server.setListStatus(200);
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    if (change == u"add")
        QCOMPARE(bench.saved(QStringLiteral("nuovo.bin")), QByteArray("la copia nuova"));
    QCOMPARE(bench.clearings(), 1);
}

void BackupRunRetryTest::aClearingAnsweredNotNowIsTold_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("503") << 503;
    QTest::newRow("429") << 429;
}

// The server says "not now" to the clearing request: it went out once, its answer is shown,
// and a line below it says that the server's copies may still be there.
void BackupRunRetryTest::aClearingAnsweredNotNowIsTold() {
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
void BackupRunRetryTest::aStatusThatNeverPassesIsToldWithItsTries() {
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

void BackupRunRetryTest::aServerThatAllowsOneConnectionGetsEveryFileAndOneClearing_data() {
    QTest::addColumn<int>("second"); // how a second connection is met
    QTest::newRow("reset") << int(FaultProxy::Second::Reset);
    QTest::newRow("answered 503") << int(FaultProxy::Second::NotNow);
    QTest::newRow("refused") << int(FaultProxy::Second::Refused);
}

// A server that allows one connection per client: the requests made ahead that meet a second
// connection's end are asked again at their turns, and the clearing request, alone on the wire,
// goes out on the only connection, once.
void BackupRunRetryTest::aServerThatAllowsOneConnectionGetsEveryFileAndOneClearing() {
    QFETCH(int, second);
    Bench bench;
    bench.serveNumbered(6);
    FaultProxy proxy(static_cast<quint16>(bench.server.port()));
    proxy.oneConnectionAtATime(static_cast<FaultProxy::Second>(second));
    bench.pointAt(proxy.baseUrl());
    bench.client.setRetryPolicy(
        {std::chrono::milliseconds(1), std::chrono::milliseconds(20), std::chrono::seconds(30)});
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.destinationFiles().size(), 6);
    for (int i = 1; i <= 6; ++i) {
        const QString name = QStringLiteral("f%1.txt").arg(i, 2, 10, QChar(u'0'));
        QCOMPARE(bench.saved(name), QByteArray(100 * i, 'x'));
    }
    QCOMPARE(bench.clearings(), 1);
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    QCOMPARE(bench.window.list.section(QStringLiteral("\r\n"), -1), kAnswer);
}

void BackupRunRetryTest::everyTryCountsTheOnesMadeAheadIncluded_data() {
    QTest::addColumn<QString>("fault"); // what every request for f02.txt meets
    QTest::newRow("a body cut short") << "cut";
    QTest::newRow("a status that may pass") << "503";
    QTest::newRow("a silence") << "silence";
}

// f02.txt is asked for ahead of its turn while f01.txt arrives, and every request for it fails
// the same way until the tries give up: the count the failure names is every request made for
// it, the ones made ahead included, as the server (here the proxy in front of it) saw them.
void BackupRunRetryTest::everyTryCountsTheOnesMadeAheadIncluded() {
    QFETCH(QString, fault);
    Bench bench;
    bench.serveNumbered(3);
    bench.serve(QStringLiteral("f02.txt"), QByteArray(8192, 'x'));
    bench.server.setSlowBody("f01.txt", std::chrono::milliseconds(40), 5);
    FaultProxy proxy(static_cast<quint16>(bench.server.port()));
    bench.pointAt(proxy.baseUrl());
    bench.client.setRetryPolicy({std::chrono::milliseconds(1), std::chrono::milliseconds(20),
                                 std::chrono::milliseconds(400)});
    if (fault == u"503")
        bench.server.setStatusFor("f02.txt", 503);
    if (fault == u"silence") {
        bench.server.setStalledBody("f02.txt");
        bench.client.setIdleTimeout(std::chrono::milliseconds(150));
    }
    int asked = 0;      // requests for f02.txt
    bool ahead = false; // the first of them came before f02.txt's turn
    proxy.onRequest = [&](const QByteArray& request) {
        if (!Asks(request, "/quor/img_upload/f02.txt"))
            return;
        if (asked++ == 0)
            ahead = bench.window.entriesShown == 1;
        if (fault == u"cut")
            proxy.inject({FaultProxy::Fault::Kind::ResetAfter, 0, -1, 4000});
    };
    bench.click();
    QCOMPARE(bench.window.failures.size(), 1);
    const QString failure = bench.window.failures[0];
    QVERIFY2(failure.contains(QStringLiteral("f02.txt")), qPrintable(failure));
    const auto told = QRegularExpression(QStringLiteral("dopo (\\d+) tentativi")).match(failure);
    QVERIFY2(told.hasMatch(), qPrintable(failure));
    const int tries = told.captured(1).toInt();
    QVERIFY(ahead);
    QCOMPARE(tries, asked);
    QCOMPARE(bench.destinationFiles(), QStringList{"f01.txt"});
    QCOMPARE(bench.clearings(), 0);
}

void BackupRunRetryTest::aLargeFileCutShortIsResumedIntoItsFile_data() {
    QTest::addColumn<bool>("changed"); // a new version of the file stands there before the rest
    QTest::newRow("its rest appended") << false;
    QTest::newRow("a new version written from its start") << true;
}

// A 16 MiB file from nginx, cut at 60 % on its way into the destination: the file saved is the
// server's, byte for byte, and the clearing request goes out once.
void BackupRunRetryTest::aLargeFileCutShortIsResumedIntoItsFile() {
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

QTEST_MAIN(BackupRunRetryTest)
#include "backup_run_retry_test.moc"
