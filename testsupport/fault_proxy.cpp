#include "testsupport/fault_proxy.h"

#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>

#include <sys/socket.h>

FaultProxy::FaultProxy(quint16 upstreamPort) : upstreamPort_(upstreamPort) {
    listener_.listen(QHostAddress::LocalHost, 0);
    port_ = listener_.serverPort();
    connect(&listener_, &QTcpServer::newConnection, this, &FaultProxy::accept);
}

// The connections go first, each told nothing more of this object's: the list that keeps
// them goes before the listener that owns them.
FaultProxy::~FaultProxy() {
    for (QTcpSocket* client : std::exchange(clients_, {})) {
        client->disconnect(this);
        delete client;
    }
}

QUrl FaultProxy::url(const QString& path) const {
    return QUrl(baseUrl() + path);
}

QString FaultProxy::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

void FaultProxy::refuseFor(std::chrono::milliseconds time) {
    stopListening();
    for (QTcpSocket* client : clients_)
        client->abort();
    QTimer::singleShot(time, this, &FaultProxy::listenAgain);
}

// The client connections still open, as a server that counts them sees them: one the client
// has closed (its end read, or waiting to be) is not.
int FaultProxy::open() const {
    int count = 0;
    for (const QTcpSocket* client : clients_) {
        char byte = 0;
        const bool ended = ::recv(static_cast<int>(client->socketDescriptor()), &byte, 1,
                                  MSG_PEEK | MSG_DONTWAIT) == 0;
        count += client->state() == QAbstractSocket::ConnectedState && !ended;
    }
    return count;
}

void FaultProxy::accept() {
    while (QTcpSocket* client = listener_.nextPendingConnection()) {
        const bool second = open() > 0;
        clients_.append(client);
        ++connections_;
        connect(client, &QObject::destroyed, this, [this, client] { clients_.removeAll(client); });
        if (second_ == Second::Refused) { // no other is taken until this one has gone
            stopListening();
            connect(client, &QTcpSocket::disconnected, this, [this] {
                if (open() == 0)
                    listenAgain();
            });
        }
        if (second && second_ == Second::Reset) {
            end(client, Ending::Reset);
            continue;
        }
        if (second && second_ == Second::NotNow) {
            client->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                          "Connection: close\r\n\r\n");
            end(client, Ending::Closed);
            continue;
        }
        if (relay_)
            relay(client, relayCuts_-- > 0 ? relayCutBytes_ : -1);
        else
            serve(client);
    }
}

// One client connection. A request is known by the blank line that ends its head (the requests
// here have no body); each goes to the server on a connection of its own, which the server
// closes after its answer, so that no kept connection of the server's can end under it and the
// answer's end is known.
void FaultProxy::serve(QTcpSocket* client) {
    auto pending = std::make_shared<QByteArray>(); // what the client sent, not yet passed on
    connect(client, &QTcpSocket::readyRead, client, [=, this] {
        *pending += client->readAll();
        for (qsizetype head = pending->indexOf("\r\n\r\n"); head >= 0;
             head = pending->indexOf("\r\n\r\n")) {
            const QByteArray request = pending->left(head + 4);
            pending->remove(0, head + 4);
            ++requests_;
            if (onRequest)
                onRequest(request);
            const Fault fault = next();
            if (fault.kind == Fault::Kind::Status)
                answerItself(client, fault);
            else if (fault.kind == Fault::Kind::Trickle)
                trickle(client, fault);
            else if (fault.kind == Fault::Kind::Answer) {
                client->write(fault.answer);
                sent_ += fault.answer.size();
                if (fault.closeAfter)
                    end(client, Ending::Closed);
            } else
                pass(client, request, fault.bytes, fault.reset);
        }
    });
    connect(client, &QTcpSocket::disconnected, client, [client] { client->deleteLater(); });
}

// Bytes both ways, unread; with cutAfter >= 0, the client's connection is reset once that
// many bytes came from the server.
void FaultProxy::relay(QTcpSocket* client, qint64 cutAfter) {
    auto* upstream = new QTcpSocket(client);
    auto pending = std::make_shared<QByteArray>(); // what the client sent before the server was
    auto left = std::make_shared<qint64>(cutAfter);
    connect(client, &QTcpSocket::readyRead, upstream, [=] {
        if (upstream->state() == QAbstractSocket::ConnectedState)
            upstream->write(client->readAll());
        else
            *pending += client->readAll();
    });
    connect(upstream, &QTcpSocket::connected, upstream, [=] { upstream->write(*pending); });
    connect(upstream, &QTcpSocket::readyRead, client,
            [=, this] { forward(upstream, upstream->readAll(), client, *left, Ending::Reset); });
    connect(upstream, &QTcpSocket::disconnected, client,
            [client] { client->disconnectFromHost(); });
    connect(client, &QTcpSocket::disconnected, client, [client] { client->deleteLater(); });
    upstream->connectToHost(QHostAddress::LocalHost, upstreamPort_);
}

FaultProxy::Fault FaultProxy::next() {
    if (!faults_.empty()) {
        const Fault fault = faults_.front();
        faults_.pop_front();
        return fault;
    }
    if (cutEvery_ > 0 && requests_ % cutEvery_ == 0)
        return {Fault::Kind::ResetAfter, 0, -1, cutBytes_, {}, true};
    return {Fault::Kind::ResetAfter, 0, -1, -1};
}

void FaultProxy::answerItself(QTcpSocket* client, const Fault& fault) {
    QByteArray answer =
        "HTTP/1.1 " + QByteArray::number(fault.status) + " Not Now\r\nContent-Length: 9\r\n";
    if (fault.retryAfter >= 0)
        answer += "Retry-After: " + QByteArray::number(fault.retryAfter) + "\r\n";
    answer += "\r\nnon ora.\n";
    client->write(answer);
    sent_ += answer.size();
}

void FaultProxy::trickle(QTcpSocket* client, const Fault& fault) {
    client->write(fault.answer);
    sent_ += fault.answer.size();
    auto* timer = new QTimer(client); // goes with the connection
    connect(timer, &QTimer::timeout, client, [this, client, piece = fault.trickle] {
        client->write(piece);
        sent_ += piece.size();
    });
    timer->start(fault.every);
}

// The answer passes unchanged; with cutAfter >= 0, only that many bytes of it, and then the
// client's connection ends. A server that cannot be reached ends the client's connection too.
void FaultProxy::pass(QTcpSocket* client, const QByteArray& request, qint64 cutAfter, bool reset) {
    auto* upstream = new QTcpSocket(client);
    auto left = std::make_shared<qint64>(cutAfter);
    const QByteArray once = request.chopped(2) + "Connection: close\r\n\r\n";
    connect(upstream, &QTcpSocket::connected, upstream,
            [upstream, once] { upstream->write(once); });
    // A server that allows one connection per client keeps it: the close that the server
    // answers this proxy with is not passed on.
    auto head = std::make_shared<std::optional<QByteArray>>(
        second_ == Second::Taken ? std::nullopt : std::optional<QByteArray>(QByteArray()));
    const auto forward = [=, this] {
        QByteArray bytes = upstream->readAll();
        if (*head) {
            **head += bytes;
            const qsizetype end = (*head)->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            bytes = std::exchange(**head, {});
            bytes.replace("Connection: close\r\n", "");
            bytes.replace("connection: close\r\n", "");
            head->reset();
        }
        this->forward(upstream, bytes, client, *left, reset ? Ending::Reset : Ending::Closed);
    };
    connect(upstream, &QTcpSocket::readyRead, client, forward);
    connect(upstream, &QTcpSocket::disconnected, client, [=, this] {
        forward(); // what came with the end
        upstream->disconnect(client);
        upstream->deleteLater();
        if (ending_ != Ending::Kept)
            end(client, ending_);
    });
    connect(upstream, &QTcpSocket::errorOccurred, client, [=](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            return; // the answer's end
        upstream->disconnect(client);
        upstream->deleteLater();
        client->abort();
    });
    upstream->connectToHost(QHostAddress::LocalHost, upstreamPort_);
}

// What the server sent goes on to the client; with left >= 0, only that many bytes more, and
// then the client's connection ends as `cut` says: the rest never comes.
void FaultProxy::forward(QTcpSocket* upstream, const QByteArray& bytes, QTcpSocket* client,
                         qint64& left, Ending cut) {
    if (left >= 0 && bytes.size() >= left) {
        client->write(bytes.left(left));
        sent_ += left;
        upstream->disconnect(client);
        upstream->deleteLater();
        end(client, cut);
        return;
    }
    if (left >= 0)
        left -= bytes.size();
    sent_ += bytes.size();
    client->write(bytes);
}

// Once what was written has gone out: a FIN, or an RST (a close that lingers for nothing).
void FaultProxy::end(QTcpSocket* client, Ending how) {
    const auto close = [client, how] {
        if (client->bytesToWrite() > 0)
            return;
        if (how == Ending::Closed)
            return client->disconnectFromHost();
        const linger now{1, 0};
        ::setsockopt(static_cast<int>(client->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now,
                     sizeof now);
        client->abort();
    };
    connect(client, &QTcpSocket::bytesWritten, client, close);
    close();
}
