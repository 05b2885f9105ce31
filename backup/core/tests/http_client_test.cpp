// The HTTP client against a real local Quor server on a free port of 127.0.0.1.
#include "backup/core/file_list.h"
#include "backup/core/http_client.h"
#include "backup/core/quor_urls.h"
#include "desktop/failure_text.h"
#include "testsupport/await.h"
#include "testsupport/fault_proxy.h"
#include "testsupport/nginx_server.h"
#include "tools/quor_server/quor_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

using namespace ombrix;

using namespace std::chrono_literals;

// A bound no answer of these tests reaches.
constexpr std::size_t kAmple = std::size_t(1) << 20;

namespace {

QByteArray EveryByte() {
    QByteArray bytes;
    for (int round = 0; round < 4; ++round)
        for (int value = 0; value < 256; ++value)
            bytes.append(static_cast<char>(value));
    return bytes;
}

QByteArray Pattern(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

QString TestData(const char* name) {
    return QStringLiteral(TEST_DATA_DIR "/") + QLatin1String(name);
}

// A Quor server speaking HTTPS with the self-signed certificate for 127.0.0.1.
std::unique_ptr<QuorServer> StartTlsServer(const QString& folder) {
    auto server = std::make_unique<QuorServer>(
        folder.toStdString(), QuorServer::Tls{TestData("localhost-test.crt").toStdString(),
                                              TestData("localhost-test.key").toStdString()});
    return server->start(0) > 0 ? std::move(server) : nullptr;
}

// A client that tries nothing twice, for the tests of a single try; the tests of tries again
// shorten the waits instead.
// The program's end that a client holds the token of.
struct ProgramEndSource {
    std::stop_source programEnd;
};

struct Client : ProgramEndSource, HttpClient {
    Client() : HttpClient(programEnd.get_token()) {
        setRetryPolicy({std::chrono::milliseconds(1), std::chrono::milliseconds(1), {}});
    }
    void endProgram() { programEnd.request_stop(); }
};

// A body kept in memory, or refused, as a file on a full disk refuses it.
class BufferSink : public BodySink {
  public:
    explicit BufferSink(bool refuse = false) : refuse_(refuse) { open(QIODevice::WriteOnly); }
    const QByteArray& data() const { return data_; }
    int restarts = 0;
    bool restart() override {
        ++restarts;
        data_.clear();
        return true;
    }
    bool isSequential() const override { return true; }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (refuse_) {
            setErrorString(QStringLiteral("disco pieno"));
            return -1;
        }
        data_.append(data, size);
        return size;
    }

  private:
    bool refuse_;
    QByteArray data_;
};

// A port of 127.0.0.1 that accepts connections and never answers a byte.
struct SilentServer {
    QTcpServer socket;
    SilentServer() { socket.listen(QHostAddress::LocalHost, 0); }
    QUrl url() const {
        return QUrl(
            QStringLiteral("http://127.0.0.1:%1/quor/img_upload/a.bin").arg(socket.serverPort()));
    }
};

// A port of 127.0.0.1 that answers every request with "ok" and keeps each connection open
// until told to close them all, as a server does to a connection idle for too long.
// With `oneAnswerEach`, a connection's second request is met with the connection's end (a
// FIN, or with `reset` an RST) instead of an answer, as a server under load ends its kept
// connections.
class ClosingServer : public QObject {
  public:
    explicit ClosingServer(bool oneAnswerEach = false, bool reset = false) {
        socket_.listen(QHostAddress::LocalHost, 0);
        connect(&socket_, &QTcpServer::newConnection, this, [this, oneAnswerEach, reset] {
            while (QTcpSocket* peer = socket_.nextPendingConnection()) {
                peers_.append(peer);
                auto answered = std::make_shared<int>(0);
                connect(peer, &QTcpSocket::readyRead, peer,
                        [this, peer, answered, oneAnswerEach, reset] {
                            if (!peer->readAll().contains("\r\n\r\n"))
                                return; // the requests of these tests fit one read
                            ++requests_;
                            if (oneAnswerEach && (*answered)++ > 0)
                                return reset ? peer->abort() : peer->disconnectFromHost();
                            peer->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
                        });
            }
        });
    }
    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/a.bin").arg(socket_.serverPort()));
    }
    int connections() const { return static_cast<int>(peers_.size()); }
    int requests() const { return requests_; }
    // Returns once every connection is closed on this side.
    void closeEveryConnection() {
        for (QTcpSocket* peer : peers_)
            peer->disconnectFromHost();
        TurnUntil([this] {
            return std::all_of(peers_.begin(), peers_.end(), [](const QTcpSocket* peer) {
                return peer->state() == QAbstractSocket::UnconnectedState;
            });
        });
    }

  private:
    QTcpServer socket_;
    QList<QTcpSocket*> peers_; // children of socket_
    int requests_ = 0;
};

// Holds the event loop in a loop of its own, as a modal box does, for `time`.
void HoldTheEventLoop(std::chrono::milliseconds time) {
    QEventLoop held;
    QTimer::singleShot(time, &held, &QEventLoop::quit);
    held.exec();
}

// What the operator reads of a failed request; nothing for any other result.
QString Said(const HttpResult& result) {
    return result.outcome == HttpResult::Outcome::Failure ? shared::FailureText(result.failure)
                                                          : QString();
}

// The decoded path the server sees for an entry.
std::string PathOf(const QString& entry) {
    return std::string(QuorServer::kUploadPrefix) + entry.toStdString();
}

} // namespace

class HttpClientTest : public QObject {
    Q_OBJECT

  private slots:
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
    void replacesEveryConnectionTheServerEnds_data();
    void replacesEveryConnectionTheServerEnds();
    void triesAgainWhatMayPass_data();
    void triesAgainWhatMayPass();
    void givesUpAfterItsTimeNamingTheTries();
    void resumesABodyCutShort_data();
    void resumesABodyCutShort();
    void asksForTheRestOnlyOfAVersionNamedStrongly_data();
    void asksForTheRestOnlyOfAVersionNamedStrongly();
    void aStopOrTheEndCutsTheWaitShort_data();
    void aStopOrTheEndCutsTheWaitShort();
    void triesARequestThatDeletesAgainOnlyWhenNothingWasSent();
    void sendsARequestThatDeletesAtMostOnce_data();
    void sendsARequestThatDeletesAtMostOnce();
    void followsRedirects_data();
    void followsRedirects();
    void usesAProxyButNeverForThisMachine();
    void speaksTlsAndKeepsItsConnection();
    void triesAgainAnInterruptedHandshake();
    void refusesAServerItCannotTrust();
    // Last: once the program is ending, every fetch is abandoned.
    void abandonsWhenTheProgramIsEnding();

  private:
    void put(const QString& name, const QByteArray& bytes);
    QUrl urlOf(const QString& entry) const { return urls_->file(entry.toUtf8()); }

    QTemporaryDir folder_;
    std::unique_ptr<QuorServer> server_;
    std::optional<QuorUrls> urls_;
    QMap<QString, QByteArray> files_;
};

void HttpClientTest::put(const QString& name, const QByteArray& bytes) {
    QFile file(folder_.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    files_[name] = bytes;
}

void HttpClientTest::initTestCase() {
    QVERIFY(folder_.isValid());
    put("testo.txt", "Una riga di testo.\r\n");
    put("tutti.bin", EveryByte());
    put("con spazio.txt", "blank");
    put("n#1.txt", "hash");
    put("n", "not the hash file");
    put("caff\u00e8 100%.txt", "accent and percent");
    put("vuoto.txt", "");
    put("grande.bin", Pattern(300'000));
    server_ = std::make_unique<QuorServer>(folder_.path().toStdString());
    QVERIFY(server_->start(0) > 0);
    urls_.emplace(QString::fromStdString(server_->baseUrl()));
}

void HttpClientTest::cleanup() {
    server_->clearEntryKnobs();
    server_->clearLog();
}

void HttpClientTest::cleanupTestCase() {
    server_->stop();
}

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
    if (answer.isEmpty()) {
        result = Await(client.fetchText(urls_->fileList(), kAmple));
    } else {
        server_->setClearingAnswer(answer.toStdString());
        result = Await(client.fetchText(urls_->clearing(), kAmple));
        expected = answer;
    }
    server_->setListText(std::nullopt);
    QVERIFY2(result.succeeded(), qPrintable(Said(result)));
    QCOMPARE(result.text, expected);
}

void HttpClientTest::reportsTheStatusWithoutJudgingIt_data() {
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<int>("chosen"); // for testo.txt; 0: none chosen
    QTest::addColumn<int>("status");
    QTest::newRow("missing file") << urlOf("manca.txt") << 0 << 404;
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
    if (chosen)
        server_->setStatusFor("testo.txt", chosen);
    Client client;
    const HttpBytesResult result = Await(client.fetchBytes(url, kAmple));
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

    QTcpServer freed;
    QVERIFY(freed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = freed.serverPort();
    freed.close();
    QTest::newRow("connection refused")
        << QUrl(QStringLiteral("http://127.0.0.1:%1/quor/img_upload/testo.txt").arg(port))
        << "rifiutata";
    QTest::newRow("body dropped half-way") << urlOf("grande.bin") << "interrotta";
    QTest::newRow("stalled body") << urlOf("tutti.bin") << "nessun dato ricevuto";
    QUrl tls = urlOf("testo.txt");
    tls.setScheme("https");
    QTest::newRow("https to a plain server") << tls << "TLS";
}

void HttpClientTest::failsNamingTheUrl() {
    QFETCH(QUrl, url);
    QFETCH(QString, cause);
    server_->setDropHalfWay("grande.bin");
    server_->setStalledBody("tutti.bin");
    Client client;
    client.setIdleTimeout(300ms);
    const HttpBytesResult bytes = Await(client.fetchBytes(url, kAmple));
    QCOMPARE(bytes.outcome, HttpResult::Outcome::Failure);
    QVERIFY2(Said(bytes).contains(url.toDisplayString()), qPrintable(Said(bytes)));
    QVERIFY2(Said(bytes).contains(cause), qPrintable(Said(bytes)));

    // Streamed into a sink, the partial body is there, but the result tells.
    BufferSink sink;
    const HttpResult streamed = Await(client.fetchInto(url, sink));
    QCOMPARE(streamed.outcome, HttpResult::Outcome::Failure);
    QVERIFY2(Said(streamed).contains(url.toDisplayString()), qPrintable(Said(streamed)));
}

void HttpClientTest::failsWhenTheSinkRefusesTheBody() {
    BufferSink full(true);
    Client client;
    const HttpResult result = Await(client.fetchInto(urlOf("grande.bin"), full));
    QCOMPARE(result.outcome, HttpResult::Outcome::Failure);
    QVERIFY2(Said(result).contains("scrivere"), qPrintable(Said(result)));
}

void HttpClientTest::boundsATextAnswer_data() {
    QTest::addColumn<QString>("entry");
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
    QVERIFY(static_cast<std::size_t>(result.text.size()) <= bound);
    // The client is ready for the next request.
    QVERIFY(Await(client.fetchBytes(urlOf("testo.txt"), bound)).succeeded());
}

void HttpClientTest::deliversQueuedEventsWhileWaiting() {
    server_->setSlowBody("grande.bin", 50ms, 6);
    Client client;
    bool deliveredMidRequest = false;
    QCoro::Task<HttpBytesResult> fetch = client.fetchBytes(urlOf("grande.bin"), kAmple);
    QTimer::singleShot(0, this, [&] { deliveredMidRequest = !fetch.isReady(); });
    const HttpBytesResult result = Await(fetch);
    QVERIFY(deliveredMidRequest);
    QVERIFY2(result.succeeded(), qPrintable(Said(result)));
    QCOMPARE(result.bytes, files_["grande.bin"]);
}

void HttpClientTest::abandonsTheRequestInHand() {
    server_->setSlowBody("grande.bin", 200ms, 20);
    Client client;
    QTimer::singleShot(0, &client, &HttpClient::abandon);
    const HttpBytesResult result = Await(client.fetchBytes(urlOf("grande.bin"), kAmple));
    QVERIFY(result.abandoned());
    QVERIFY(Said(result).isEmpty());
    // The client is ready for the next request.
    server_->clearEntryKnobs();
    const HttpBytesResult next = Await(client.fetchBytes(urlOf("testo.txt"), kAmple));
    QVERIFY2(next.succeeded(), qPrintable(Said(next)));
    QCOMPARE(next.bytes, files_["testo.txt"]);
}

void HttpClientTest::countsTheIdleLimitFromTheLastByte() {
    // Six pieces 150 ms apart: 900 ms in all, never 400 ms without a byte.
    server_->setSlowBody("grande.bin", 150ms, 6);
    Client client;
    client.setIdleTimeout(400ms);
    const HttpBytesResult slow = Await(client.fetchBytes(urlOf("grande.bin"), kAmple));
    QVERIFY2(slow.succeeded(), qPrintable(Said(slow)));
    QCOMPARE(slow.bytes, files_["grande.bin"]);

    // A server that takes the connection and never answers.
    SilentServer silent;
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
    QTimer::singleShot(0, this, [] { HoldTheEventLoop(800ms); });
    const HttpBytesResult result = Await(client.fetchBytes(urlOf("grande.bin"), kAmple));
    QVERIFY2(result.succeeded(), qPrintable(Said(result)));
    QCOMPARE(result.bytes, files_["grande.bin"]);
}

void HttpClientTest::keepsOneConnectionForManyRequests() {
    Client client;
    for (const QString entry : {"testo.txt", "manca.txt", "tutti.bin", "vuoto.txt"}) {
        for (int i = 0; i < 5; ++i) {
            const HttpBytesResult result = Await(client.fetchBytes(urlOf(entry), kAmple));
            QVERIFY2(result.succeeded(), qPrintable(Said(result)));
        }
    }
    const std::vector<QuorServer::Request> log = server_->requests();
    QCOMPARE(log.size(), 20u);
    for (const QuorServer::Request& request : log)
        QCOMPARE(request.clientPort, log.front().clientPort);
}

void HttpClientTest::replacesAConnectionTheServerClosedMeanwhile() {
    ClosingServer server;
    Client client;
    QVERIFY(Await(client.fetchBytes(server.url(), kAmple)).succeeded());
    // The server drops the idle connection, as it does when a modal box holds a run.
    server.closeEveryConnection();
    const HttpBytesResult again = Await(client.fetchBytes(server.url(), kAmple));
    QVERIFY2(again.succeeded(), qPrintable(Said(again)));
    QCOMPARE(again.bytes, QByteArray("ok"));
    QCOMPARE(server.connections(), 2);
}

void HttpClientTest::replacesEveryConnectionTheServerEnds_data() {
    QTest::addColumn<bool>("reset");
    QTest::newRow("closed (FIN)") << false;
    QTest::newRow("reset (RST)") << true;
}

// A server that ends every kept connection when it is used again: each request is sent again
// on a new one, however many times it happens.
void HttpClientTest::replacesEveryConnectionTheServerEnds() {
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

void HttpClientTest::triesAgainWhatMayPass_data() {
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
void HttpClientTest::triesAgainWhatMayPass() {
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
void HttpClientTest::givesUpAfterItsTimeNamingTheTries() {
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

void HttpClientTest::resumesABodyCutShort_data() {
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
void HttpClientTest::resumesABodyCutShort() {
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

void HttpClientTest::asksForTheRestOnlyOfAVersionNamedStrongly_data() {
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
void HttpClientTest::asksForTheRestOnlyOfAVersionNamedStrongly() {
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

void HttpClientTest::aStopOrTheEndCutsTheWaitShort_data() {
    QTest::addColumn<bool>("stop");
    QTest::newRow("a stop click") << true;
    QTest::newRow("the program's end") << false;
}

void HttpClientTest::aStopOrTheEndCutsTheWaitShort() {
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
void HttpClientTest::triesARequestThatDeletesAgainOnlyWhenNothingWasSent() {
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

void HttpClientTest::sendsARequestThatDeletesAtMostOnce_data() {
    QTest::addColumn<bool>("reset");
    QTest::newRow("closed (FIN)") << false;
    QTest::newRow("reset (RST)") << true;
}

// After a request that kept its connection, the one that deletes goes out on a new connection,
// and is answered; on the kept one, ended by the server, it would have gone out twice.
void HttpClientTest::sendsARequestThatDeletesAtMostOnce() {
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

void HttpClientTest::followsRedirects_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("cause"); // empty: success with testo.txt
    QTest::newRow("one hop") << "via" << 2 << "";
    QTest::newRow("endless") << "giro" << 11 << "troppi reindirizzamenti";
    QTest::newRow("another scheme") << "ftp" << 1 << "non ammesso";
}

void HttpClientTest::followsRedirects() {
    QFETCH(QString, entry);
    QFETCH(int, requests);
    QFETCH(QString, cause);
    server_->setRedirectFor("via", PathOf("testo.txt"));
    server_->setRedirectFor("giro", PathOf("giro"));
    server_->setRedirectFor("ftp", "ftp://127.0.0.1/testo.txt");
    Client client;
    const HttpBytesResult result = Await(client.fetchBytes(urlOf(entry), kAmple));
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
    tls->setRedirectFor("giu", server_->baseUrl() + PathOf("testo.txt"));
    const QuorUrls urls(QString::fromStdString(tls->baseUrl()));
    Client client;
    client.setTrustedCertificates(TestData("localhost-test.crt"));
    for (const QString entry : {"testo.txt", "tutti.bin"}) {
        const HttpBytesResult result = Await(client.fetchBytes(urls.file(entry.toUtf8()), kAmple));
        QVERIFY2(result.succeeded(), qPrintable(Said(result)));
        QCOMPARE(result.bytes, files_[entry]);
    }
    const std::vector<QuorServer::Request> log = tls->requests();
    QCOMPARE(log.size(), 2u);
    QCOMPARE(log[0].clientPort, log[1].clientPort);

    // A redirect from https to plain http is refused, not followed.
    const QUrl down = urls.file("giu");
    const HttpBytesResult refused = Await(client.fetchBytes(down, kAmple));
    QCOMPARE(refused.outcome, HttpResult::Outcome::Failure);
    QVERIFY2(Said(refused).contains("da https a http rifiutato"), qPrintable(Said(refused)));
    QVERIFY2(Said(refused).contains(down.toDisplayString()), qPrintable(Said(refused)));
    QCOMPARE(server_->requests().size(), 0u);
}

// The secure connection breaks in the middle of its handshake: the request is tried again and
// answered on the next connection.
void HttpClientTest::triesAgainAnInterruptedHandshake() {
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
    QCOMPARE(tls->requests().size(), 0u);
}

void HttpClientTest::abandonsWhenTheProgramIsEnding() {
    server_->setSlowBody("grande.bin", 200ms, 20);
    Client client;
    QTimer::singleShot(0, &client, [&client] { client.endProgram(); });
    QVERIFY(Await(client.fetchBytes(urlOf("grande.bin"), kAmple)).abandoned());
    QVERIFY(Await(client.fetchText(urls_->fileList(), kAmple)).abandoned());
    QCOMPARE(server_->countOf(QuorServer::kListPath), 0); // nothing went out after the end
}

QTEST_GUILESS_MAIN(HttpClientTest)
#include "http_client_test.moc"
