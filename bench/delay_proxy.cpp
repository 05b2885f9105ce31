// A line of a real network in front of a local server, for the benchmarks: every byte is passed
// on unchanged, each way, after a delay (a round trip of twice that), and a new connection
// costs one round trip before its first byte goes on, as its handshake does. TLS passes
// through unread.
//
//   delay_proxy UPSTREAM_PORT DELAY_MS   listens on a free port of 127.0.0.1, prints it, and
//                                        relays until killed
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <deque>

namespace {

// One direction of one connection: what came in, and when it may go out.
class DelayedPipe : public QObject {
  public:
    DelayedPipe(QTcpSocket* from, QTcpSocket* to, qint64 delayMs, qint64 notBeforeMs,
                const QElapsedTimer& clock)
        : QObject(from), from_(from), to_(to), delay_(delayMs), notBefore_(notBeforeMs),
          clock_(clock) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, &DelayedPipe::release);
        connect(from, &QTcpSocket::readyRead, this, &DelayedPipe::take);
    }

    // The sending side ended: its end goes on after the bytes before it.
    void endAfterLast() {
        ending_ = true;
        take();
    }

  private:
    struct Piece {
        qint64 due;
        QByteArray bytes;
    };
    void take() {
        const QByteArray bytes = from_->readAll();
        if (!bytes.isEmpty())
            pieces_.push_back({std::max(clock_.elapsed(), notBefore_) + delay_, bytes});
        schedule();
    }
    void schedule() {
        if (pieces_.empty()) {
            if (ending_)
                to_->disconnectFromHost();
            return;
        }
        if (!timer_.isActive())
            timer_.start(
                static_cast<int>(std::max<qint64>(0, pieces_.front().due - clock_.elapsed())));
    }
    void release() {
        const qint64 now = clock_.elapsed();
        while (!pieces_.empty() && pieces_.front().due <= now) {
            to_->write(pieces_.front().bytes);
            pieces_.pop_front();
        }
        schedule();
    }

    QTcpSocket* from_;
    QTcpSocket* to_;
    qint64 delay_;
    qint64 notBefore_; // the connection's handshake: nothing goes on before
    const QElapsedTimer& clock_;
    QTimer timer_;
    std::deque<Piece> pieces_;
    bool ending_ = false;
};

class DelayProxy : public QObject {
  public:
    DelayProxy(quint16 upstream, qint64 delayMs) : upstream_(upstream), delay_(delayMs) {
        clock_.start();
        listener_.listen(QHostAddress::LocalHost, 0);
        connect(&listener_, &QTcpServer::newConnection, this, &DelayProxy::accept);
    }
    quint16 port() const { return listener_.serverPort(); }

  private:
    void accept() {
        while (QTcpSocket* client = listener_.nextPendingConnection()) {
            client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            auto* server = new QTcpSocket(client);
            server->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            server->connectToHost(QHostAddress::LocalHost, upstream_);
            const qint64 handshake = clock_.elapsed() + 2 * delay_;
            auto* out = new DelayedPipe(client, server, delay_, handshake, clock_);
            auto* back = new DelayedPipe(server, client, delay_, 0, clock_);
            connect(client, &QTcpSocket::disconnected, out, [out] { out->endAfterLast(); });
            connect(server, &QTcpSocket::disconnected, back, [back] { back->endAfterLast(); });
            connect(client, &QTcpSocket::disconnected, client, [client, server] {
                if (server->state() == QAbstractSocket::UnconnectedState)
                    client->deleteLater();
            });
            connect(server, &QTcpSocket::disconnected, client, [client] {
                if (client->state() == QAbstractSocket::UnconnectedState)
                    client->deleteLater();
            });
        }
    }

    quint16 upstream_;
    qint64 delay_;
    QElapsedTimer clock_;
    QTcpServer listener_;
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    DelayProxy proxy(static_cast<quint16>(QByteArray(argv[1]).toUShort()),
                     QByteArray(argv[2]).toLongLong());
    if (proxy.port() == 0)
        return 1;
    std::printf("%u\n", proxy.port());
    std::fflush(stdout);
    return app.exec();
}
