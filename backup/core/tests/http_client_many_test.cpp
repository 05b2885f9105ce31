// The HTTP client with several requests in flight at once, against real local servers.
#include "backup/core/tests/http_client_kit.h"

#include <QCoroTask>

#include <array>
#include <set>

using namespace ombrix;
using namespace std::chrono_literals;

namespace {

// Fetches each url into its own sink, all at once; the results in the urls' order.
std::vector<HttpResult> FetchAll(HttpClient& client, const std::vector<QUrl>& urls,
                                 std::vector<std::unique_ptr<BufferSink>>& sinks) {
    std::vector<QCoro::Task<HttpResult>> fetches;
    for (const QUrl& url : urls) {
        sinks.push_back(std::make_unique<BufferSink>());
        fetches.push_back(client.fetchInto(url, *sinks.back()));
    }
    std::vector<HttpResult> results;
    for (QCoro::Task<HttpResult>& fetch : fetches)
        results.push_back(Await(std::move(fetch)));
    return results;
}

} // namespace

class HttpClientManyTest : public QObject, ServedFolder {
    Q_OBJECT
  private slots:
    void initTestCase() { start(); }
    void cleanup() { reset(); }
    void cleanupTestCase() { stop(); }

    void fetchesAtOnceOverAtMostSixConnections();
    void aCancelEndsOneFetchAlone();
    void aRequestThatDeletesGoesOutAlone();
    void aRequestMadeAheadWaitsForNothingAndGoesOnAtItsTurn();
    void tellsWhetherAnAnswerCameAsAStream();
    void aRequestWaitingForAStreamIsNotYetTried();
};

// Twelve bodies asked for together: each whole, several answered at once, over six
// connections at most, as browsers keep (the server tells them apart by the client's port).
void HttpClientManyTest::fetchesAtOnceOverAtMostSixConnections() {
    const QStringList names{"grande.bin", "tutti.bin", "testo.txt",  "vuoto.txt",
                            "n#1.txt",    "n",         "grande.bin", "con spazio.txt",
                            "testo.txt",  "n#1.txt",   "grande.bin", "tutti.bin"};
    server_->setSlowBody("tutti.bin", 20ms, 4);
    std::vector<QUrl> urls;
    for (const QString& name : names)
        urls.push_back(urlOf(name));
    Client client;
    std::vector<std::unique_ptr<BufferSink>> sinks;
    const std::vector<HttpResult> results = FetchAll(client, urls, sinks);
    for (qsizetype i = 0; i < names.size(); ++i) {
        QVERIFY2(results[i].succeeded(), qPrintable(Said(results[i])));
        QCOMPARE(results[i].status, 200);
        QCOMPARE(sinks[i]->data(), files_[names[i]]);
        QVERIFY(!results[i].multiplexed);
    }
    QVERIFY(server_->maxInFlight() > 1);
    std::set<int> ports;
    for (const QuorServer::Request& request : server_->requests())
        ports.insert(request.clientPort);
    QVERIFY2(ports.size() <= 6, qPrintable(QString::number(ports.size())));
}

// Of two fetches, the one whose token is asked to stop ends on the spot; the other goes on.
void HttpClientManyTest::aCancelEndsOneFetchAlone() {
    server_->setStalledBody("grande.bin");
    server_->setSlowBody("tutti.bin", 20ms, 4);
    Client client;
    BufferSink stalled, going;
    std::stop_source cancel;
    QCoro::Task<HttpResult> first = client.fetchInto(
        urlOf("grande.bin"), stalled, HttpClient::Delivery::MayRepeat, cancel.get_token());
    QCoro::Task<HttpResult> second = client.fetchInto(urlOf("tutti.bin"), going);
    TurnUntil([&] { return server_->countOf(PathOf("grande.bin")) == 1; });
    cancel.request_stop();
    QVERIFY(first.isReady());
    QVERIFY(Await(std::move(first)).abandoned());
    const HttpResult result = Await(std::move(second));
    QVERIFY2(result.succeeded(), qPrintable(Said(result)));
    QCOMPARE(going.data(), files_["tutti.bin"]);
}

// A request that must reach the server at most once is refused while another is in hand.
void HttpClientManyTest::aRequestThatDeletesGoesOutAlone() {
    server_->setSlowBody("tutti.bin", 20ms, 4);
    Client client;
    BufferSink body;
    QCoro::Task<HttpResult> going = client.fetchInto(urlOf("tutti.bin"), body);
    const QUrl clearing = QuorUrls(QString::fromStdString(server_->baseUrl())).clearing();
    const HttpTextResult refused =
        Await(client.fetchText(clearing, kAmple, HttpClient::Delivery::AtMostOnce));
    QCOMPARE(refused.outcome, HttpResult::Outcome::Failure);
    QCOMPARE(refused.failure.outcome, shared::TransferOutcome::Busy);
    QCOMPARE(server_->countOf(QuorServer::kClearingPath), 0);
    QVERIFY(Await(std::move(going)).succeeded());
    QVERIFY(
        Await(client.fetchText(clearing, kAmple, HttpClient::Delivery::AtMostOnce)).succeeded());
}

// A "not now" to a request made ahead comes back at once, nothing told; at the entry's turn
// the request goes on from that try: its wait is told, and the tries count it.
void HttpClientManyTest::aRequestMadeAheadWaitsForNothingAndGoesOnAtItsTurn() {
    FaultProxy proxy(static_cast<quint16>(server_->port()));
    proxy.inject({FaultProxy::Fault::Kind::Status, 503, -1, 0});
    HttpClient client;
    client.setRetryPolicy({20ms, 2s, 5s});
    QList<HttpClient::RetryWait> waits;
    client.setWaitObserver([&](const std::optional<HttpClient::RetryWait>& told) {
        if (told)
            waits.append(*told);
    });
    const QUrl url = proxy.url(QStringLiteral("/quor/img_upload/testo.txt"));
    BufferSink early;
    const HttpResult ahead = Await(client.fetchInto(url, early, HttpClient::Delivery::Ahead));
    QVERIFY(ahead.succeeded());
    QCOMPARE(ahead.status, 503);
    QCOMPARE(ahead.failure.tries, 1);
    QVERIFY(waits.isEmpty());

    BufferSink body;
    const HttpResult atTurn = Await(client.fetchInto(url, body, ahead));
    QVERIFY2(atTurn.succeeded(), qPrintable(Said(atTurn)));
    QCOMPARE(atTurn.status, 200);
    QCOMPARE(body.data(), files_["testo.txt"]);
    QCOMPARE(waits.size(), 1);
    QCOMPARE(waits[0].failure.amount, 503);
    QCOMPARE(waits[0].tries, 1);
    QCOMPARE(atTurn.failure.tries, 2);
    QCOMPARE(proxy.requests(), 2);
}

// nginx offers HTTP/2 over TLS: its answers come as streams of one connection; the demo
// server's over TLS (HTTP/1.1) do not.
void HttpClientManyTest::tellsWhetherAnAnswerCameAsAStream() {
    QTemporaryDir root;
    QDir().mkpath(root.filePath(QStringLiteral("quor/img_upload")));
    std::vector<QUrl> urls;
    NginxServer nginx(root.path(), NginxServer::Tls{TestData("localhost-test.crt"),
                                                    TestData("localhost-test.key")});
    QVERIFY(nginx.running());
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("f%1.bin").arg(i);
        QFile file(root.filePath(QStringLiteral("quor/img_upload/") + name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Pattern(20'000 + i));
        urls.push_back(QUrl(nginx.url() + QStringLiteral("/quor/img_upload/") + name));
    }
    Client client;
    client.setTrustedCertificates(TestData("localhost-test.crt"));
    std::vector<std::unique_ptr<BufferSink>> sinks;
    const std::vector<HttpResult> streams = FetchAll(client, urls, sinks);
    for (std::size_t i = 0; i < streams.size(); ++i) {
        QVERIFY2(streams[i].succeeded(), qPrintable(Said(streams[i])));
        QVERIFY(streams[i].multiplexed);
        QCOMPARE(sinks[i]->data(), Pattern(20'000 + static_cast<int>(i)));
    }

    const std::unique_ptr<QuorServer> tls = StartTlsServer(folder_.path());
    QVERIFY(tls);
    BufferSink body;
    const HttpResult plain = Await(client.fetchInto(
        QUrl(QString::fromStdString(tls->baseUrl()) + "/quor/img_upload/testo.txt"), body));
    QVERIFY2(plain.succeeded(), qPrintable(Said(plain)));
    QVERIFY(!plain.multiplexed);
}

// A server that carries one stream per connection: of eight requests made together, one goes
// out on the one connection the client keeps to such a server, never more at a time, and the
// others wait in the client's queue, the last for longer than the idle limit. A request waiting
// there is not yet tried: none of them times out, and the server receives each once.
void HttpClientManyTest::aRequestWaitingForAStreamIsNotYetTried() {
    server_->setSlowBody("tutti.bin", 50ms, 8);
    FaultProxy proxy(static_cast<quint16>(server_->port()));
    QTemporaryDir root;
    NginxServer nginx(root.path(),
                      NginxServer::Tls{.certificate = TestData("localhost-test.crt"),
                                       .key = TestData("localhost-test.key"),
                                       .passTo = static_cast<quint16>(proxy.url({}).port()),
                                       .streams = 1});
    QVERIFY(nginx.running());
    Client client;
    client.setTrustedCertificates(TestData("localhost-test.crt"));
    client.setIdleTimeout(1s);
    const QUrl url(nginx.url() + QStringLiteral("/quor/img_upload/tutti.bin"));
    BufferSink first; // as a run's list: alone, it tells the client that the server multiplexes
    QVERIFY(Await(client.fetchInto(url, first)).multiplexed);
    const std::vector<QUrl> urls(8, url);
    std::vector<std::unique_ptr<BufferSink>> sinks;
    const std::vector<HttpResult> results = FetchAll(client, urls, sinks);
    for (std::size_t i = 0; i < results.size(); ++i) {
        QVERIFY2(results[i].succeeded(), qPrintable(Said(results[i])));
        QVERIFY(results[i].multiplexed);
        QCOMPARE(sinks[i]->data(), files_["tutti.bin"]);
    }
    QCOMPARE(proxy.requests(), 9);
    // Each arrived with as many in flight as the first (an earlier case's stalled answer may
    // still count): one at a time.
    const std::vector<QuorServer::Request> seen = server_->requests();
    for (const QuorServer::Request& request : seen)
        QCOMPARE(request.inFlight, seen.front().inFlight);
}

QTEST_GUILESS_MAIN(HttpClientManyTest)
#include "http_client_many_test.moc"
