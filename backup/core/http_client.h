// The backup client's HTTP client: one GET at a time, awaited by a coroutine.
//
// Each fetch is a coroutine (QCoro::Task) that starts the request at once, before it first
// suspends, and completes when the answer is complete (or has failed). Meanwhile the window's
// event loop goes on: the caller's work that need not wait for the answer overlaps the
// server's, and the window stays live. A fetch started while another is in hand fails at once.
//
// The transfer itself is libcurl's, driven from the caller's thread: its sockets are watched
// by the window's event loop, so no other thread takes part. One connection is kept from one
// request to the next while the server allows it; a kept connection that the server has
// meanwhile closed is replaced and the request sent again (see Delivery).
//
// The status of the answer is reported, never judged: a 404 with its error page is a
// success whose status is 404, and the caller decides what it means. A failure is a request
// that got no complete answer: connection refused or dropped, host not found, TLS error,
// body shorter than announced, a text answer past its bound, no data for the idle limit.
// It names the URL and the cause (shared/failure.h); the windows word it.
//
// abandon(), shutDown() and the client's destruction end the fetch in hand on the spot: its
// coroutine, and whatever awaits it, resumes before they return.
//
// Only http:// and https:// are spoken. Redirects are followed, up to 10, never from https
// to http and never to another scheme. TLS is checked against the system's certificate
// store. Proxies come from the conventional environment variables (http_proxy,
// https_proxy, all_proxy, no_proxy), never for this machine's own addresses.
#pragma once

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
#include <functional>
#include <memory>
#include <optional>

typedef void CURL; // as libcurl's own header declares it
struct curl_slist;

namespace ombrix {

class CurlEventBridge;

// Where a body goes as it arrives. A body cut short may come again: its rest, written after
// what was written (a resumed body), or the whole, after restart().
class BodySink : public QIODevice {
  public:
    // Forgets what was written: the next write is the body's first byte. False when it cannot.
    virtual bool restart() = 0;
};

struct HttpResult {
    enum class Outcome {
        Success,   // a complete answer arrived, whatever its status
        Failure,   // no complete answer; see failure
        Stopped,   // stopWaiting() ended a wait to send the request again
        Abandoned, // abandon() or shutDown() was called, or the client was destroyed
    };
    Outcome outcome = Outcome::Failure;
    int status = 0;                 // HTTP status of the answer, 0 when none arrived
    shared::RequestFailure failure; // for Failure: what went wrong, and with which URL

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
    // Whether a request may go out twice. One that may is sent again at once, on a new
    // connection, whenever a kept connection that the server had closed took it and nothing
    // of an answer came back. One that must reach the server at most once (the clearing
    // request: it deletes) always goes out on a connection of its own and is never sent again.
    //
    // A request that fails for a reason that may pass is tried again, after a wait that
    // doubles from RetryPolicy::firstWait up to longestWait (or what the server's Retry-After
    // asks, up to longestWait), for as long as giveUpAfter from its first failure: connection
    // refused, reset or closed, a body cut short, no data for the idle limit, an interrupted TLS
    // handshake, host not found, and the statuses 408, 429, 502, 503 and 504 (whose bodies are
    // never kept). Never tried again: any other status, an untrusted certificate, a text answer
    // past its bound, a sink that refuses the body. FirstOfRun is a request the operator has
    // just asked for: a wrong address or a stopped server (host not found, connection refused)
    // is told at once. AtMostOnce is tried again only when no connection could be made.
    //
    // A connection that broke (reset, closed, a body cut short) is replaced at once the first
    // time and whenever the try brought more of the body; the waits, and the count towards
    // giveUpAfter, are for a server that stays away, and begin again with each such progress.
    // A body cut short whose answer named its version (a strong ETag, or Last-Modified) and
    // offered ranges of bytes is not asked for whole again: its rest is, with Range and
    // If-Range. A 206 with exactly that rest of the same whole is appended (the result's status
    // is the whole's 200); a 200 is the whole again, written from its start; any other answer
    // is a failure that says the server did not resume it.
    enum class Delivery { MayRepeat, FirstOfRun, AtMostOnce };

    struct RetryPolicy {
        std::chrono::milliseconds firstWait{1'000};
        std::chrono::milliseconds longestWait{60'000};
        std::chrono::milliseconds giveUpAfter{300'000};
    };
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

    explicit HttpClient(QObject* parent = nullptr);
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
    // beginning (restart) ends the tries. The sink outlives the fetch.
    QCoro::Task<HttpResult> fetchInto(QUrl url, BodySink& sink);

    void setRetryPolicy(const RetryPolicy& policy) { retry_ = policy; }
    void setWaitObserver(WaitObserver observer) { waitObserver_ = std::move(observer); }

    // Give up, with a failure naming the URL, when no byte arrives for this long: counted
    // from the request's start, then from the last byte received. A complete answer is
    // never turned into a failure afterwards.
    void setIdleTimeout(std::chrono::milliseconds timeout);

    // Certificate authorities (a PEM file) to trust instead of the system's store: for a
    // server with a private authority. Empty: the system's store.
    void setTrustedCertificates(const QString& pemFile) { trustedCertificates_ = pemFile; }

  public slots:
    // Ends the request in hand at once, or its wait to go out again; its fetch returns
    // Abandoned. Without one, nothing.
    void abandon();
    // Ends a wait to send the request in hand again, at once: its fetch returns Stopped.
    // Without such a wait, nothing: a request on its way goes on.
    void stopWaiting();
    // The program is ending: the request in hand is abandoned, and every later fetch returns
    // Abandoned at once without sending anything. Nothing undoes it.
    void shutDown();

  private:
    struct Exchange;
    struct Backoff;
    struct Resume;
    enum class Waited { Over, Stopped, Abandoned, ClientGone };
    struct FreeList {
        void operator()(curl_slist* list) const;
    };
    // Keeps one piece of the body; returns why it could not (its URL not yet set), or nothing.
    using Consumer = std::function<std::optional<shared::RequestFailure>(QByteArrayView)>;
    // Forgets the body kept so far, before a new try; false when it cannot.
    using Restart = std::function<bool()>;

    QCoro::Task<HttpResult> fetch(QUrl url, Consumer consume, Restart restart, Delivery delivery);
    QCoro::Task<Waited> waitToTryAgain(const QUrl& url, const HttpResult& result,
                                       std::chrono::milliseconds wait, int tries);
    std::optional<std::chrono::milliseconds> nextTry(const Exchange& exchange,
                                                     const HttpResult& result, Delivery delivery,
                                                     std::chrono::milliseconds backoff,
                                                     bool mayHurry) const;
    static Resume held(const Exchange& exchange, const Resume& before);
    static bool settle(Exchange& exchange);
    static void settleAtEnd(Exchange& exchange);
    bool start(Exchange& exchange, bool freshConnection);
    void checkIdle();
    HttpResult verdict(const Exchange& exchange) const;
    static std::size_t received(char* data, std::size_t size, std::size_t count, void* exchange);
    static std::size_t headed(char* data, std::size_t size, std::size_t count, void* exchange);

    std::unique_ptr<CurlEventBridge> bridge_; // the multi handle; keeps the connection
    CURL* easy_ = nullptr;                    // the one easy handle, reused for every request
    std::chrono::milliseconds idleTimeout_ = kDefaultIdleTimeout;
    QTimer idle_;
    QString trustedCertificates_;
    Exchange* exchange_ = nullptr; // the request in hand, in its fetch's frame
    Backoff* backoff_ = nullptr;   // the wait to send it again, in its fetch's frame
    std::unique_ptr<curl_slist, FreeList> ifRange_; // the request's own header, while it runs
    RetryPolicy retry_;
    WaitObserver waitObserver_;
    bool shutDown_ = false;
};

} // namespace ombrix
