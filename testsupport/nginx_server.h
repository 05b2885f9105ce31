// Debian's nginx as a static Quor server for the tests and the benchmarks: started on a free
// port of 127.0.0.1 with a configuration of its own (every request on one kept connection,
// files sent with sendfile, ETag and ranges as nginx offers them), serving a folder laid out as
// the Quor server's (quor/img_upload/...). One process, no daemon; it ends with the object.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class NginxServer {
  public:
    // slowEntry, if given, is sent at bytesPerSecond: a body that takes its time.
    explicit NginxServer(const QString& root, const QString& slowEntry = {},
                         int bytesPerSecond = 0);
    // The same over HTTPS, HTTP/2 offered, with this certificate and key (PEM files). With
    // passTo, every request is passed to the server on that port of 127.0.0.1 and its answer
    // sent on as it comes: an answer that breaks there reaches the client as a reset stream.
    // streams, if given, is how many requests one connection carries at once; requests, how
    // many it answers in all before the server ends it (GOAWAY, past its last stream).
    struct Tls {
        QString certificate;
        QString key;
        quint16 passTo = 0;
        int streams = 0;
        int requests = 0;
    };
    NginxServer(const QString& root, const Tls& tls);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool running() const { return running_; }
    QString url() const { return QStringLiteral("%1://127.0.0.1:%2").arg(scheme_).arg(port_); }
    quint16 port() const { return static_cast<quint16>(port_); }

  private:
    void start(const QByteArray& configuration);

    QString scheme_ = QStringLiteral("http");
    QTemporaryDir prefix_; // configuration, logs, temporary folders
    QProcess process_;
    int port_ = 0;
    bool running_ = false;
};
