// The kit of the HTTP client's tests: the served folder, clients, sinks and servers that
// misbehave on purpose.
#pragma once

#include "backup/core/file_list.h"
#include "backup/core/http_client.h"
#include "backup/core/quor_urls.h"
#include "demo_server/quor_server.h"
#include "desktop/failure_text.h"
#include "testsupport/await.h"
#include "testsupport/fault_proxy.h"
#include "testsupport/nginx_server.h"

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

// A bound no answer of these tests reaches.
inline constexpr std::size_t kAmple = std::size_t(1) << 20;

inline QByteArray EveryByte() {
    QByteArray bytes;
    for (int round = 0; round < 4; ++round)
        for (int value = 0; value < 256; ++value)
            bytes.append(static_cast<char>(value));
    return bytes;
}

inline QByteArray Pattern(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

inline QString TestData(const char* name) {
    return QStringLiteral(TEST_DATA_DIR "/") + QLatin1String(name);
}

// A Quor server speaking HTTPS with the self-signed certificate for 127.0.0.1.
inline std::unique_ptr<QuorServer> StartTlsServer(const QString& folder) {
    auto server = std::make_unique<QuorServer>(
        folder.toStdString(), QuorServer::Tls{TestData("localhost-test.crt").toStdString(),
                                              TestData("localhost-test.key").toStdString()});
    return server->start(0) > 0 ? std::move(server) : nullptr;
}

// The program's end that a client holds the token of.
struct ProgramEndSource {
    std::stop_source programEnd;
};

// A client that tries nothing twice, for the tests of a single try; the tests of tries again
// shorten the waits instead.
struct Client : ProgramEndSource, ombrix::HttpClient {
    Client() : ombrix::HttpClient(programEnd.get_token()) {
        setRetryPolicy({std::chrono::milliseconds(1), std::chrono::milliseconds(1), {}});
    }
    void endProgram() { programEnd.request_stop(); }
};

// A body kept in memory, or refused, as a file on a full disk refuses it.
class BufferSink : public ombrix::BodySink {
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
inline void HoldTheEventLoop(std::chrono::milliseconds time) {
    QEventLoop held;
    QTimer::singleShot(time, &held, &QEventLoop::quit);
    held.exec();
}

// What the operator reads of a failed request; nothing for any other result.
inline QString Said(const ombrix::HttpResult& result) {
    return result.outcome == ombrix::HttpResult::Outcome::Failure
               ? shared::FailureText(result.failure)
               : QString();
}

// The decoded path the server sees for an entry.
inline std::string PathOf(const QString& entry) {
    return std::string(QuorServer::kUploadPrefix) + entry.toStdString();
}

// A folder of files served by a real local Quor server on a free port of 127.0.0.1, for a
// whole test class: started once, its knobs and log cleared after each test.
class ServedFolder {
  protected:
    void start() {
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
    void reset() {
        server_->clearEntryKnobs();
        server_->clearLog();
    }
    void stop() { server_->stop(); }
    void put(const QString& name, const QByteArray& bytes) {
        QFile file(folder_.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        files_[name] = bytes;
    }
    QUrl urlOf(const QString& entry) const { return urls_->file(entry.toUtf8()); }

    QTemporaryDir folder_;
    std::unique_ptr<QuorServer> server_;
    std::optional<ombrix::QuorUrls> urls_;
    QMap<QString, QByteArray> files_;
};
