// The HTTP client trying again against real local servers: connections the server ends, what
// may pass, the time it gives, bodies resumed, and the request that deletes sent at most once.
#include "backup/core/tests/http_client_kit.h"

using namespace ombrix;
using namespace std::chrono_literals;

class HttpClientRetryTest : public QObject, protected ServedFolder {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void replacesEveryConnectionTheServerEnds_data();
    void replacesEveryConnectionTheServerEnds();
    void triesAgainWhatMayPass_data();
    void triesAgainWhatMayPass();
    void givesUpAfterItsTimeNamingTheTries();
    void aStreamResetMidBodyIsACutAndTriedAgain_data();
    void aStreamResetMidBodyIsACutAndTriedAgain();
    void anAnswerWhoseHeadNeverEndsIsAFailedTry_data();
    void anAnswerWhoseHeadNeverEndsIsAFailedTry();
    void resumesABodyCutShort_data();
    void resumesABodyCutShort();
    void asksForTheRestOnlyOfAVersionNamedStrongly_data();
    void asksForTheRestOnlyOfAVersionNamedStrongly();
    void aStopOrTheEndCutsTheWaitShort_data();
    void aStopOrTheEndCutsTheWaitShort();
    void triesARequestThatDeletesAgainOnlyWhenNothingWasSent();
    void sendsARequestThatDeletesAtMostOnce_data();
    void sendsARequestThatDeletesAtMostOnce();
    void triesAgainAnInterruptedHandshake();
};

void HttpClientRetryTest::initTestCase() {
    start();
}

void HttpClientRetryTest::cleanup() {
    reset();
}

void HttpClientRetryTest::cleanupTestCase() {
    stop();
}

void HttpClientRetryTest::replacesEveryConnectionTheServerEnds_data() {
    QTest::addColumn<bool>("reset");
    QTest::newRow("closed (FIN)") << false;
    QTest::newRow("reset (RST)") << true;
}

// A server that ends every kept connection when it is used again: each request is sent again
// on a new one, however many times it happens.
void HttpClientRetryTest::replacesEveryConnectionTheServerEnds() {
    QFETCH(bool, reset);
    ClosingServer server(true, reset);
    Client client;
    for (int i = 0; i < 50; ++i) {
        const HttpBytesResult result = Await(client.fetchBytes(server.url(), kAmple));
        QVERIFY2(result.succeeded(), qPrintable(QString::number(i) + u' ' + Said(result)));
        QCOMPARE(result.bytes, QByteArray("ok"));
    }
    QCOMPARE(server.connections(), 50);
}

namespace {

using Fault = FaultProxy::Fault;

// Short waits, so that a test of tries again takes a moment.
HttpClient::RetryPolicy Quick() {
    return {std::chrono::milliseconds(20), std::chrono::seconds(2), std::chrono::seconds(5)};
}

} // namespace

void HttpClientRetryTest::triesAgainWhatMayPass_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("retryAfter");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("wait"); // milliseconds; -1: at once, no wait told
    QTest::newRow("503 with Retry-After: 1") << int(Fault::Kind::Status) << 503 << 1 << 0ll << 1000;
    QTest::newRow("429 without it") << int(Fault::Kind::Status) << 429 << -1 << 0ll << 20;
    QTest::newRow("a body cut in the middle")
        << int(Fault::Kind::ResetAfter) << 0 << -1 << 300'000ll << -1;
}

// Tried again after the wait the server asked for, or the first of the client's own; the body
// is the server's, whole, and what came of the cut one is forgotten first.
void HttpClientRetryTest::triesAgainWhatMayPass() {
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(int, retryAfter);
    QFETCH(qint64, bytes);
    QFETCH(int, wait);
    FaultProxy proxy(static_cast<quint16>(server_->port()));
    proxy.inject({static_cast<Fault::Kind>(kind), status, retryAfter, bytes});
    HttpClient client;
    client.setRetryPolicy(Quick());
    QList<HttpClient::RetryWait> waits;
    int sentAgain = 0;
    client.setWaitObserver([&](const std::optional<HttpClient::RetryWait>& told) {
        if (told)
            waits.append(*told);
        else
            ++sentAgain;
    });
    BufferSink sink;
    const HttpResult result =
        Await(client.fetchInto(proxy.url(QStringLiteral("/quor/img_upload/grande.bin")), sink));
    QVERIFY2(result.succeeded(), qPrintable(Said(result)));
    QCOMPARE(result.status, 200);
    QCOMPARE(sink.data(), files_["grande.bin"]);
    QCOMPARE(sink.restarts, 1);
    QCOMPARE(proxy.requests(), 2);
    if (wait < 0) { // a broken connection is replaced at once, with nothing to tell
        QCOMPARE(waits.size(), 0);
        QCOMPARE(sentAgain, 0);
        return;
    }
    QCOMPARE(waits.size(), 1);
    QCOMPARE(waits[0].wait, std::chrono::milliseconds(wait));
    QCOMPARE(waits[0].tries, 1);
    QCOMPARE(sentAgain, 1);
}

// A server that stays away: the tries end with the client's time, and the failure says how
// many there were; the first request of a run is told at once.
void HttpClientRetryTest::givesUpAfterItsTimeNamingTheTries() {
    FaultProxy proxy(static_cast<quint16>(server_->port()));
    proxy.refuseFor(std::chrono::seconds(60));
    const QUrl url = proxy.url(QStringLiteral("/quor/img_upload/testo.txt"));
    HttpClient client;
    client.setRetryPolicy({std::chrono::milliseconds(20), std::chrono::milliseconds(40),
                           std::chrono::milliseconds(300)});
    const HttpBytesResult tried = Await(client.fetchBytes(url, kAmple));
    QCOMPARE(tried.outcome, HttpResult::Outcome::Failure);
    QVERIFY(tried.failure.tries > 2);
    QVERIFY2(Said(tried).contains(QStringLiteral("connessione rifiutata")),
             qPrintable(Said(tried)));
    QVERIFY2(Said(tried).contains(QStringLiteral("(dopo %1 tentativi)").arg(tried.failure.tries)),
             qPrintable(Said(tried)));
    const HttpBytesResult first =
        Await(client.fetchBytes(url, kAmple, HttpClient::Delivery::FirstOfRun));
    QCOMPARE(first.outcome, HttpResult::Outcome::Failure);
    QCOMPARE(first.failure.tries, 1);
    QVERIFY2(!Said(first).contains(QStringLiteral("tentativi")), qPrintable(Said(first)));

    // A body that breaks in the same place every time brings nothing new after the first try:
    // the waits and their end are the same as for a server that stays away.
    FaultProxy cutting(static_cast<quint16>(server_->port()));
    for (int i = 0; i < 100; ++i)
        cutting.inject({Fault::Kind::ResetAfter, 0, -1, 300'000});
    BufferSink sink;
    const HttpResult cut =
        Await(client.fetchInto(cutting.url(QStringLiteral("/quor/img_upload/grande.bin")), sink));
    QCOMPARE(cut.outcome, HttpResult::Outcome::Failure);
    QVERIFY2(cut.failure.tries > 2 && cut.failure.tries < 20, qPrintable(Said(cut)));
    QVERIFY2(Said(cut).contains(QStringLiteral("connessione interrotta")), qPrintable(Said(cut)));
}

void HttpClientRetryTest::aStreamResetMidBodyIsACutAndTriedAgain_data() {
    QTest::addColumn<int>("delivery");
    QTest::newRow("the entry's own request") << int(HttpClient::Delivery::MayRepeat);
    QTest::newRow("a request made ahead") << int(HttpClient::Delivery::Ahead);
}

// nginx speaks HTTP/2 to the client and passes each request on through a proxy that cuts one
// body in the middle: nginx then resets the client's stream (RST_STREAM), as a server does
// when what it was sending breaks. That is a cut, tried again at once; the body is whole.
void HttpClientRetryTest::aStreamResetMidBodyIsACutAndTriedAgain() {
    QFETCH(int, delivery);
    FaultProxy proxy(static_cast<quint16>(server_->port()));
    int asked = 0;
    proxy.onRequest = [&](const QByteArray& request) {
        if (request.contains(" /quor/img_upload/grande.bin ") && asked++ == 0)
            proxy.inject({Fault::Kind::ResetAfter, 0, -1, 120'000});
    };
    QTemporaryDir root;
    NginxServer nginx(root.path(), NginxServer::Tls{TestData("localhost-test.crt"),
                                                    TestData("localhost-test.key"),
                                                    static_cast<quint16>(proxy.url({}).port())});
    QVERIFY(nginx.running());
    HttpClient client;
    client.setTrustedCertificates(TestData("localhost-test.crt"));
    client.setRetryPolicy(
        {std::chrono::milliseconds(20), std::chrono::milliseconds(40), std::chrono::seconds(10)});
    BufferSink sink;
    const HttpResult result =
        Await(client.fetchInto(QUrl(nginx.url() + QStringLiteral("/quor/img_upload/grande.bin")),
                               sink, static_cast<HttpClient::Delivery>(delivery)));
    QVERIFY2(result.succeeded(), qPrintable(Said(result)));
    QVERIFY(result.multiplexed); // it came as an HTTP/2 stream
    QCOMPARE(result.status, 200);
    QCOMPARE(asked, 2);
    QCOMPARE(sink.data(), Pattern(300'000));
}

void HttpClientRetryTest::anAnswerWhoseHeadNeverEndsIsAFailedTry_data() {
    QTest::addColumn<QByteArray>("opening");
    QTest::addColumn<QByteArray>("trickle");
    QTest::newRow("endless 1xx answers") << QByteArray("HTTP/1.1 102 Processing\r\n\r\n")
                                         << QByteArray("HTTP/1.1 102 Processing\r\n\r\n");
    QTest::newRow("an endless header")
        << QByteArray("HTTP/1.1 200 OK\r\n") << QByteArray("X-Riempitivo: aaaa\r\n");
    QTest::newRow("endless header lines after a 1xx")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n")
        << QByteArray("X-Riempitivo: aaaa\r\n");
}

// Bytes keep coming, but never the final answer's whole head: each try ends within the idle
// limit as a failed try, told as such, and the tries end with the client's time.
void HttpClientRetryTest::anAnswerWhoseHeadNeverEndsIsAFailedTry() {
    QFETCH(QByteArray, opening);
    QFETCH(QByteArray, trickle);
    FaultProxy proxy(static_cast<quint16>(server_->port()));
    for (int i = 0; i < 100; ++i)
        proxy.inject({.kind = Fault::Kind::Trickle, .answer = opening, .trickle = trickle});
    HttpClient client;
    client.setIdleTimeout(std::chrono::milliseconds(300));
    client.setRetryPolicy({std::chrono::milliseconds(20), std::chrono::milliseconds(40),
                           std::chrono::milliseconds(1'000)});
    const HttpBytesResult tried =
        Await(client.fetchBytes(proxy.url(QStringLiteral("/quor/img_upload/testo.txt")), kAmple));
    QCOMPARE(tried.outcome, HttpResult::Outcome::Failure);
    QCOMPARE(tried.failure.outcome, shared::TransferOutcome::NoAnswerFor);
    QVERIFY(tried.failure.tries > 1);
    QCOMPARE(proxy.requests(), tried.failure.tries);
    QVERIFY2(Said(tried).contains(QStringLiteral("non ha completato l'intestazione della "
                                                 "risposta entro 300 millisecondi (dopo %1 "
                                                 "tentativi)")
                                      .arg(tried.failure.tries)),
             qPrintable(Said(tried)));
}

namespace {

// nginx serving one large file, which names its version (ETag) and offers ranges.
struct LargeFileServer {
    static constexpr int kSize = 64 << 20;
    QTemporaryDir root;
    QByteArray bytes;
    std::optional<NginxServer> nginx;

    LargeFileServer() : bytes(kSize, Qt::Uninitialized) {
        QRandomGenerator(20).fillRange(reinterpret_cast<quint32*>(bytes.data()), kSize / 4);
        QDir().mkpath(root.filePath(QStringLiteral("quor/img_upload")));
        QFile file(root.filePath(QStringLiteral("quor/img_upload/video.bin")));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        file.close();
        nginx.emplace(root.path());
    }
};

// A body into sink by a client that tries again quickly.
HttpResult FetchTryingAgain(const QUrl& url, BodySink& sink) {
    HttpClient client;
    client.setRetryPolicy(Quick());
    return Await(client.fetchInto(url, sink));
}

QByteArray Answer(const QByteArray& head, const QByteArray& body) {
    return head + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

void HttpClientRetryTest::resumesABodyCutShort_data() {
    QTest::addColumn<QByteArray>("rest");  // the proxy's answer to the request for the rest;
                                           // empty: nginx's, "503": "not now" once, then nginx's
    QTest::addColumn<QByteArray>("saved"); // empty: the file, whole
    QTest::addColumn<int>("restarts");
    QTest::addColumn<QString>("cause"); // empty: success
    QTest::newRow("the rest, by nginx") << QByteArray() << QByteArray() << 0 << "";
    QTest::newRow("not now, then the rest") << QByteArray("503") << QByteArray() << 0 << "";
    QTest::newRow("the whole again: a new version")
        << Answer("HTTP/1.1 200 OK", "nuovo") << QByteArray("nuovo") << 1 << "";
    QTest::newRow("a part of another range")
        << Answer("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-4/67108864", "abcde")
        << QByteArray() << 0
        << "non ha ripreso il file dal punto dell'interruzione (stato HTTP 206)";
    QTest::newRow("a part of another whole")
        << Answer("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 40265318-40265322/99",
                  "abcde")
        << QByteArray() << 0 << "(stato HTTP 206)";
    QTest::newRow("a long error page") << Answer("HTTP/1.1 404 Not Found", QByteArray(300'000, 'n'))
                                       << QByteArray() << 0 << "(stato HTTP 404)";
    QTest::newRow("a refusal of the range")
        << Answer("HTTP/1.1 416 Range Not Satisfiable", "") << QByteArray() << 0
        << "non ha ripreso il file dal punto dell'interruzione (stato HTTP 416)";
}

// A 64 MiB body cut at 60 %: only its rest is asked for, and the saved body is the server's.
void HttpClientRetryTest::resumesABodyCutShort() {
    QFETCH(QByteArray, rest);
    QFETCH(QByteArray, saved);
    QFETCH(int, restarts);
    QFETCH(QString, cause);
    LargeFileServer server;
    QVERIFY2(server.nginx->running(), "nginx did not start");
    FaultProxy proxy(server.nginx->port());
    const qint64 cut = LargeFileServer::kSize * 6 / 10;
    proxy.inject({Fault::Kind::ResetAfter, 0, -1, cut});
    if (rest == "503") {
        proxy.inject({Fault::Kind::Status, 503, -1, 0});
    } else if (!rest.isEmpty()) {
        Fault answer{Fault::Kind::Answer};
        answer.answer = rest;
        proxy.inject(answer);
    }
    BufferSink sink;
    const HttpResult result =
        FetchTryingAgain(proxy.url(QStringLiteral("/quor/img_upload/video.bin")), sink);
    QCOMPARE(sink.restarts, restarts);
    if (!cause.isEmpty()) {
        QCOMPARE(result.outcome, HttpResult::Outcome::Failure);
        QVERIFY2(Said(result).contains(cause), qPrintable(Said(result)));
        QCOMPARE(result.failure.tries, 2);
        QVERIFY2(server.bytes.startsWith(sink.data()), "the answer was appended to the part held");
        return;
    }
    QVERIFY2(result.succeeded(), qPrintable(Said(result)));
    QCOMPARE(result.status, 200);
    QVERIFY(sink.data() == (saved.isEmpty() ? server.bytes : saved));
    if (saved.isEmpty())
        QVERIFY2(proxy.bytesSent() < LargeFileServer::kSize * 3 / 2,
                 qPrintable(QString::number(proxy.bytesSent())));
}

void HttpClientRetryTest::asksForTheRestOnlyOfAVersionNamedStrongly_data() {
    QTest::addColumn<QByteArray>("names");   // the head lines that name the first answer's version
    QTest::addColumn<QByteArray>("ifRange"); // what the second request carries; empty: no range
    const QByteArray at = "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n";
    QTest::newRow("a strong ETag") << QByteArray("ETag: \"v1\"\r\n") << QByteArray("\"v1\"");
    QTest::newRow("a weak ETag") << QByteArray("ETag: W/\"v1\"\r\n") << QByteArray();
    QTest::newRow("a date a second old") << at + "Date: Sun, 06 Nov 1994 08:49:38 GMT\r\n"
                                         << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT");
    QTest::newRow("a date of the answer's own second")
        << at + "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
        << QByteArray();
    QTest::newRow("a weak ETag beside a date")
        << "ETag: W/\"v1\"\r\n" + at + "Date: Sun, 06 Nov 1994 09:00:00 GMT\r\n"
        << QByteArray();
    QTest::newRow("a validator that would end our header line")
        << QByteArray("ETag: \"v1\x01\"\r\n") << QByteArray();
}

// A body of ten bytes cut after five: its rest is asked for only with a validator that names
// those bytes; and a rest that ends early without a length is asked for again from there.
void HttpClientRetryTest::asksForTheRestOnlyOfAVersionNamedStrongly() {
    QFETCH(QByteArray, names);
    QFETCH(QByteArray, ifRange);
    FaultProxy proxy(static_cast<quint16>(server_->port()));
    Fault first{Fault::Kind::Answer};
    first.answer =
        "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\n" + names + "Content-Length: 10\r\n\r\n01234";
    first.closeAfter = true;
    proxy.inject(first);
    QList<QByteArray> requests;
    proxy.onRequest = [&](const QByteArray& request) {
        requests.append(request);
        Fault next{Fault::Kind::Answer};
        if (!request.contains("\r\nRange: ")) {
            next.answer = Answer("HTTP/1.1 200 OK", "0123456789");
        } else if (request.contains("Range: bytes=5-")) { // two of the rest, then the close
            next.answer = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 5-9/10\r\n"
                          "Connection: close\r\n\r\n56";
            next.closeAfter = true;
        } else if (request.contains("Range: bytes=7-")) {
            next.answer =
                Answer("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 7-9/10", "789");
        }
        if (requests.size() > 1)
            proxy.inject(next);
    };
    BufferSink sink;
    const HttpResult result =
        FetchTryingAgain(proxy.url(QStringLiteral("/quor/img_upload/dieci.bin")), sink);
    QVERIFY2(result.succeeded(), qPrintable(Said(result)));
    QCOMPARE(result.status, 200);
    QCOMPARE(sink.data(), QByteArray("0123456789"));
    QVERIFY(requests.size() >= 2);
    if (ifRange.isEmpty()) {
        QVERIFY2(!requests[1].contains("Range"), requests[1].constData());
        QCOMPARE(sink.restarts, 1);
        return;
    }
    QVERIFY2(requests[1].contains("\r\nIf-Range: " + ifRange + "\r\n"), requests[1].constData());
    QCOMPARE(requests.size(), 3);
    QVERIFY2(requests[2].contains("\r\nRange: bytes=7-\r\n"), requests[2].constData());
    QCOMPARE(sink.restarts, 0);
}

void HttpClientRetryTest::aStopOrTheEndCutsTheWaitShort_data() {
    QTest::addColumn<bool>("stop");
    QTest::newRow("a stop click") << true;
    QTest::newRow("the program's end") << false;
}

void HttpClientRetryTest::aStopOrTheEndCutsTheWaitShort() {
    QFETCH(bool, stop);
    FaultProxy proxy(static_cast<quint16>(server_->port()));
    proxy.inject({Fault::Kind::Status, 503, 60, 0});
    std::stop_source programEnd;
    HttpClient client(programEnd.get_token()); // the wait is the server's minute
    client.setWaitObserver([&](const std::optional<HttpClient::RetryWait>& told) {
        if (told)
            QTimer::singleShot(
                0, &client, [&] { stop ? client.stopWaiting() : void(programEnd.request_stop()); });
    });
    const HttpBytesResult result =
        Await(client.fetchBytes(proxy.url(QStringLiteral("/quor/img_upload/testo.txt")), kAmple));
    QCOMPARE(result.outcome, stop ? HttpResult::Outcome::Stopped : HttpResult::Outcome::Abandoned);
    QCOMPARE(proxy.requests(), 1);
}

// The request that deletes: tried again when no connection could be made, never once its
// bytes went out.
void HttpClientRetryTest::triesARequestThatDeletesAgainOnlyWhenNothingWasSent() {
    FaultProxy proxy(static_cast<quint16>(server_->port()));
    const QUrl url = proxy.url(QString::fromLatin1(QuorServer::kClearingPath));
    HttpClient client;
    client.setRetryPolicy(Quick());
    proxy.refuseFor(std::chrono::milliseconds(60));
    const HttpTextResult refused =
        Await(client.fetchText(url, kAmple, HttpClient::Delivery::AtMostOnce));
    QVERIFY2(refused.succeeded(), qPrintable(Said(refused)));
    QCOMPARE(server_->countOf(QuorServer::kClearingPath), 1);

    proxy.inject({Fault::Kind::ResetAfter, 0, -1, 0}); // the server answers; nothing comes back
    const HttpTextResult cut =
        Await(client.fetchText(url, kAmple, HttpClient::Delivery::AtMostOnce));
    QCOMPARE(cut.outcome, HttpResult::Outcome::Failure);
    QCOMPARE(cut.failure.tries, 1);
    QCOMPARE(server_->countOf(QuorServer::kClearingPath), 2);
}

void HttpClientRetryTest::sendsARequestThatDeletesAtMostOnce_data() {
    QTest::addColumn<bool>("reset");
    QTest::newRow("closed (FIN)") << false;
    QTest::newRow("reset (RST)") << true;
}

// After a request that kept its connection, the one that deletes goes out on a new connection,
// and is answered; on the kept one, ended by the server, it would have gone out twice.
void HttpClientRetryTest::sendsARequestThatDeletesAtMostOnce() {
    QFETCH(bool, reset);
    ClosingServer server(true, reset);
    Client client;
    QVERIFY(Await(client.fetchBytes(server.url(), kAmple)).succeeded());
    const HttpTextResult cleared =
        Await(client.fetchText(server.url(), kAmple, HttpClient::Delivery::AtMostOnce));
    QVERIFY2(cleared.succeeded(), qPrintable(Said(cleared)));
    QCOMPARE(server.requests(), 2);
    QCOMPARE(server.connections(), 2);
    // A plain request takes a kept connection, finds it ended, and goes out again.
    QVERIFY(Await(client.fetchBytes(server.url(), kAmple)).succeeded());
}

// The secure connection breaks in the middle of its handshake: the request is tried again and
// answered on the next connection.
void HttpClientRetryTest::triesAgainAnInterruptedHandshake() {
    const std::unique_ptr<QuorServer> tls = StartTlsServer(folder_.path());
    QVERIFY(tls);
    FaultProxy proxy(static_cast<quint16>(tls->port()));
    proxy.relayCuttingFirst(1, 100); // into the server's first flight
    HttpClient client;
    client.setRetryPolicy(Quick());
    client.setTrustedCertificates(TestData("localhost-test.crt"));
    QList<HttpClient::RetryWait> waits;
    client.setWaitObserver([&](const std::optional<HttpClient::RetryWait>& told) {
        if (told)
            waits.append(*told);
    });
    QUrl url = proxy.url(QString::fromStdString(PathOf("testo.txt")));
    url.setScheme(QStringLiteral("https"));
    const HttpBytesResult result = Await(client.fetchBytes(url, kAmple));
    QVERIFY2(result.succeeded(), qPrintable(Said(result)));
    QCOMPARE(result.bytes, files_["testo.txt"]);
    QCOMPARE(proxy.connections(), 2);
    QCOMPARE(tls->requests().size(), 1u); // the first connection never carried the request
    QVERIFY(waits.size() <= 1);
}

QTEST_GUILESS_MAIN(HttpClientRetryTest)
#include "http_client_retry_test.moc"
