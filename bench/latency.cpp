#include "bench/latency.h"

#include "bench/peers.h"
#include "testsupport/nginx_server.h"

#include <QProcess>

#include <cstdio>
#include <optional>

namespace {

constexpr int kDelayMs = 10; // each way
constexpr double kRoundTrip = 2 * kDelayMs / 1000.0;

// The delay proxy in a process of its own, in front of a local port, while this object lives.
struct DelayLine {
    QProcess process;
    QString port;

    explicit DelayLine(quint16 upstream) {
        process.start(QStringLiteral(DELAY_PROXY),
                      {QString::number(upstream), QString::number(kDelayMs)});
        if (process.waitForReadyRead(5000))
            port = QString::fromLatin1(process.readLine().trimmed());
    }
    ~DelayLine() {
        process.kill();
        process.waitForFinished();
    }
    QString url(bool https) const {
        return (https ? QStringLiteral("https://127.0.0.1:")
                      : QStringLiteral("http://127.0.0.1:")) +
               port;
    }
};

void Case(int count, bool https, const std::vector<Peer>& peers) {
    const NoiseFiles files(count, 16 * 1024);
    const QString root = files.served.root.path();
    std::optional<NginxServer> server;
    if (https)
        server.emplace(root, NginxServer::Tls{BENCH_CERTIFICATE, BENCH_CERTIFICATE_KEY});
    else
        server.emplace(root);
    const DelayLine line(server->port());
    const auto [best, ours] = BestOfThree(peers, line.url(https), files.names, 16 * 1024);
    const QString label = QStringLiteral("%1 files of 16 KiB, %2")
                              .arg(count)
                              .arg(https ? "https (HTTP/2)" : "http (HTTP/1.1)");
    const auto row = [&](const char* what, double seconds) {
        std::printf("| %s | %s | %.2f s | %.3f |\n", qPrintable(label), what, seconds,
                    seconds < 0 ? -1.0 : seconds / count / kRoundTrip);
    };
    for (std::size_t i = 0; i < peers.size(); ++i)
        row(PeerName(peers[i]), best.at(i));
    row("Ombrix run", ours);
}

} // namespace

void Latency(const std::vector<int>& counts) {
    std::printf("| case (round trip 20 ms) | what | time | seconds per file / round trip |\n"
                "|---|---|---|---|\n");
    const std::vector<Peer> peers{Peer::Curl, Peer::Wget2,  Peer::Wget2Default,
                                  Peer::Wget, Peer::Rclone, Peer::RcloneDefault};
    for (const bool https : {false, true})
        for (const int count : counts)
            Case(count, https, peers);
}
