/*
 * Runs nginx as a child process on a free loopback port, with a configuration written into a
 * temporary prefix folder of its own. Each constructor builds the extra server-block lines (a
 * rate-limited location, or TLS settings with optional proxying and HTTP/2 limits) and hands them
 * to start through Configuration. start writes nginx.conf, launches nginx in the foreground and
 * probes the port until it accepts a connection. running() reports whether that probe succeeded,
 * and the destructor ends the process.
 */
#include "testsupport/nginx_server.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// Binding port 0 lets the system choose a port; the probe closes when it goes out of scope, which
// frees the port for nginx to bind.
int FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// listen: what follows the address and port; server: more of the server block.
QByteArray Configuration(const QString& prefix, const QString& root, int port,
                         const QByteArray& listen, const QByteArray& server) {
    const QByteArray p = prefix.toUtf8();
    // The pid file, logs and every temp path sit under the prefix, so nginx writes only inside the
    // temporary folder. With daemon and master_process off, it stays one foreground process that
    // QProcess can stop.
    return "daemon off;\nmaster_process off;\nworker_processes 1;\n"
           "pid " +
           p + "/nginx.pid;\nerror_log " + p +
           "/error.log;\n"
           "events { worker_connections 64; }\n"
           "http {\n"
           "  access_log off;\n  sendfile on;\n  tcp_nodelay on;\n"
           "  keepalive_requests 100000000;\n  keepalive_timeout 300s;\n"
           "  default_type application/octet-stream;\n"
           "  client_body_temp_path " +
           p + "/body;\n  proxy_temp_path " + p +
           "/proxy;\n"
           "  fastcgi_temp_path " +
           p + "/fastcgi;\n  uwsgi_temp_path " + p +
           "/uwsgi;\n"
           "  scgi_temp_path " +
           p +
           "/scgi;\n"
           "  server {\n    listen 127.0.0.1:" +
           QByteArray::number(port) + listen +
           ";\n"
           "    root " +
           root.toUtf8() + ";\n    " + server + "\n  }\n}\n";
}

} // namespace

NginxServer::NginxServer(const QString& root, const QString& slowEntry, int bytesPerSecond) {
    port_ = FreePort();
    QByteArray slow;
    // For slowEntry "a.txt" at 1000, this gives "location = /quor/img_upload/a.txt { limit_rate
    // 1000; }", an exact-match location.
    if (!slowEntry.isEmpty())
        slow = "location = /quor/img_upload/" + slowEntry.toUtf8() + " { limit_rate " +
               QByteArray::number(bytesPerSecond) + "; }";
    start(Configuration(prefix_.path(), root, port_, {}, slow));
}

NginxServer::NginxServer(const QString& root, const Tls& tls) : scheme_(QStringLiteral("https")) {
    port_ = FreePort();
    // The protocols of Debian's own nginx.conf: TLS 1.3 offered, a handshake of one round trip.
    QByteArray server = "ssl_protocols TLSv1.2 TLSv1.3;\n    ssl_certificate " +
                        tls.certificate.toUtf8() + ";\n    ssl_certificate_key " +
                        tls.key.toUtf8() + ";";
    // A zero in any Tls field leaves that directive out, so nginx's default applies.
    if (tls.passTo != 0)
        server +=
            "\n    location / { proxy_pass http://127.0.0.1:" + QByteArray::number(tls.passTo) +
            "; proxy_buffering off; proxy_http_version 1.1; }";
    if (tls.streams != 0)
        server += "\n    http2_max_concurrent_streams " + QByteArray::number(tls.streams) + ";";
    if (tls.requests != 0)
        server += "\n    keepalive_requests " + QByteArray::number(tls.requests) + ";";
    start(Configuration(prefix_.path(), root, port_, " ssl http2", server));
}

void NginxServer::start(const QByteArray& configuration) {
    const QString conf = prefix_.filePath(QStringLiteral("nginx.conf"));
    QFile file(conf);
    file.open(QIODevice::WriteOnly);
    file.write(configuration);
    file.close();
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(QStringLiteral("nginx"), {"-p", prefix_.path(), "-c", conf, "-e",
                                             prefix_.filePath(QStringLiteral("error.log"))});
    // There are at most 100 tries, each a 100 ms connect wait plus a 20 ms pause. The loop stops
    // early if nginx exits, which leaves running_ false.
    for (int attempt = 0; attempt < 100 && process_.state() != QProcess::NotRunning; ++attempt) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port_));
        if ((running_ = probe.waitForConnected(100)))
            return;
        QThread::msleep(20);
    }
}

NginxServer::~NginxServer() {
    // terminate asks the process to end, and the object then waits up to 5 s for it to finish.
    process_.terminate();
    process_.waitForFinished(5000);
}
