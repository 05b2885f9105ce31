// A proxy of the test's on 127.0.0.1 in front of a real server (the demo server, nginx), which
// passes every byte on unchanged and injects the faults a far server meets, one request at a
// time: a "not now" status, an answer of its own, a connection ended in the middle of a body,
// connections refused for a while, kept connections ended after every answer. It runs on the
// event loop of the thread that makes it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>

class QTcpSocket;

class FaultProxy : public QObject {
  public:
    struct Fault {
        enum class Kind {
            Status,     // answered by the proxy: `status`, with Retry-After `retryAfter` if set
            ResetAfter, // the answer passes until `bytes` of it went out; then the connection ends
                        // (0: the server answers, and the connection ends before a byte of it)
            Answer,     // answered by the proxy with `answer`, head and body, as it stands
            Trickle,    // answered by the proxy with `answer`, then `trickle` again every
                        // `every`, for as long as the connection lasts: a head that never ends
        };
        Kind kind;
        int status = 503;
        int retryAfter = -1; // seconds; -1: no Retry-After
        qint64 bytes = 0;
        QByteArray answer = {};
        bool reset = false;      // ResetAfter: the connection ends by RST rather than FIN
        bool closeAfter = false; // Answer: the connection ends after it (FIN)
        QByteArray trickle = {};
        std::chrono::milliseconds every{50};
    };
    // How a client's connection ends after each whole answer, as servers under load end them.
    enum class Ending { Kept, Closed /* FIN */, Reset /* RST */ };
    // How a connection made while another is open is met, as by a server that allows one
    // connection per client: taken, reset at once, answered 503 and closed, or refused (no
    // connection is taken while one is open).
    enum class Second { Taken, Reset, NotNow, Refused };

    explicit FaultProxy(quint16 upstreamPort);
    ~FaultProxy() override;

    // The proxy's address for a path of the server ("/quor/img_upload/a.txt").
    QUrl url(const QString& path) const;
    QString baseUrl() const;
    // The next requests, in order, meet these faults; the ones after them pass.
    void inject(Fault fault) { faults_.push_back(fault); }
    // Every connection ends and none is taken for `time`, as a stopped server refuses them.
    void refuseFor(std::chrono::milliseconds time);
    // New connections are refused, the ones made go on; until listenAgain().
    void stopListening() { listener_.close(); }
    void listenAgain() { listener_.listen(QHostAddress::LocalHost, port_); }
    // Told of each request as it arrives, before its fault is chosen: a fault injected now
    // is this request's.
    std::function<void(const QByteArray& request)> onRequest;
    void endConnections(Ending ending) { ending_ = ending; }
    void oneConnectionAtATime(Second how) { second_ = how; }
    // From now on, bytes pass both ways unread, one server connection for each client's (for
    // TLS, which the proxy cannot read); the first `connections` of them are reset after
    // `bytes` bytes from the server: a handshake interrupted.
    void relayCuttingFirst(int connections, qint64 bytes) {
        relay_ = true;
        relayCuts_ = connections;
        relayCutBytes_ = bytes;
    }
    // From now on, every `every`-th request has its answer cut after `bytes` bytes by a reset.
    void cutEvery(int every, qint64 bytes) {
        cutEvery_ = every;
        cutBytes_ = bytes;
    }
    // Bytes of answers sent to the client in all.
    qint64 bytesSent() const { return sent_; }
    int requests() const { return requests_; }
    int connections() const { return connections_; }

  private:
    void accept();
    void serve(QTcpSocket* client);
    void relay(QTcpSocket* client, qint64 cutAfter);
    void answerItself(QTcpSocket* client, const Fault& fault);
    void trickle(QTcpSocket* client, const Fault& fault);
    void pass(QTcpSocket* client, const QByteArray& request, qint64 cutAfter, bool reset);
    void forward(QTcpSocket* upstream, const QByteArray& bytes, QTcpSocket* client, qint64& left,
                 Ending cut);
    void end(QTcpSocket* client, Ending how);
    Fault next();

    quint16 upstreamPort_;
    quint16 port_ = 0;
    QTcpServer listener_;
    std::deque<Fault> faults_;
    QList<QTcpSocket*> clients_;
    qint64 sent_ = 0;
    int requests_ = 0;
    int connections_ = 0;
    Ending ending_ = Ending::Kept;
    Second second_ = Second::Taken;
    int open() const;
    int cutEvery_ = 0;
    qint64 cutBytes_ = 0;
    bool relay_ = false;
    int relayCuts_ = 0;
    qint64 relayCutBytes_ = 0;
};
