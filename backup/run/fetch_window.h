// How many of a run's requests may be in flight at a time: the one for the entry in hand and
// those made ahead of their turns, each body in its file until its turn.
//
// It starts at two and grows by one with every answer that comes back whole at its one try
// (status 200, its body complete, with no wait before it), up to its ceiling: 16 where the
// server carries requests as streams of one connection (HTTP/2), otherwise the connections a
// server is given (HttpClient::kConnectionsPerServer). Sixteen keeps a line of a 20 ms round trip
// busy with small files (docs/performance.md, the latency table); more would only hold more bodies.
// A "not now" from the server (429, 503) or a refused connection halves it, down to one, and
// it never grows again in that run: a server that sheds load is not pressed again.
#pragma once

#include "backup/core/http_client.h"

namespace ombrix {

class FetchWindow {
  public:
    static constexpr int kStart = 2;
    static constexpr int kMultiplexedCeiling = 16;

    // multiplexed: the server's answer to the list came as a stream (HTTP/2).
    explicit FetchWindow(bool multiplexed);

    int width() const { return width_; }
    // An answer to a request of the run, or its failure.
    void answered(const HttpResult& answer);
    // A try of the request in hand failed and waits to go again.
    void waits(const shared::RequestFailure& failure);
    // The disk is full: one request at a time for the rest of the run.
    void narrowToOne() {
        halved_ = true;
        width_ = 1;
    }

  private:
    void halve();

    int width_ = kStart;
    int ceiling_;
    bool halved_ = false;
};

} // namespace ombrix
