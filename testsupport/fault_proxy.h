// A proxy of the test's on 127.0.0.1 in front of a real server (the demo server, nginx), which
// passes every byte on unchanged and injects the faults a far server meets, one request at a
// time: a "not now" status, a connection ended in the middle of a body, connections refused
// for a while. It runs on the test's event loop.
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
        };
        Kind kind;
        int status = 503;
        int retryAfter = -1; // seconds; -1: no Retry-After
        qint64 bytes = 0;
    };

    explicit FaultProxy(quint16 upstreamPort);
    ~FaultProxy() override;

    // The proxy's address for a path of the server ("/quor/img_upload/a.txt").
    QUrl url(const QString& path) const;
    QString baseUrl() const;
    // The next requests, in order, meet these faults; the ones after them pass.
    void inject(Fault fault) { faults_.push_back(fault); }
    // Every connection ends and none is taken for `time`, as a stopped server refuses them.
    void refuseFor(std::chrono::milliseconds time);
    // Bytes of answers sent to the client in all.
    qint64 bytesSent() const { return sent_; }
    int requests() const { return requests_; }

  private:
    void accept();
    void serve(QTcpSocket* client);
    void answerItself(QTcpSocket* client, const Fault& fault);
    void pass(QTcpSocket* client, const QByteArray& request, qint64 cutAfter);

    quint16 upstreamPort_;
    quint16 port_ = 0;
    QTcpServer listener_;
    std::deque<Fault> faults_;
    QList<QTcpSocket*> clients_;
    qint64 sent_ = 0;
    int requests_ = 0;
};
