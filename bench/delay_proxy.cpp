// A line of a real network in front of a local server, for the benchmarks: every byte is passed
// on unchanged, each way, after a delay (a round trip of twice that), and a new connection
// costs one round trip before its first byte goes on, as its handshake does. With a rate, each
// direction also carries at most that many bits a second, shared by every connection as an
// office line is: a byte starts across once the bytes before it, of any connection, have
// crossed. TLS passes through unread.
//
//   delay_proxy UPSTREAM_PORT DELAY_MS [MBIT_OUT MBIT_BACK]
//       listens on a free port of 127.0.0.1, prints it, and relays until killed; MBIT_OUT is
//       the rate towards the server, MBIT_BACK the rate back (0 or none: no limit)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <deque>

namespace {

// One direction of the line, shared by its connections. Times in nanoseconds of one clock.
class Line {
  public:
    explicit Line(double megabitsPerSecond)
        : nsPerByte_(megabitsPerSecond > 0 ? 8'000 / megabitsPerSecond : 0) {}
    // When `bytes` that reach the line at `now` have crossed it.
    qint64 crossed(qint64 bytes, qint64 now) {
        free_ = std::max(free_, now) + static_cast<qint64>(static_cast<double>(bytes) * nsPerByte_);
        return free_;
    }

  private:
    double nsPerByte_;
    qint64 free_ = 0; // when the last byte given has crossed
};

// One direction of one connection: what came in, and when it may go out.
class DelayedPipe : public QObject {
  public:
    DelayedPipe(QTcpSocket* from, QTcpSocket* to, qint64 delayNs, qint64 notBeforeNs, Line& line,
                const QElapsedTimer& clock)
        : QObject(from), from_(from), to_(to), delay_(delayNs), notBefore_(notBeforeNs),
          line_(line), clock_(clock) {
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
    // A line sends in packets: a large read crosses a piece at a time, each due on its own.
    static constexpr qsizetype kPiece = 16 * 1024;
    struct Piece {
        qint64 due;
        QByteArray bytes;
    };
    void take() {
        const QByteArray bytes = from_->readAll();
        const qint64 now = std::max(clock_.nsecsElapsed(), notBefore_);
        for (qsizetype at = 0; at < bytes.size(); at += kPiece) {
            QByteArray piece = bytes.mid(at, kPiece);
            const qint64 crossed = line_.crossed(piece.size(), now);
            pieces_.push_back({crossed + delay_, std::move(piece)});
        }
        schedule();
    }
    void schedule() {
        if (pieces_.empty()) {
            if (ending_)
                to_->disconnectFromHost();
            return;
        }
        if (!timer_.isActive()) { // whole milliseconds, rounded up: never early
            const qint64 wait = std::max<qint64>(0, pieces_.front().due - clock_.nsecsElapsed());
            timer_.start(static_cast<int>((wait + 999'999) / 1'000'000));
        }
    }
    void release() {
        const qint64 now = clock_.nsecsElapsed();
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
    Line& line_;
    const QElapsedTimer& clock_;
    QTimer timer_;
    std::deque<Piece> pieces_;
    bool ending_ = false;
};

class DelayProxy : public QObject {
  public:
    DelayProxy(quint16 upstream, qint64 delayMs, double mbitOut, double mbitBack)
        : upstream_(upstream), delay_(delayMs * 1'000'000), out_(mbitOut), back_(mbitBack) {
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
            const qint64 handshake = clock_.nsecsElapsed() + 2 * delay_;
            auto* out = new DelayedPipe(client, server, delay_, handshake, out_, clock_);
            auto* back = new DelayedPipe(server, client, delay_, 0, back_, clock_);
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
    qint64 delay_; // ns
    Line out_;     // towards the server
    Line back_;    // towards the client
    QElapsedTimer clock_;
    QTcpServer listener_;
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 5)
        return 2;
    const auto rate = [&](int i) { return argc > i ? QByteArray(argv[i]).toDouble() : 0.0; };
    DelayProxy proxy(static_cast<quint16>(QByteArray(argv[1]).toUShort()),
                     QByteArray(argv[2]).toLongLong(), rate(3), rate(4));
    if (proxy.port() == 0)
        return 1;
    std::printf("%u\n", proxy.port());
    std::fflush(stdout);
    return app.exec();
}
