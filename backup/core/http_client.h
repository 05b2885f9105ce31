// The backup client's HTTP client: GET requests, each awaited by a coroutine.
//
// Each fetch is a coroutine (QCoro::Task) that starts the request at once, before it first
// suspends, and completes when the answer is complete (or has failed). Meanwhile the window's
// event loop goes on: the caller's work that need not wait for the answer overlaps the
// server's, and the window stays live. Any number of fetches may be in hand at a time; a
// request that must reach the server at most once is refused while another is in hand, so
// that it is alone on the wire.
//
// The transfers themselves are libcurl's, driven from the caller's thread: their sockets are
// watched by the window's event loop, so no other thread takes part. At most six connections
// to a server are open at a time (the number browsers keep), kept from one request to the next
// while the server allows it, and HTTP/1.1 requests are never pipelined: more requests wait
// for one of them. Once a server has answered as a stream of a shared connection (HTTP/2),
// one connection at a time is open: requests share it as streams, as many at once as the
// server's SETTINGS_MAX_CONCURRENT_STREAMS allows, a lower value obeyed from the moment the
// server sends it, and the others wait in the queue for a stream. A kept connection that the
// server has meanwhile closed and that gave nothing back is replaced and the request sent again
// at once, however often this happens; so is, up to three times, a stream that the server
// refused or ended with its shared connection (GOAWAY) before a byte of its body: on the next
// connection. Not a request that must reach the server at most once (Delivery). Other failures are tried again as
// retry_plan.h says; a body cut short is resumed as range_resumption.h says.
//
// The status of the answer is reported, never judged: a 404 with its error page is a
// success whose status is 404, and the caller decides what it means. A failure is a request
// that got no complete answer: connection refused or dropped, host not found, TLS error,
// body shorter than announced, a text answer past its bound, no data for the idle limit.
// It names the URL and the cause (shared/failure.h); the windows word it.
//
// abandon(), the program's end (the token given at construction) and the client's destruction
// end every fetch in hand on the spot, a fetch's own cancel token that fetch alone: its
// coroutine, and whatever awaits it, resumes before they are through. Once the program is
// ending, every fetch returns Abandoned at once without sending anything.
//
// Only http:// and https:// are spoken. Redirects are followed, up to 10, never from https
// to http and never to another scheme. TLS is checked against the system's certificate
// store. Proxies come from the conventional environment variables (http_proxy,
// https_proxy, all_proxy, no_proxy), never for this machine's own addresses.
#pragma once

#include "backup/core/retry_plan.h"
#include "shared/failure.h"

#include <QByteArray>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QIODevice>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <vector>

namespace ombrix {

class CurlEventBridge;
class EasyHandles;

// What the server said of the version of a file it sent.
struct Validators {
    QByteArray etag;
    QByteArray lastModified;
    std::int64_t length = -1; // Content-Length, -1 when not told
    bool any() const { return !etag.isEmpty() || !lastModified.isEmpty(); }
    bool operator==(const Validators&) const = default;
};

// Where a body goes as it arrives. A body cut short may come again: its rest, written after
// what was written (a resumed body), or the whole, after restart().
class BodySink : public QIODevice {
  public:
    // Forgets what was written: the next write is the body's first byte. False when it cannot.
    virtual bool restart() = 0;
    // The version of the body that the caller holds already, if any: each try asks for it only
    // if it changed (If-None-Match, If-Modified-Since), and a 304 answer is a success whose
    // status is 304, without a body.
    virtual Validators ifChanged() const { return {}; }
};

struct HttpResult {
    enum class Outcome {
        Success,   // a complete answer arrived, whatever its status
        Failure,   // no complete answer; see failure
        Stopped,   // stopWaiting() ended a wait to send the request again
        Abandoned, // abandon(), the program's end, or the client was destroyed
    };
    Outcome outcome = Outcome::Failure;
    int status = 0;                 // HTTP status of the answer, 0 when none arrived
    shared::RequestFailure failure; // for Failure: what went wrong, and with which URL
    bool multiplexed = false; // it came as a stream of a connection that carries several (HTTP/2)
    bool freshConnection = false; // its last try opened a connection of its own
    Validators validators;        // of a 200 answer
    TryEnd lastTry;               // how the last try ended, as the retry plan weighs it
    // What the tries had spent before the last one was weighed: a request made ahead of its
    // turn goes on from here at its turn (fetchInto with firstTry), one count of tries.
    TriesSpent spent;

    bool succeeded() const { return outcome == Outcome::Success; }
    bool abandoned() const { return outcome == Outcome::Abandoned; }
};

struct HttpTextResult : HttpResult {
    QString text; // the body, decoded by DecodeAnswerText (answer_text.h)
};

struct HttpBytesResult : HttpResult {
    QByteArray bytes; // the body, unchanged
};

class HttpClient : public QObject {
    Q_OBJECT
  public:
    // Whether a request may go out twice, and how often it is tried (retry_plan.h).
    using Delivery = ombrix::Delivery;
    using RetryPolicy = ombrix::RetryPolicy;

    // A wait before a request goes out again: why the last try failed, how long until the
    // next, and how many tries were made.
    struct RetryWait {
        shared::RequestFailure failure;
        std::chrono::milliseconds wait;
        int tries = 0;
    };
    // Told when a wait begins (with it) and when the request goes out again (nothing).
    using WaitObserver = std::function<void(const std::optional<RetryWait>&)>;

    static constexpr std::chrono::milliseconds kDefaultIdleTimeout{60'000};
    // Connections open to one server at a time, at most, over HTTP/1.1.
    static constexpr int kConnectionsPerServer = 6;

    // programEnd: the program's end; none for a client that only its destruction ends.
    explicit HttpClient(std::stop_token programEnd = {}, QObject* parent = nullptr);
    ~HttpClient() override;

    // The body as text, held whole: at most `limit` bytes of it. A longer answer is a
    // failure that says so; no more than `limit` bytes are ever held. On failure or abandon,
    // text holds whatever had arrived.
    QCoro::Task<HttpTextResult> fetchText(QUrl url, std::size_t limit,
                                          Delivery delivery = Delivery::MayRepeat);
    // The body as bytes, unchanged, bounded like fetchText.
    QCoro::Task<HttpBytesResult> fetchBytes(QUrl url, std::size_t limit,
                                            Delivery delivery = Delivery::MayRepeat);
    // Writes the body into sink as it arrives, so that memory stays flat for a large file.
    // On failure or abandon the sink holds a partial body: the result tells, not the sink.
    // A sink that refuses a write fails the request; one that cannot start again from its
    // beginning (restart) ends the tries. The sink outlives the fetch. cancel ends this fetch
    // alone, as abandon() ends them all: it returns Abandoned.
    QCoro::Task<HttpResult> fetchInto(QUrl url, BodySink& sink,
                                      Delivery delivery = Delivery::MayRepeat,
                                      std::stop_token cancel = {});
    // Goes on with a request into sink whose first tries were made ahead of its turn
    // (Delivery::Ahead) and ended in what may be tried again: the wait after the last of them
    // is told and kept as if it had just ended, and every try made ahead counts, in the tries
    // told and against the time the tries are given.
    QCoro::Task<HttpResult> fetchInto(QUrl url, BodySink& sink, HttpResult firstTry);

    void setRetryPolicy(const RetryPolicy& policy) { retry_ = policy; }
    void setWaitObserver(WaitObserver observer) { waitObserver_ = std::move(observer); }

    // Give up, with a failure naming the URL, when no byte arrives for this long: counted
    // from the try's start, then from the last byte received; and when the final answer's
    // status line and headers are not whole this long after the try's start, whatever bytes
    // come meanwhile. A try starts when its server's name is looked up for it, a connection is
    // opened for it, or its request is about to go out on one open: a request waiting in the
    // queue for a connection or a stream is not yet tried. A complete answer is never turned into a
    // failure afterwards.
    void setIdleTimeout(std::chrono::milliseconds timeout);

    // Certificate authorities (a PEM file) to trust instead of the system's store: for a
    // server with a private authority. Empty: the system's store.
    void setTrustedCertificates(const QString& pemFile) { trustedCertificates_ = pemFile; }

  public slots:
    // Ends every request in hand at once, or its wait to go out again; each fetch returns
    // Abandoned. Without one, nothing.
    void abandon();
    // Ends every wait to send a request again, at once: each such fetch returns Stopped.
    // Without such a wait, nothing: a request on its way goes on.
    void stopWaiting();

  private:
    struct Exchange;
    struct Backoff;
    struct Lease;
    // How a try, or a wait to try again, ended; Open while it lasts.
    enum class Ended { Open, Over, TimedOut, Stopped, Abandoned, ClientGone };
    // Keeps one piece of the body; returns why it could not (its URL not yet set), or nothing.
    using Consumer = std::function<std::optional<shared::RequestFailure>(QByteArrayView)>;

    // Forgets the body kept so far, before a new try; false when it cannot.
    using Restart = std::function<bool()>;

    // last: a try made already, whose end decides what follows.
    // ifChanged: as BodySink::ifChanged.
    QCoro::Task<HttpResult> fetch(QUrl url, Consumer consume, Restart restart, Delivery delivery,
                                  std::stop_token cancel = {},
                                  std::optional<HttpResult> last = std::nullopt,
                                  Validators ifChanged = {});
    static Consumer Writer(BodySink& sink);
    std::optional<HttpResult> refused(const QUrl& url, Delivery delivery) const;
    HttpResult tryOver(Exchange& exchange);
    void endTry(Exchange& exchange);
    QCoro::Task<Ended> waitToTryAgain(const QUrl& url, const HttpResult& result,
                                      std::chrono::milliseconds wait, int tries,
                                      std::stop_token cancel);
    bool start(Exchange& exchange, bool freshConnection);
    void aim(Exchange& exchange, bool freshConnection);
    void checkIdle();
    static void watchWire(Exchange& exchange);
    static void reachedWire(Exchange& exchange);
    bool waitsBehindAnother(const Exchange& exchange) const;
    HttpResult verdict(const Exchange& exchange) const;
    static std::size_t received(char* data, std::size_t size, std::size_t count, void* exchange);
    static std::size_t headed(char* data, std::size_t size, std::size_t count, void* exchange);

    std::shared_ptr<HttpClient*> self_{std::make_shared<HttpClient*>(this)}; // while it lives
    std::unique_ptr<CurlEventBridge> bridge_; // the multi handle; keeps the connections
    std::unique_ptr<EasyHandles> handles_;    // each a fetch's at a time
    std::chrono::milliseconds idleTimeout_ = kDefaultIdleTimeout;
    QTimer idle_;
    QString trustedCertificates_;
    std::set<Exchange*> exchanges_; // the requests in hand, each in its fetch's frame
    std::set<Backoff*> backoffs_;   // the waits to send one again, each in its fetch's frame
    RetryPolicy retry_;
    WaitObserver waitObserver_;
    std::stop_token programEnd_;
    std::stop_callback<std::function<void()>> onProgramEnd_; // abandons the request in hand
};

} // namespace ombrix
