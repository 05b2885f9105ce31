// The HTTP client's single tries against a real local Quor server on a free port of 127.0.0.1:
// bodies, texts, statuses, failures, the event loop, connections kept, redirects, proxies, TLS.
#include "backup/core/tests/http_client_kit.h"

using namespace ombrix;
using namespace std::chrono_literals;

// The slots run in declaration order, and each test builds its own Client. The served folder is
// started once, and reset() runs after every test and data row, so a server knob set in one test
// does not have to be undone by hand in the next.
class HttpClientTest : public QObject, protected ServedFolder {
    Q_OBJECT

  private slots:
    // QtTest runs initTestCase before any data function, and reportsTheStatusWithoutJudgingIt_data
    // builds rows from urls_, so the server has to be started here, not in a constructor or data
    // function.
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void fetchesTheWholeBody_data();
    void fetchesTheWholeBody();
    void fetchesText_data();
    void fetchesText();
    void reportsTheStatusWithoutJudgingIt_data();
    void reportsTheStatusWithoutJudgingIt();
    void failsNamingTheUrl_data();
    void failsNamingTheUrl();
    void failsWhenTheSinkRefusesTheBody();
    void boundsATextAnswer_data();
    void boundsATextAnswer();
    void deliversQueuedEventsWhileWaiting();
    void abandonsTheRequestInHand();
    void countsTheIdleLimitFromTheLastByte();
    void keepsACompleteAnswerWhateverHoldsTheLoop();

    void keepsOneConnectionForManyRequests();
    void replacesAConnectionTheServerClosedMeanwhile();
    void followsRedirects_data();
    void followsRedirects();
    void usesAProxyButNeverForThisMachine();
    void speaksTlsAndKeepsItsConnection();
    void refusesAServerItCannotTrust();
    // Last: once the program is ending, every fetch is abandoned.
    void abandonsWhenTheProgramIsEnding();
};

void HttpClientTest::initTestCase() {
    start();
}

void HttpClientTest::cleanup() {
    reset();
}

void HttpClientTest::cleanupTestCase() {
    stop();
}

// The rows cover names whose bytes need percent-encoding (a blank, a '#', an accent, a '%'), an
// empty body and a large one; both fetch paths must return the file's bytes unchanged.
void HttpClientTest::fetchesTheWholeBody_data() {
    QTest::addColumn<QString>("entry");
    QTest::newRow("text") << "testo.txt";
    QTest::newRow("every byte value") << "tutti.bin";
    QTest::newRow("blank in the name") << "con spazio.txt";
    QTest::newRow("hash in the name") << "n#1.txt";
    QTest::newRow("accent and percent in the name") << "caff\u00e8 100%.txt";
    QTest::newRow("empty file") << "vuoto.txt";
    QTest::newRow("large file") << "grande.bin";
}

void HttpClientTest::fetchesTheWholeBody() {
    QFETCH(QString, entry);
    Client client;
    const HttpBytesResult bytes = Await(client.fetchBytes(urlOf(entry), kAmple));
    QVERIFY2(bytes.succeeded(), qPrintable(Said(bytes)));
    QCOMPARE(bytes.status, 200);
    QCOMPARE(bytes.bytes, files_[entry]);

    // fetchInto streams the body into the sink rather than returning it, so the same bytes are
    // compared from the sink; the count below, taken under the full name, would stay at 0 if a '#'
    // had been sent raw and cut the path at a fragment.
    BufferSink sink;
    const HttpResult streamed = Await(client.fetchInto(urlOf(entry), sink));
    QVERIFY2(streamed.succeeded(), qPrintable(Said(streamed)));
    QCOMPARE(sink.data(), files_[entry]);
    // Both requests reached the server under the entry's own name.
    QCOMPARE(server_->countOf(PathOf(entry)), 2);
}

void HttpClientTest::fetchesText_data() {
    QTest::addColumn<std::optional<std::string>>("list");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("expected");
    QTest::newRow("file list of the folder")
        << std::optional<std::string>() << QString()
        << "caff\u00e8 100%.txt######con spazio.txt######grande.bin######n######n#1.txt######"
           "testo.txt######tutti.bin######vuoto.txt######";
    // The byte 0xE8 alone is not valid UTF-8; the expected è shows it is read as Windows-1252
    // rather than dropped or replaced.
    QTest::newRow("list in Windows-1252")
        << std::optional<std::string>("caff\xE8.jpg######") << QString() << "caff\u00e8.jpg######";
    QTest::newRow("clearing answer")
        << std::optional<std::string>() << "Copie cancellate: \u00e8 fatto." << QString();
}

void HttpClientTest::fetchesText() {
    QFETCH(std::optional<std::string>, list);
    QFETCH(QString, answer);
    QFETCH(QString, expected);
    server_->setListText(list);
    Client client;
    HttpTextResult result;
    // An empty answer column selects the list request; otherwise the server is given the clearing
    // answer, and the expected text becomes that answer, which is why the third row's expected
    // column is empty.
    if (answer.isEmpty()) {
        result = Await(client.fetchText(urls_->fileList(), kAmple));
    } else {
        server_->setClearingAnswer(answer.toStdString());
        result = Await(client.fetchText(urls_->clearing(), kAmple));
        expected = answer;
    }
    // The list override is removed before any check, because a failing QVERIFY returns at once and
    // would skip this line.
    server_->setListText(std::nullopt);
    QVERIFY2(result.succeeded(), qPrintable(Said(result)));
    QCOMPARE(result.text, expected);
}

void HttpClientTest::reportsTheStatusWithoutJudgingIt_data() {
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<int>("chosen"); // for testo.txt; 0: none chosen
    QTest::addColumn<int>("status");
    QTest::newRow("missing file") << urlOf("manca.txt") << 0 << 404;
    // Appending to the already encoded form keeps %2F as an escape instead of a real slash, so the
    // request tries to climb out of the folder inside the path; the row expects a plain 404, not a
    // file.
    QTest::newRow("outside the folder")
        << QUrl::fromEncoded(urls_->file("").toEncoded() + "..%2F..%2Fetc%2Fpasswd") << 0 << 404;
    QTest::newRow("server error") << urlOf("testo.txt") << 500 << 500;
    QTest::newRow("forbidden") << urlOf("testo.txt") << 403 << 403;
    QTest::newRow("unavailable") << urlOf("testo.txt") << 503 << 503;
}

void HttpClientTest::reportsTheStatusWithoutJudgingIt() {
    QFETCH(QUrl, url);
    QFETCH(int, chosen);
    QFETCH(int, status);
    // A chosen status of 0 leaves the server's own answer for the URL in place.
    if (chosen)
        server_->setStatusFor("testo.txt", chosen);
    Client client;
    const HttpBytesResult result = Await(client.fetchBytes(url, kAmple));
    // succeeded() holds for 403, 404 and 500 as well: it means an answer arrived, and the status
    // is left for the caller to judge.
    QVERIFY2(result.succeeded(), qPrintable(Said(result)));
    QCOMPARE(result.status, status);
    // The error page is the body, as the server sent it; the page of a status that may pass
    // (503 here, after its last try) is never kept.
    if (status == 503)
        QVERIFY(result.bytes.isEmpty());
    else
        QVERIFY(result.bytes.contains(QByteArray::number(status)));
}

void HttpClientTest::failsNamingTheUrl_data() {
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("cause");

    // Listening on port 0 lets the system pick a free port; closing it again leaves a port with no
    // listener, so connecting to it is refused.
    QTcpServer freed;
    QVERIFY(freed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = freed.serverPort();
    freed.close();
    QTest::newRow("connection refused")
        << QUrl(QStringLiteral("http://127.0.0.1:%1/quor/img_upload/testo.txt").arg(port))
        << "rifiutata";
    // Nothing in these rows sets the server's behaviour; the drop and the stall are set on
    // grande.bin and tutti.bin by the test itself.
    QTest::newRow("body dropped half-way") << urlOf("grande.bin") << "interrotta";
    QTest::newRow("stalled body") << urlOf("tutti.bin") << "nessun dato ricevuto";
    QUrl tls = urlOf("testo.txt");
    tls.setScheme("https");
    QTest::newRow("https to a plain server") << tls << "TLS";
}

void HttpClientTest::failsNamingTheUrl() {
    QFETCH(QUrl, url);
    QFETCH(QString, cause);
    // Both knobs are set for every row; the refused and TLS rows never ask for either file.
    server_->setDropHalfWay("grande.bin");
    server_->setStalledBody("tutti.bin");
    Client client;
    // The 300 ms idle limit is what ends the stalled-body row; it also keeps the row short.
    client.setIdleTimeout(300ms);
    const HttpBytesResult bytes = Await(client.fetchBytes(url, kAmple));
    QCOMPARE(bytes.outcome, HttpResult::Outcome::Failure);
    QVERIFY2(Said(bytes).contains(url.toDisplayString()), qPrintable(Said(bytes)));
    QVERIFY2(Said(bytes).contains(cause), qPrintable(Said(bytes)));

    // Streamed into a sink, the partial body is there, but the result tells.
    BufferSink sink;
    // The same client is used again after the failure; here only the outcome and the URL in the
    // message are checked, not the cause.
    const HttpResult streamed = Await(client.fetchInto(url, sink));
    QCOMPARE(streamed.outcome, HttpResult::Outcome::Failure);
    QVERIFY2(Said(streamed).contains(url.toDisplayString()), qPrintable(Said(streamed)));
}

void HttpClientTest::failsWhenTheSinkRefusesTheBody() {
    BufferSink full(true);
    Client client;
    const HttpResult result = Await(client.fetchInto(urlOf("grande.bin"), full));
    QCOMPARE(result.outcome, HttpResult::Outcome::Failure);
    // The cause must name the refused write, not a network fault, since the server sends the whole
    // of grande.bin.
    QVERIFY2(Said(result).contains("scrivere"), qPrintable(Said(result)));
}

void HttpClientTest::boundsATextAnswer_data() {
    QTest::addColumn<QString>("entry");
    // Two ways past the 100 000-byte bound: a body the server never ends, and grande.bin, whose
    // announced length already exceeds the bound.
    QTest::newRow("endless body") << "infinito";
    QTest::newRow("announced length past the bound") << "grande.bin";
}

void HttpClientTest::boundsATextAnswer() {
    QFETCH(QString, entry);
    server_->setEndlessBody("infinito");
    const std::size_t bound = 100'000;
    Client client;
    const HttpTextResult result = Await(client.fetchText(urlOf(entry), bound));
    QCOMPARE(result.outcome, HttpResult::Outcome::Failure);
    QVERIFY2(Said(result).contains("troppo grande"), qPrintable(Said(result)));
    QVERIFY2(Said(result).contains(urlOf(entry).toDisplayString()), qPrintable(Said(result)));
    // Any text read before the bound was reached stays within it.
    QVERIFY(static_cast<std::size_t>(result.text.size()) <= bound);
    // The client is ready for the next request.
    QVERIFY(Await(client.fetchBytes(urlOf("testo.txt"), bound)).succeeded());
}

void HttpClientTest::deliversQueuedEventsWhileWaiting() {
    server_->setSlowBody("grande.bin", 50ms, 6);
    Client client;
    bool deliveredMidRequest = false;
    QCoro::Task<HttpBytesResult> fetch = client.fetchBytes(urlOf("grande.bin"), kAmple);
    // A zero-delay timer can only fire once the event loop runs, so finding the fetch not yet
    // ready shows Await spins the loop while the slow body (six pieces, 50 ms apart) is still
    // arriving.
    QTimer::singleShot(0, this, [&] { deliveredMidRequest = !fetch.isReady(); });
    const HttpBytesResult result = Await(fetch);
    QVERIFY(deliveredMidRequest);
    QVERIFY2(result.succeeded(), qPrintable(Said(result)));
    QCOMPARE(result.bytes, files_["grande.bin"]);
}

void HttpClientTest::abandonsTheRequestInHand() {
    server_->setSlowBody("grande.bin", 200ms, 20);
    Client client;
    // Queued on the client, abandon runs only once Await starts the loop, while the body (twenty
    // pieces, 200 ms apart, about 4 s) is still coming.
    QTimer::singleShot(0, &client, &HttpClient::abandon);
    const HttpBytesResult result = Await(client.fetchBytes(urlOf("grande.bin"), kAmple));
    QVERIFY(result.abandoned());
    // An abandoned request carries no message, unlike a failure.
    QVERIFY(Said(result).isEmpty());
    // The client is ready for the next request.
    server_->clearEntryKnobs();
    // A second request on the same client after the abandon must succeed and return the whole
    // file.
    const HttpBytesResult next = Await(client.fetchBytes(urlOf("testo.txt"), kAmple));
    QVERIFY2(next.succeeded(), qPrintable(Said(next)));
    QCOMPARE(next.bytes, files_["testo.txt"]);
}

void HttpClientTest::countsTheIdleLimitFromTheLastByte() {
    // Six pieces 150 ms apart: 900 ms in all, never 400 ms without a byte.
    server_->setSlowBody("grande.bin", 150ms, 6);
    Client client;
    // The 400 ms limit is shorter than the 900 ms the body takes in all, so the slow fetch only
    // succeeds if the idle time restarts with each 150 ms piece.
    client.setIdleTimeout(400ms);
    const HttpBytesResult slow = Await(client.fetchBytes(urlOf("grande.bin"), kAmple));
    QVERIFY2(slow.succeeded(), qPrintable(Said(slow)));
    QCOMPARE(slow.bytes, files_["grande.bin"]);

    // A server that takes the connection and never answers.
    SilentServer silent;
    // The silent server accepts and never writes, so after 400 ms without a byte the message must
    // give that figure and the URL.
    const HttpBytesResult none = Await(client.fetchBytes(silent.url(), kAmple));
    QCOMPARE(none.outcome, HttpResult::Outcome::Failure);
    QVERIFY2(Said(none).contains("nessun dato ricevuto per 400 millisecondi"),
             qPrintable(Said(none)));
    QVERIFY2(Said(none).contains(silent.url().toDisplayString()), qPrintable(Said(none)));
}

void HttpClientTest::keepsACompleteAnswerWhateverHoldsTheLoop() {
    // A modal box opens while the answer is on its way and stays past the idle limit; the
    // answer completes inside it.
    Client client;
    client.setIdleTimeout(200ms);
    // HoldTheEventLoop blocks for 800 ms, four times the 200 ms idle limit; the fetch must still
    // succeed once the loop is free again.
    QTimer::singleShot(0, this, [] { HoldTheEventLoop(800ms); });
    const HttpBytesResult result = Await(client.fetchBytes(urlOf("grande.bin"), kAmple));
    QVERIFY2(result.succeeded(), qPrintable(Said(result)));
    QCOMPARE(result.bytes, files_["grande.bin"]);
}

void HttpClientTest::keepsOneConnectionForManyRequests() {
    Client client;
    // Four entries, five requests each, gives the 20 logged requests; manca.txt answers 404 yet
    // still counts as success and must not cost the connection.
    for (const QString entry : {"testo.txt", "manca.txt", "tutti.bin", "vuoto.txt"}) {
        for (int i = 0; i < 5; ++i) {
            const HttpBytesResult result = Await(client.fetchBytes(urlOf(entry), kAmple));
            QVERIFY2(result.succeeded(), qPrintable(Said(result)));
        }
    }
    const std::vector<QuorServer::Request> log = server_->requests();
    QCOMPARE(log.size(), 20u);
    // One client port across all 20 requests means they all went over a single TCP connection.
    for (const QuorServer::Request& request : log)
        QCOMPARE(request.clientPort, log.front().clientPort);
}

void HttpClientTest::replacesAConnectionTheServerClosedMeanwhile() {
    ClosingServer server;
    Client client;
    // The first fetch opens connection one; after the server closes it, the second fetch must open
    // exactly one new connection and succeed rather than report the dead one.
    QVERIFY(Await(client.fetchBytes(server.url(), kAmple)).succeeded());
    // The server drops the idle connection, as it does when a modal box holds a run.
    server.closeEveryConnection();
    const HttpBytesResult again = Await(client.fetchBytes(server.url(), kAmple));
    QVERIFY2(again.succeeded(), qPrintable(Said(again)));
    QCOMPARE(again.bytes, QByteArray("ok"));
    QCOMPARE(server.connections(), 2);
}

void HttpClientTest::followsRedirects_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("cause"); // empty: success with testo.txt
    // "via" redirects once to testo.txt, so 2 requests: the original and the target.
    QTest::newRow("one hop") << "via" << 2 << "";
    // "giro" redirects to itself; 11 requests means the original plus ten redirects followed
    // before the client gives up.
    QTest::newRow("endless") << "giro" << 11 << "troppi reindirizzamenti";
    // A redirect to ftp is refused after the first answer, so only 1 request goes out.
    QTest::newRow("another scheme") << "ftp" << 1 << "non ammesso";
}

void HttpClientTest::followsRedirects() {
    QFETCH(QString, entry);
    QFETCH(int, requests);
    QFETCH(QString, cause);
    // All three redirects are set for every row; a row only reaches the one for its own entry.
    server_->setRedirectFor("via", PathOf("testo.txt"));
    server_->setRedirectFor("giro", PathOf("giro"));
    server_->setRedirectFor("ftp", "ftp://127.0.0.1/testo.txt");
    Client client;
    const HttpBytesResult result = Await(client.fetchBytes(urlOf(entry), kAmple));
    // The request count shows how many hops actually went out, for failures as well as for
    // success.
    QCOMPARE(server_->requests().size(), static_cast<std::size_t>(requests));
    if (cause.isEmpty()) {
        QVERIFY2(result.succeeded(), qPrintable(Said(result)));
        QCOMPARE(result.status, 200);
        QCOMPARE(result.bytes, files_["testo.txt"]); // the redirect's own body is dropped
        return;
    }
    QCOMPARE(result.outcome, HttpResult::Outcome::Failure);
    QVERIFY2(Said(result).contains(cause), qPrintable(Said(result)));
    QVERIFY2(Said(result).contains(urlOf(entry).toDisplayString()), qPrintable(Said(result)));
}

void HttpClientTest::usesAProxyButNeverForThisMachine() {
    // The local server stands in for the proxy: nothing leaves this machine.
    qputenv("http_proxy", QByteArray::fromStdString(server_->baseUrl()));
    Client client;
    const HttpBytesResult remote =
        Await(client.fetchBytes(QUrl("http://quor.example/quor/img_upload/a%20b.jpg"), kAmple));
    // This machine's own server is asked directly.
    const HttpBytesResult local = Await(client.fetchBytes(urlOf("testo.txt"), kAmple));
    // Removing the proxy here keeps later tests off it.
    qunsetenv("http_proxy");
    QVERIFY2(remote.succeeded(), qPrintable(Said(remote)));
    QVERIFY2(local.succeeded(), qPrintable(Said(local)));
    QCOMPARE(local.bytes, files_["testo.txt"]);
    const std::vector<QuorServer::Request> log = server_->requests();
    QCOMPARE(log.size(), 2u);
    // The proxy was asked for the whole URL; the local server for its path.
    QCOMPARE(log[0].path, std::string("http://quor.example/quor/img_upload/a b.jpg"));
    QCOMPARE(log[1].path, PathOf("testo.txt"));
}

void HttpClientTest::speaksTlsAndKeepsItsConnection() {
    const std::unique_ptr<QuorServer> tls = StartTlsServer(folder_.path());
    QVERIFY(tls);
    // The TLS server sends "giu" to the plain server's testo.txt, so the redirect goes from https
    // to http.
    tls->setRedirectFor("giu", server_->baseUrl() + PathOf("testo.txt"));
    const QuorUrls urls(QString::fromStdString(tls->baseUrl()));
    Client client;
    // Trusting the test certificate is what lets these fetches pass; refusesAServerItCannotTrust
    // shows the same server refused without it.
    client.setTrustedCertificates(TestData("localhost-test.crt"));
    for (const QString entry : {"testo.txt", "tutti.bin"}) {
        const HttpBytesResult result = Await(client.fetchBytes(urls.file(entry.toUtf8()), kAmple));
        QVERIFY2(result.succeeded(), qPrintable(Said(result)));
        QCOMPARE(result.bytes, files_[entry]);
    }
    const std::vector<QuorServer::Request> log = tls->requests();
    QCOMPARE(log.size(), 2u);
    // The same client port for both requests shows the TLS connection was kept.
    QCOMPARE(log[0].clientPort, log[1].clientPort);

    // A redirect from https to plain http is refused, not followed.
    const QUrl down = urls.file("giu");
    const HttpBytesResult refused = Await(client.fetchBytes(down, kAmple));
    QCOMPARE(refused.outcome, HttpResult::Outcome::Failure);
    QVERIFY2(Said(refused).contains("da https a http rifiutato"), qPrintable(Said(refused)));
    QVERIFY2(Said(refused).contains(down.toDisplayString()), qPrintable(Said(refused)));
    // No request reached the plain server, so the redirect was refused before any request went out
    // to it.
    QCOMPARE(server_->requests().size(), 0u);
}

void HttpClientTest::refusesAServerItCannotTrust() {
    const std::unique_ptr<QuorServer> tls = StartTlsServer(folder_.path());
    QVERIFY(tls);
    const QUrl url = QuorUrls(QString::fromStdString(tls->baseUrl())).file("testo.txt");
    Client client; // the system's store knows nothing of the test certificate
    const HttpBytesResult result = Await(client.fetchBytes(url, kAmple));
    QCOMPARE(result.outcome, HttpResult::Outcome::Failure);
    QVERIFY2(Said(result).contains("certificato TLS del server non è attendibile"),
             qPrintable(Said(result)));
    QVERIFY2(Said(result).contains(url.toDisplayString()), qPrintable(Said(result)));
    // The TLS server logged no request: the client stopped before sending one.
    QCOMPARE(tls->requests().size(), 0u);
}

void HttpClientTest::abandonsWhenTheProgramIsEnding() {
    server_->setSlowBody("grande.bin", 200ms, 20);
    Client client;
    // endProgram is queued to run while the slow first fetch is waiting; the list fetch, started
    // after it, must be abandoned without going out, as the zero count checks.
    QTimer::singleShot(0, &client, [&client] { client.endProgram(); });
    QVERIFY(Await(client.fetchBytes(urlOf("grande.bin"), kAmple)).abandoned());
    QVERIFY(Await(client.fetchText(urls_->fileList(), kAmple)).abandoned());
    QCOMPARE(server_->countOf(QuorServer::kListPath), 0); // nothing went out after the end
}

QTEST_GUILESS_MAIN(HttpClientTest)
#include "http_client_test.moc"
