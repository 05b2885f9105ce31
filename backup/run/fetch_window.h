// How many of a run's requests may be in flight at a time: the one for the entry in hand and
// those made ahead of their turns, each body in its file until its turn.
//
// It doubles with every answer that comes back whole at its one try (status 200, its body
// complete, with no wait before it), up to its ceiling, so that a server that answers the first
// requests whole is soon asked for as much as it takes:
// - Over HTTP/1.1 it starts at two; its ceiling is the connections a server is given
//   (HttpClient::kConnectionsPerServer), one request each.
// - Over HTTP/2 it starts at kMultiplexedStart streams of the one connection. The server has
//   said in its SETTINGS how many it takes (often 100 or 128), and the client keeps to that on
//   the wire, a request beyond it waiting in the client's queue. The ceiling, 128, is the most
//   that nginx and most servers take at once; it bounds what the run holds, an open file for
//   each body and, for a body past its first MiB, its digest's thread.
// A "not now" from the server (429, 503), a refused connection, or a shared connection that
// the server ended under the run (GOAWAY, a refused stream: the answer came as a stream of a
// connection opened anew) halves it, down to one, and it never grows again in that run: a
// server that sheds load is not pressed again.
#pragma once

#include "backup/core/http_client.h"

namespace ombrix {

class FetchWindow {
  public:
    static constexpr int kStart = 2;
    static constexpr int kMultiplexedStart = 16;
    static constexpr int kMultiplexedCeiling = 128;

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

    int width_;
    int ceiling_;
    bool halved_ = false;
};

} // namespace ombrix
