/*
 * Runs each case against nginx, over http or https, behind a DelayLine, and prints Markdown rows.
 * Bests yields every peer's best of three and then the run's; PerRoundTrip divides each time by
 * the files and the round trip, while BesideTheLimit divides by the raw stream's seconds for the
 * same bytes plus the round trips nothing overlaps. A time of -1 prints with a ratio of -1.
 */
#include "bench/latency.h"

#include "bench/delay_line.h"
#include "bench/peers.h"
#include "bench/raw_stream.h"
#include "testsupport/nginx_server.h"

#include <cstdio>
#include <optional>

namespace {

// BENCH_RUN_ONLY set: the run alone, for one change's effect.
const std::vector<Peer> kPeers =
    qEnvironmentVariableIsSet("BENCH_RUN_ONLY")
        ? std::vector<Peer>{}
        : std::vector<Peer>{Peer::Curl, Peer::Wget2,  Peer::Wget2Default,
                            Peer::Wget, Peer::Rclone, Peer::RcloneDefault};
// The round trips of a run that nothing overlaps: the list, the list asked again, the clearing.
constexpr int kLonelyRoundTrips = 3;

// One benchmark case: count files of size bytes each, over https or plain http.
struct Case {
    int count;
    qsizetype size;
    bool https;
    // Sizes below 1 MiB show in KiB: 16384 bytes reads "16 KiB", 16 MiB reads "16 MiB"; both
    // shifts drop any remainder.
    QString label() const {
        const QString each = size >= 1024 * 1024 ? QStringLiteral("%1 MiB").arg(size >> 20)
                                                 : QStringLiteral("%1 KiB").arg(size >> 10);
        return QStringLiteral("%1 × %2, %3")
            .arg(count)
            .arg(each, https ? "https (HTTP/2)" : "http (HTTP/1.1)");
    }
};

// Every peer's best and the run's, in kPeers' order then the run's.
std::vector<double> Bests(const Case& shown, const LineShape& shape) {
    const NoiseFiles files(shown.count, shown.size);
    const QString root = files.served.root.path();
    // Optional so either constructor can be chosen; declared before line, it outlives it, as
    // locals are destroyed in reverse order.
    std::optional<NginxServer> server;
    if (shown.https)
        server.emplace(root, NginxServer::Tls{BENCH_CERTIFICATE, BENCH_CERTIFICATE_KEY});
    else
        server.emplace(root);
    const DelayLine line(server->port(), shape);
    // Peer times come in kPeers' order; the run's time is appended last, which Name relies on.
    auto [peers, ours] = BestOfThree(kPeers, line.url(shown.https), files.names, shown.size);
    peers.push_back(ours);
    return peers;
}

// Any index past kPeers is the run's entry that Bests appends.
const char* Name(std::size_t i) {
    return i < kPeers.size() ? PeerName(kPeers[i]) : "Ombrix run";
}

void PerRoundTrip(const Case& shown, const LineShape& shape) {
    const std::vector<double> seconds = Bests(shown, shape);
    for (std::size_t i = 0; i < seconds.size(); ++i)
        std::printf("| %s | %s | %.2f s | %.3f |\n", qPrintable(shown.label()), Name(i), seconds[i],
                    seconds[i] < 0 ? -1.0 : seconds[i] / shown.count / shape.roundTrip());
}

void BesideTheLimit(const Case& shown, const LineShape& shape) {
    const std::vector<double> seconds = Bests(shown, shape);
    // Adds kLonelyRoundTrips round trips to the raw stream: 3 × 0.02 = 0.06 s at 20 ms.
    const double limit =
        RawStreamSeconds(shape, shown.count * shown.size) + kLonelyRoundTrips * shape.roundTrip();
    std::printf("| %s | the line's limit | %.2f s | 1.00 |\n", qPrintable(shown.label()), limit);
    for (std::size_t i = 0; i < seconds.size(); ++i)
        std::printf("| %s | %s | %.2f s | %.2f |\n", qPrintable(shown.label()), Name(i), seconds[i],
                    seconds[i] < 0 ? -1.0 : seconds[i] / limit);
}

} // namespace

void Latency(const std::vector<int>& counts, bool withRate) {
    if (!counts.empty())
        std::printf("| case (round trip 20 ms) | what | time | seconds per file / round trip |\n"
                    "|---|---|---|---|\n");
    // Every count over http first, then over https, each on the default line: 20 ms and no rate.
    for (const bool https : {false, true})
        for (const int count : counts)
            PerRoundTrip({count, 16 * 1024, https}, LineShape{});
    if (!withRate)
        return;
    std::printf("\n| case (round trip 20 ms, 100 Mbit/s) | what | time | × the line's limit |\n"
                "|---|---|---|---|\n");
    // Both cases carry 32 MiB or more: 2000 small files and 4 large ones, over the same line.
    const LineShape office{.roundTripMs = 20, .megabitsPerSecond = 100};
    for (const bool https : {false, true}) {
        BesideTheLimit({2000, 16 * 1024, https}, office);
        BesideTheLimit({4, 16 * 1024 * 1024, https}, office);
    }
}
