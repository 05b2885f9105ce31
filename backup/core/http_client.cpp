#include "backup/core/http_client.h"

#include "backup/core/curl_event_bridge.h"
#include "backup/core/easy_handle.h"
#include "backup/core/http_exchange.h"

#include <QIODevice>
#include <QTimer>

#include <algorithm>
#include <string_view>

namespace ombrix {

namespace {

bool IsHttp(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

HttpResult Failed(shared::RequestFailure failure, const QUrl& url) {
    HttpResult result;
    result.outcome = HttpResult::Outcome::Failure;
    result.failure = std::move(failure);
    result.failure.url = url;
    return result;
}

HttpResult Failed(const QUrl& url, shared::TransferOutcome outcome, std::int64_t amount = 0) {
    shared::RequestFailure failure;
    failure.outcome = outcome;
    failure.amount = amount;
    return Failed(std::move(failure), url);
}

// How often a stream lost with its shared connection goes out again at once, not counted as a
// try: a server that ends its connections after a number of requests (GOAWAY) may end the next
// before it too, with more streams open on it than it answers.
constexpr int kStreamResends = 3;

HttpResult Abandoned() {
    HttpResult result;
    result.outcome = HttpResult::Outcome::Abandoned;
    return result;
}

HttpResult Stopped() {
    HttpResult result;
    result.outcome = HttpResult::Outcome::Stopped;
    return result;
}

} // namespace

// A wait to send a request again; lives in the fetch's coroutine frame.
struct HttpClient::Backoff {
    WakeUp over;
    Ended ended = Ended::Open; // Over once its time is up, if nothing ended it first
};

// An easy handle, held by one fetch for all its tries and given back when it ends, unless the
// client went first (its destructor frees every handle it made).
struct HttpClient::Lease {
    std::weak_ptr<HttpClient*> client;
    CURL* easy;
    explicit Lease(HttpClient& owner) : client(owner.self_), easy(owner.handles_->take()) {}
    ~Lease() {
        if (const std::shared_ptr<HttpClient*> owner = client.lock())
            (*owner)->handles_->giveBack(easy);
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
};

HttpClient::HttpClient(std::stop_token programEnd, QObject* parent)
    : QObject(parent), bridge_(std::make_unique<CurlEventBridge>(kConnectionsPerServer)),
      handles_(std::make_unique<EasyHandles>()), programEnd_(programEnd),
      onProgramEnd_(std::move(programEnd), [this] { abandon(); }) {
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, &HttpClient::checkIdle);
}

HttpClient::~HttpClient() {
    self_.reset(); // no lease gives its handle back any more
    // Every fetch in hand returns Abandoned, now, without touching this object.
    for (Exchange* exchange : std::exchange(exchanges_, {})) {
        exchange->ended = Ended::ClientGone;
        exchange->woken.ringNow();
    }
    for (Backoff* backoff : std::exchange(backoffs_, {})) {
        backoff->ended = Ended::ClientGone;
        backoff->over.ringNow();
    }
    bridge_.reset(); // takes the transfers off before their handles go
    handles_.reset();
}

void HttpClient::setIdleTimeout(std::chrono::milliseconds timeout) {
    idleTimeout_ = timeout;
    idle_.stop();
}

// The idle timer is left running from one fetch to the next, so that a run of small files
// does not arm it for each. When it fires it looks at every request in hand, and rests when
// none waits.
// The same limit bounds the wait for the final answer's head from the try's start, whatever
// comes meanwhile (1xx answers, header lines, a trickle): bytes alone do not keep a try alive.
void HttpClient::checkIdle() {
    std::optional<std::chrono::milliseconds> next;
    for (Exchange* exchange : exchanges_) {
        if (exchange->ended != Ended::Open || !exchange->clock.started())
            continue; // one not yet on the wire starts the timer when it gets there
        TryClock::Reading reading = exchange->clock.read(idleTimeout_, exchange->headWhole);
        if (reading.over && waitsBehindAnother(*exchange)) {
            exchange->clock.restart();
            reading = {.over = std::nullopt, .left = idleTimeout_};
        }
        if (!reading.over) {
            next = std::min(next.value_or(idleTimeout_), reading.left);
            continue;
        }
        exchange->ended = Ended::TimedOut;
        exchange->limit = *reading.over;
        exchange->woken.ring(); // from the event loop: the set is not changed under this loop
    }
    if (next)
        idle_.start(*next);
}

// A request given to a connection whose server carries fewer streams at once than are open on
// it is held back by the client's HTTP/2 library until one ends: it waits in a queue as a
// request for a connection does. So is taken one that has heard nothing while another on its
// connection hears within the limit.
bool HttpClient::waitsBehindAnother(const Exchange& exchange) const {
    if (exchange.answered || !exchange.connection)
        return false;
    return std::ranges::any_of(exchanges_, [&](const Exchange* other) {
        return other != &exchange && other->connection == exchange.connection && other->answered &&
               other->ended == Ended::Open && !other->clock.read(idleTimeout_, true).over;
    });
}

void HttpClient::reachedWire(Exchange& exchange) {
    exchange.clock.start();
    if (!exchange.client->idle_.isActive())
        exchange.client->idle_.start(exchange.client->idleTimeout_);
}

// Each is ended once, even when one that resumes ends or starts others.
void HttpClient::abandon() {
    for (Backoff* backoff : std::vector<Backoff*>(backoffs_.begin(), backoffs_.end()))
        if (backoffs_.erase(backoff) != 0) {
            backoff->ended = Ended::Abandoned;
            backoff->over.ringNow();
        }
    while (!exchanges_.empty())
        endTry(**exchanges_.begin());
}

void HttpClient::endTry(Exchange& exchange) {
    exchanges_.erase(&exchange);
    exchange.ended = Ended::Abandoned;
    exchange.woken.ringNow();
}

void HttpClient::stopWaiting() {
    for (Backoff* backoff : std::vector<Backoff*>(backoffs_.begin(), backoffs_.end()))
        if (backoffs_.erase(backoff) != 0) {
            backoff->ended = Ended::Stopped;
            backoff->over.ringNow();
        }
}

// Why a fetch cannot even begin, or nothing.
std::optional<HttpResult> HttpClient::refused(const QUrl& url, Delivery delivery) const {
    if (programEnd_.stop_requested())
        return Abandoned();
    if (delivery == Delivery::AtMostOnce && (!exchanges_.empty() || !backoffs_.empty()))
        return Failed(url, shared::TransferOutcome::Busy);
    if (!IsHttp(url))
        return Failed(url, shared::TransferOutcome::NotHttp);
    return std::nullopt;
}

QCoro::Task<HttpResult> HttpClient::fetch(QUrl url, Consumer consume, Restart restart,
                                          Delivery delivery, std::stop_token cancel,
                                          std::optional<HttpResult> last, Validators ifChanged) {
    if (std::optional<HttpResult> refusal = refused(url, delivery))
        co_return *refusal;
    Lease lease(*this);
    // A request that must reach the server at most once never takes a kept connection: libcurl
    // would send it again, unasked, on finding that connection closed. It is alone on the wire,
    // so the kept ones are closed first: its connection is the only one, as a server that
    // allows one connection per client asks.
    bool fresh = delivery == Delivery::AtMostOnce;
    int resent = 0; // streams lost with their shared connection, sent again at once
    if (fresh)
        bridge_->closeKeptConnections();
    RetryPlan plan(retry_, delivery, last ? last->spent : TriesSpent{});
    RangeResumption resumption(restart, std::move(ifChanged));
    for (;;) {
        if (last) { // what follows the try that ended: nothing, at once, or after a wait
            const std::optional<std::chrono::milliseconds> wait = plan.after(last->lastTry);
            last->failure.tries = plan.tries();
            last->spent = plan.beforeLast();
            if (!wait || !resumption.readyForNextTry())
                co_return *last;
            Ended waited = Ended::Over; // a broken connection is replaced at once
            if (*wait > std::chrono::milliseconds::zero())
                waited = co_await waitToTryAgain(url, *last, *wait, plan.tries(), cancel);
            if (waited != Ended::Over) // the client may be gone: nothing of it is touched
                co_return waited == Ended::Stopped ? Stopped() : Abandoned();
        }
        if (programEnd_.stop_requested() || cancel.stop_requested())
            co_return Abandoned();
        Exchange exchange(url, consume, resumption, delivery == Delivery::AtMostOnce);
        exchange.easy = lease.easy;
        if (!start(exchange, fresh))
            co_return Failed(url, shared::TransferOutcome::NotStarted);
        {
            const std::stop_callback onCancel(cancel, [this, &exchange] { endTry(exchange); });
            co_await exchange.woken;
        }
        if (exchange.ended == Ended::ClientGone)
            co_return Abandoned(); // this object is gone
        exchanges_.erase(&exchange);
        bridge_->cancel(lease.easy); // one abandoned or timed out is given up; one over is gone
        // Again at once, on a new connection, however often this happens (libcurl's own
        // resend of such a request gives up after a few per handle).
        if (!fresh && exchange.lostOnKeptConnection()) {
            fresh = true;
            last.reset();
            continue;
        }
        // So is a stream that the server's end of a shared connection took with it: the next
        // connection carries it. A few times: each costs the server a connection.
        if (resent < kStreamResends && delivery != Delivery::AtMostOnce &&
            bridge_->sharesOneConnection() && exchange.lostWithSharedConnection()) {
            ++resent;
            last.reset();
            continue;
        }
        last = tryOver(exchange);
        if (last->abandoned())
            co_return *last;
        last->lastTry = exchange.weighed(*last);
    }
}

// The verdict on a try that ended, and what of the body is held after it.
HttpResult HttpClient::tryOver(Exchange& exchange) {
    // A transfer that ended whole without a byte of body is judged now: an empty 200 to a
    // request for the rest is still the whole again.
    if (exchange.ended == Ended::Over && exchange.facts.code == CURLE_OK && !exchange.judged)
        exchange.judge(exchange.status);
    HttpResult result = verdict(exchange);
    if (exchange.multiplexed)
        bridge_->shareOneConnection();
    exchange.resumption->tryOver(exchange.easy, exchange.bodyStatus,
                                 result.outcome == HttpResult::Outcome::Failure,
                                 exchange.facts.announced);
    return result;
}

// The wait before a request goes out again, told to the observer and ended early by the
// program's end or a stop.
QCoro::Task<HttpClient::Ended> HttpClient::waitToTryAgain(const QUrl& url, const HttpResult& result,
                                                          std::chrono::milliseconds wait, int tries,
                                                          std::stop_token cancel) {
    RetryWait told{result.failure, wait, tries};
    if (result.succeeded()) { // a status that may pass
        told.failure.url = url;
        told.failure.outcome = shared::TransferOutcome::Status;
        told.failure.amount = result.status;
    }
    // The wait is in hand before it is told, so that whoever is told may end it at once.
    Backoff pause;
    backoffs_.insert(&pause);
    if (waitObserver_)
        waitObserver_(told);
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &timer, [&pause] {
        pause.ended = Ended::Over;
        pause.over.ring();
    });
    timer.start(wait);
    {
        const std::stop_callback onCancel(cancel, [this, &pause] {
            backoffs_.erase(&pause);
            pause.ended = Ended::Abandoned;
            pause.over.ringNow();
        });
        co_await pause.over;
    }
    if (pause.ended == Ended::ClientGone)
        co_return Ended::ClientGone;
    backoffs_.erase(&pause);
    if (programEnd_.stop_requested())
        co_return Ended::Abandoned;
    if (pause.ended == Ended::Over && waitObserver_)
        waitObserver_(std::nullopt);
    co_return pause.ended;
}

// Starts the try on the fetch's easy handle; false when libcurl refuses to.
bool HttpClient::start(Exchange& exchange, bool freshConnection) {
    exchange.facts.fromHttps = exchange.url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    aim(exchange, freshConnection);
    exchange.resumption->ask(exchange.easy);
    exchange.client = this;
    if (!bridge_->start(exchange.easy, [&exchange](CURLcode code) { exchange.end(code); }))
        return false;
    exchanges_.insert(&exchange);
    return true;
}

// The try's clocks start when its server's name is looked up for it, when a connection is
// opened for it, or when its request is about to go out on one already open; not while it waits
// in libcurl's queue for a connection.
void HttpClient::watchWire(Exchange& exchange) {
    CURL* easy = exchange.easy;
    const curl_resolver_start_callback resolving = [](void*, void*, void* self) {
        reachedWire(*static_cast<Exchange*>(self));
        return 0;
    };
    const curl_sockopt_callback connecting = [](void* self, curl_socket_t, curlsocktype) {
        reachedWire(*static_cast<Exchange*>(self));
        return static_cast<int>(CURL_SOCKOPT_OK);
    };
    const curl_prereq_callback sending = [](void* self, char*, char*, int remote, int local) {
        static_cast<Exchange*>(self)->connection = std::pair(remote, local);
        reachedWire(*static_cast<Exchange*>(self));
        return static_cast<int>(CURL_PREREQFUNC_OK);
    };
    curl_easy_setopt(easy, CURLOPT_RESOLVER_START_FUNCTION, resolving);
    curl_easy_setopt(easy, CURLOPT_RESOLVER_START_DATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, connecting);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, sending);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &exchange);
}

void HttpClient::aim(Exchange& exchange, bool freshConnection) {
    CURL* easy = exchange.easy;
    const QByteArray url = exchange.url.toEncoded();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    // Never from https to http: a redirect keeps the scheme it started from, or goes up to it.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                     exchange.facts.fromHttps ? "https" : "http,https");
    if (!trustedCertificates_.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, trustedCertificates_.toLocal8Bit().constData());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpClient::received);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpClient::headed);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
    watchWire(exchange);
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, freshConnection ? 1L : 0L);
    // Over https a request made while the first connection is being set up waits to learn
    // whether it may share it (HTTP/2) rather than open another. Plain http is HTTP/1.1 here,
    // and a request waiting on a busy connection would wait for its whole answer.
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, exchange.facts.fromHttps ? 1L : 0L);
}

HttpResult HttpClient::verdict(const Exchange& exchange) const {
    if (exchange.ended == Ended::Abandoned)
        return Abandoned();
    const QUrl& url = exchange.url;
    if (exchange.ended == Ended::TimedOut) // an answer completed meanwhile is Over, and stays so
        return Failed(url, exchange.limit, idleTimeout_.count());
    if (exchange.sinkFailure)
        return Failed(*exchange.sinkFailure, url);
    if (exchange.facts.code != CURLE_OK) {
        shared::RequestFailure failure = TransferFailure(url, exchange.facts);
        exchange.resumption->countInWhole(failure);
        return Failed(std::move(failure), url);
    }
    HttpResult result;
    result.outcome = HttpResult::Outcome::Success;
    result.status = exchange.status;
    result.multiplexed = exchange.multiplexed;
    result.freshConnection = !exchange.reused;
    result.validators = exchange.validators;
    if (!MayPass(exchange.status))
        if (std::optional<shared::RequestFailure> failure =
                exchange.resumption->complete(result.status))
            return Failed(std::move(*failure), url);
    return result;
}

std::size_t HttpClient::received(char* data, std::size_t size, std::size_t count, void* self) {
    Exchange& exchange = *static_cast<Exchange*>(self);
    exchange.clock.heard();
    exchange.answered = true;
    exchange.headWhole = true; // a body comes only after its head
    const std::size_t bytes = size * count;
    if (!exchange.judged) { // at the body's first piece
        long status = 0;
        curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &status);
        exchange.judge(static_cast<int>(status));
    }
    if (!exchange.keeps)
        return exchange.sinkFailure ? 0 : bytes; // refused: nothing of it is kept
    exchange.sinkFailure = (*exchange.consume)(QByteArrayView(data, static_cast<qsizetype>(bytes)));
    if (exchange.sinkFailure)
        return 0; // ends the transfer
    exchange.resumption->kept(static_cast<std::int64_t>(bytes));
    return bytes;
}

// One header line: a status line begins an answer, the blank line ends its head, which is
// the final answer's when its status is not 1xx (a redirect followed begins another).
std::size_t HttpClient::headed(char* data, std::size_t size, std::size_t count, void* self) {
    Exchange& exchange = *static_cast<Exchange*>(self);
    exchange.clock.heard();
    exchange.answered = true;
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        exchange.headWhole = false;
    } else if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &status);
        exchange.headWhole = status >= 200;
    }
    return size * count;
}

} // namespace ombrix
