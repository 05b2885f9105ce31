#include "backup/core/http_client.h"

#include "backup/core/answer_text.h"
#include "backup/core/content_range.h"
#include "backup/core/curl_event_bridge.h"
#include "backup/core/transfer_failure.h"
#include "backup/core/wake_up.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QIODevice>
#include <QTimer>

#include <algorithm>
#include <mutex>

namespace ombrix {

namespace {

constexpr long kMaxRedirects = 10;
// Large reads: a big file costs fewer calls, a small one is no slower.
constexpr long kReceiveBuffer = 256 * 1024;

bool IsHttp(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// The operator's own exceptions, and always this machine's own addresses.
QByteArray NoProxyList() {
    QByteArray list = qgetenv("no_proxy");
    if (list.isEmpty())
        list = qgetenv("NO_PROXY");
    if (list.trimmed() == "*")
        return list;
    return list + (list.isEmpty() ? "" : ",") + "localhost,127.0.0.0/8,::1";
}

CURL* NewEasyHandle() {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    // The path goes out exactly as the caller encoded it.
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, NoProxyList().constData());
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Ombrix");
    return easy;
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

// Statuses that say "not now": the request is tried again, and their bodies are never kept.
bool MayPass(int status) {
    return status == 408 || status == 429 || status == 502 || status == 503 || status == 504;
}

// No connection was made: nothing of the request reached the server.
bool NothingSent(shared::TransferOutcome outcome) {
    using enum shared::TransferOutcome;
    return outcome == Refused || outcome == HostNotFound || outcome == ProxyNotFound;
}

// A connection that was made broke before the answer was whole.
bool Broke(shared::TransferOutcome outcome) {
    using enum shared::TransferOutcome;
    return outcome == Dropped || outcome == CutShort || outcome == NothingReceived;
}

bool Transient(shared::TransferOutcome outcome) {
    using enum shared::TransferOutcome;
    return NothingSent(outcome) || outcome == Dropped || outcome == CutShort ||
           outcome == NothingReceived || outcome == NothingFor || outcome == TlsFailed ||
           outcome == TimedOut;
}

// A header of the last answer of the transfer (after redirects), or nothing.
std::optional<QByteArray> Header(CURL* easy, const char* name) {
    curl_header* header = nullptr;
    if (curl_easy_header(easy, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header)
        return std::nullopt;
    return QByteArray(header->value);
}

// What makes a body's rest askable from where it broke: a validator that names this version of
// it (a strong ETag, or else Last-Modified) and ranges of bytes offered. Empty: none.
QByteArray Validator(CURL* easy) {
    const std::optional<QByteArray> ranges = Header(easy, "Accept-Ranges");
    if (!ranges || ranges->trimmed().toLower() != "bytes")
        return {};
    QByteArray validator;
    if (const std::optional<QByteArray> tag = Header(easy, "ETag")) {
        if (!tag->startsWith("W/"))
            validator = *tag; // a weak one never names the bytes
    } else if (const std::optional<QByteArray> modified = Header(easy, "Last-Modified")) {
        // A date names the bytes only when the file had not changed for a second when the
        // answer was made: a second change within that second would share it.
        const time_t at = curl_getdate(modified->constData(), nullptr);
        const time_t now = curl_getdate(Header(easy, "Date").value_or("").constData(), nullptr);
        if (at >= 0 && now >= 0 && at + 1 <= now)
            validator = *modified;
    }
    // It goes back in a header line of ours: nothing in it may end that line.
    const bool printable = std::all_of(validator.begin(), validator.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f;
    });
    return printable ? validator : QByteArray();
}

// Keeps piece in body while the whole stays within limit; says why not otherwise.
std::optional<shared::RequestFailure> AppendBounded(QByteArray& body, QByteArrayView piece,
                                                    std::size_t limit) {
    const std::size_t needed = static_cast<std::size_t>(body.size() + piece.size());
    if (needed > limit) {
        shared::RequestFailure failure;
        failure.outcome = shared::TransferOutcome::TooLarge;
        failure.amount = static_cast<std::int64_t>(limit);
        return failure;
    }
    if (static_cast<std::size_t>(body.capacity()) < needed) // grow, but never past the bound
        body.reserve(static_cast<qsizetype>(
            std::min(limit, std::max(needed, 2 * static_cast<std::size_t>(body.capacity())))));
    body.append(piece);
    return std::nullopt;
}

} // namespace

// A wait to send a request again; lives in the fetch's coroutine frame.
struct HttpClient::Backoff {
    WakeUp over;
    bool abandoned = false;
    bool stopped = false;
    bool clientGone = false;
};

// Where the body stands between tries: how much of it the consumer holds, and what lets its
// rest be asked for alone.
struct HttpClient::Resume {
    QByteArray validator;    // of the whole answer whose bytes are held; empty: none
    std::int64_t total = -1; // that answer's length, -1 when not announced
    std::int64_t kept = 0;   // bytes of it held

    // The rest may be asked for: part of a known whole is held, and the server names it.
    bool possible() const { return !validator.isEmpty() && kept > 0 && kept < total; }
};

// What one try learns while it waits; lives in the fetch's coroutine frame.
struct HttpClient::Exchange {
    QUrl url;
    const Consumer* consume = nullptr;
    const Restart* restart = nullptr;
    WakeUp ended; // the transfer ended, or the fetch is given up
    QElapsedTimer sinceByte;
    bool done = false; // the transfer has ended, complete or failed
    bool abandoned = false;
    bool timedOut = false;
    bool clientGone = false;            // the client was destroyed while the fetch waited
    bool reused = false;                // the request went out on a kept connection
    bool answered = false;              // a byte of the answer arrived
    bool keepMayPass = false;           // the body of a status that may pass is kept (AtMostOnce)
    std::chrono::seconds retryAfter{0}; // the server's, when it said
    CURL* easy = nullptr;
    int bodyStatus = -1; // the status of the answer whose body arrives, once known
    int status = 0;
    TransferFacts facts;
    std::optional<shared::RequestFailure> sinkFailure; // the consumer's, or the rest refused

    // Asking for the rest of a body cut short (from > 0): from where, of which whole.
    std::int64_t from = 0;
    Resume asked;
    bool settled = false;      // the answer to that was judged: its rest appended, or all of it
    bool keeps = false;        // ... and its body is kept
    bool restarted = false;    // the whole came again instead, and the held part was forgotten
    std::int64_t consumed = 0; // body bytes the consumer took in this try
    QByteArray validator;      // of this try's answer, read when it broke
};

void HttpClient::FreeList::operator()(curl_slist* list) const {
    curl_slist_free_all(list);
}

HttpClient::HttpClient(QObject* parent)
    : QObject(parent), bridge_(std::make_unique<CurlEventBridge>()), easy_(NewEasyHandle()) {
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, &HttpClient::checkIdle);
}

HttpClient::~HttpClient() {
    // A fetch in hand returns Abandoned, now, without touching this object.
    if (Exchange* exchange = std::exchange(exchange_, nullptr)) {
        exchange->clientGone = true;
        exchange->ended.ringNow();
    }
    if (Backoff* backoff = std::exchange(backoff_, nullptr)) {
        backoff->clientGone = true;
        backoff->over.ringNow();
    }
    bridge_.reset(); // takes the transfer off before its handle goes
    curl_easy_cleanup(easy_);
    ifRange_.reset();
}

QCoro::Task<HttpTextResult> HttpClient::fetchText(QUrl url, std::size_t limit, Delivery delivery) {
    HttpBytesResult bytes = co_await fetchBytes(std::move(url), limit, delivery);
    HttpTextResult result;
    static_cast<HttpResult&>(result) = bytes;
    result.text = DecodeAnswerText(bytes.bytes);
    co_return result;
}

QCoro::Task<HttpBytesResult> HttpClient::fetchBytes(QUrl url, std::size_t limit,
                                                    Delivery delivery) {
    HttpBytesResult result;
    const auto keep = [&result, limit](QByteArrayView piece) {
        return AppendBounded(result.bytes, piece, limit);
    };
    const auto restart = [&result] {
        result.bytes.clear();
        return true;
    };
    static_cast<HttpResult&>(result) = co_await fetch(std::move(url), keep, restart, delivery);
    co_return result;
}

QCoro::Task<HttpResult> HttpClient::fetchInto(QUrl url, BodySink& sink) {
    const auto write = [&sink](QByteArrayView piece) -> std::optional<shared::RequestFailure> {
        if (sink.write(piece.data(), piece.size()) == piece.size())
            return std::nullopt;
        shared::RequestFailure failure;
        failure.outcome = shared::TransferOutcome::SinkRefused;
        failure.detail = sink.errorString();
        return failure;
    };
    return fetch(
        std::move(url), write, [&sink] { return sink.restart(); }, Delivery::MayRepeat);
}

void HttpClient::setIdleTimeout(std::chrono::milliseconds timeout) {
    idleTimeout_ = timeout;
    idle_.stop();
}

// The idle timer is left running from one fetch to the next, so that a run of small files
// does not arm it for each. When it fires it looks at the fetch in hand, if any.
void HttpClient::checkIdle() {
    if (!exchange_ || exchange_->done)
        return; // nothing waits: the timer rests until the next fetch
    const std::chrono::milliseconds quiet{exchange_->sinceByte.elapsed()};
    if (quiet < idleTimeout_)
        return idle_.start(idleTimeout_ - quiet);
    exchange_->timedOut = true;
    exchange_->ended.ring();
}

void HttpClient::abandon() {
    if (backoff_) {
        backoff_->abandoned = true;
        backoff_->over.ringNow();
    }
    if (!exchange_)
        return;
    exchange_->abandoned = true;
    exchange_->ended.ringNow();
}

void HttpClient::stopWaiting() {
    if (!backoff_)
        return;
    backoff_->stopped = true;
    backoff_->over.ringNow();
}

void HttpClient::shutDown() {
    shutDown_ = true;
    abandon();
}

QCoro::Task<HttpResult> HttpClient::fetch(QUrl url, Consumer consume, Restart restart,
                                          Delivery delivery) {
    if (shutDown_)
        co_return Abandoned();
    if (exchange_ || backoff_)
        co_return Failed(url, shared::TransferOutcome::Busy);
    if (!IsHttp(url))
        co_return Failed(url, shared::TransferOutcome::NotHttp);
    // A request that must reach the server at most once never takes a kept connection: libcurl
    // would send it again, unasked, on finding that connection closed.
    bool fresh = delivery == Delivery::AtMostOnce;
    int tries = 0;
    std::chrono::milliseconds backoff = retry_.firstWait;
    std::optional<std::chrono::steady_clock::time_point> giveUpAt;
    Resume resume;
    std::int64_t mostHeld = 0; // the most of the body ever held, to tell progress
    for (;;) {
        if (shutDown_)
            co_return Abandoned();
        Exchange exchange;
        exchange.url = url;
        exchange.consume = &consume;
        exchange.restart = &restart;
        exchange.keepMayPass = delivery == Delivery::AtMostOnce;
        if (resume.possible()) {
            exchange.from = resume.kept;
            exchange.asked = resume;
        }
        if (!start(exchange, fresh))
            co_return Failed(url, shared::TransferOutcome::NotStarted);
        exchange_ = &exchange;
        if (!idle_.isActive())
            idle_.start(idleTimeout_);
        co_await exchange.ended;
        if (exchange.clientGone)
            co_return Abandoned(); // this object is gone
        exchange_ = nullptr;
        if (!exchange.done) {
            // Abandoned or timed out: the request in hand is given up.
            bridge_->cancel();
        }
        // A kept connection that the server had closed took the request and gave nothing
        // back: it goes out again at once, on a new connection, however often this happens
        // (libcurl's own resend of such a request gives up after a few per handle).
        if (!fresh && !exchange.abandoned && exchange.done && exchange.reused &&
            !exchange.answered && exchange.facts.code != CURLE_OK && !exchange.sinkFailure) {
            fresh = true;
            continue;
        }
        if (exchange.done && exchange.facts.code == CURLE_OK)
            settleAtEnd(exchange);
        HttpResult result = verdict(exchange);
        // Only a body that broke needs its version: read then, not for every file.
        if (result.outcome == HttpResult::Outcome::Failure && exchange.bodyStatus == 200)
            exchange.validator = Validator(easy_);
        resume = held(exchange, resume);
        result.failure.tries = ++tries;
        const auto now = std::chrono::steady_clock::now();
        // Progress starts the count again: a long body on a line that breaks now and then is
        // resumed for as long as each try brings more of it than was ever held.
        const bool progress = resume.kept > mostHeld;
        mostHeld = std::max(mostHeld, resume.kept);
        if (!giveUpAt || progress) {
            giveUpAt = now + retry_.giveUpAfter;
            backoff = retry_.firstWait;
        }
        const std::optional<std::chrono::milliseconds> wait =
            nextTry(exchange, result, delivery, backoff, tries == 1 || progress);
        if (!wait || now + *wait >= *giveUpAt)
            co_return result;
        if (!resume.possible()) {
            if (!restart())
                co_return result;
            resume = {};
        }
        if (*wait == std::chrono::milliseconds::zero())
            continue; // a broken connection is replaced at once
        switch (co_await waitToTryAgain(url, result, *wait, tries)) {
        case Waited::Over:
            break;
        case Waited::ClientGone:
            co_return Abandoned(); // this object is gone
        case Waited::Abandoned:
            co_return Abandoned();
        case Waited::Stopped:
            co_return Stopped();
        }
        backoff = std::min(backoff * 2, retry_.longestWait);
    }
}

// The wait before a request goes out again, told to the observer and ended early by the
// program's end or a stop.
QCoro::Task<HttpClient::Waited> HttpClient::waitToTryAgain(const QUrl& url,
                                                           const HttpResult& result,
                                                           std::chrono::milliseconds wait,
                                                           int tries) {
    RetryWait told{result.failure, wait, tries};
    if (result.succeeded()) { // a status that may pass
        told.failure.url = url;
        told.failure.outcome = shared::TransferOutcome::Status;
        told.failure.amount = result.status;
    }
    // The wait is in hand before it is told, so that whoever is told may end it at once.
    Backoff pause;
    backoff_ = &pause;
    if (waitObserver_)
        waitObserver_(told);
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &timer, [&pause] { pause.over.ring(); });
    timer.start(wait);
    co_await pause.over;
    if (pause.clientGone)
        co_return Waited::ClientGone;
    backoff_ = nullptr;
    if (pause.abandoned || shutDown_)
        co_return Waited::Abandoned;
    if (pause.stopped)
        co_return Waited::Stopped;
    if (waitObserver_)
        waitObserver_(std::nullopt);
    co_return Waited::Over;
}

// What the consumer holds after a try, and what lets its rest be asked for alone.
HttpClient::Resume HttpClient::held(const Exchange& exchange, const Resume& before) {
    if (exchange.from > 0 && !exchange.restarted) {
        Resume resume = before; // the same whole: its rest, or nothing of it, came
        resume.kept = exchange.from + exchange.consumed;
        return resume;
    }
    Resume resume;
    resume.kept = exchange.consumed;
    if (exchange.bodyStatus == 200) {
        resume.validator = exchange.validator;
        resume.total = exchange.facts.announced;
    }
    return resume;
}

// How long to wait before the request goes out again (zero: at once), or nothing when it
// does not. A connection that broke is replaced at once on the first failure and whenever the
// try brought more of the body; the waits are for a server that stays away.
std::optional<std::chrono::milliseconds>
HttpClient::nextTry(const Exchange& exchange, const HttpResult& result, Delivery delivery,
                    std::chrono::milliseconds backoff, bool mayHurry) const {
    if (result.succeeded()) {
        if (delivery == Delivery::AtMostOnce || !MayPass(result.status))
            return std::nullopt;
        const std::chrono::milliseconds asked = exchange.retryAfter;
        return std::min(asked > asked.zero() ? asked : backoff, retry_.longestWait);
    }
    if (result.outcome != HttpResult::Outcome::Failure || exchange.sinkFailure)
        return std::nullopt;
    const shared::TransferOutcome outcome = result.failure.outcome;
    if (delivery == Delivery::AtMostOnce ? !NothingSent(outcome) : !Transient(outcome))
        return std::nullopt;
    if (delivery == Delivery::FirstOfRun && NothingSent(outcome))
        return std::nullopt; // the operator has just clicked: a wrong address is told at once
    if (mayHurry && Broke(outcome))
        return std::chrono::milliseconds::zero();
    return backoff;
}

bool HttpClient::start(Exchange& exchange, bool freshConnection) {
    const QByteArray url = exchange.url.toEncoded();
    const bool https = exchange.url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    curl_easy_setopt(easy_, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    if (!trustedCertificates_.isEmpty())
        curl_easy_setopt(easy_, CURLOPT_CAINFO, trustedCertificates_.toLocal8Bit().constData());
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &HttpClient::received);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &HttpClient::headed);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, freshConnection ? 1L : 0L);
    // The rest of a body cut short, only if it is still the same body.
    if (exchange.from > 0) {
        const QByteArray range = QByteArray::number(exchange.from) + '-';
        curl_easy_setopt(easy_, CURLOPT_RANGE, range.constData());
        const QByteArray ifRange = "If-Range: " + exchange.asked.validator;
        ifRange_.reset(curl_slist_append(nullptr, ifRange.constData()));
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, ifRange_.get());
    } else if (ifRange_) {
        curl_easy_setopt(easy_, CURLOPT_RANGE, nullptr);
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, nullptr);
        ifRange_.reset();
    }
    exchange.easy = easy_;
    exchange.facts.fromHttps = https;

    exchange.sinceByte.start(); // the idle limit counts from here, then from each byte
    return bridge_->start(easy_, [this, &exchange](CURLcode code) {
        // Everything is read now, before the handle serves another request.
        long status = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        exchange.status = static_cast<int>(status);
        curl_off_t retryAfter = 0;
        curl_easy_getinfo(easy_, CURLINFO_RETRY_AFTER, &retryAfter);
        exchange.retryAfter = std::chrono::seconds(std::max<curl_off_t>(retryAfter, 0));
        long connects = 0;
        curl_easy_getinfo(easy_, CURLINFO_NUM_CONNECTS, &connects);
        exchange.reused = connects == 0;
        TransferFacts& facts = exchange.facts;
        facts.code = code;
        curl_easy_getinfo(easy_, CURLINFO_SSL_VERIFYRESULT, &facts.certificateCheck);
        curl_easy_getinfo(easy_, CURLINFO_SIZE_DOWNLOAD_T, &facts.received);
        curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &facts.announced);
        // A redirect refused: libcurl has taken its target as the address in hand.
        const char* effective = nullptr;
        curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective);
        long followed = 0;
        curl_easy_getinfo(easy_, CURLINFO_REDIRECT_COUNT, &followed);
        if (code == CURLE_UNSUPPORTED_PROTOCOL && followed > 0 && effective)
            facts.refusedRedirect = QString::fromUtf8(effective);
        exchange.done = true; // from now on the idle limit no longer applies
        exchange.ended.ring();
    });
}

HttpResult HttpClient::verdict(const Exchange& exchange) const {
    if (exchange.abandoned)
        return Abandoned();
    const QUrl& url = exchange.url;
    if (exchange.timedOut && !exchange.done) // an answer completed meanwhile stays complete
        return Failed(url, shared::TransferOutcome::NothingFor, idleTimeout_.count());
    if (exchange.sinkFailure)
        return Failed(*exchange.sinkFailure, url);
    if (exchange.facts.code != CURLE_OK) {
        shared::RequestFailure failure = TransferFailure(url, exchange.facts);
        if (exchange.from > 0 && !exchange.restarted && failure.announced >= 0) {
            failure.received += exchange.from; // counted in the whole, not in its rest
            failure.announced += exchange.from;
        }
        return Failed(std::move(failure), url);
    }
    HttpResult result;
    result.outcome = HttpResult::Outcome::Success;
    result.status = exchange.status;
    if (exchange.from > 0 && !exchange.restarted && !MayPass(exchange.status)) {
        if (exchange.status != 206)
            return Failed(url, shared::TransferOutcome::ResumeRefused, exchange.status);
        // A rest that ended early without saying how long it was is still short of the whole.
        if (exchange.from + exchange.consumed != exchange.asked.total) {
            shared::RequestFailure failure;
            failure.outcome = shared::TransferOutcome::CutShort;
            failure.received = exchange.from + exchange.consumed;
            failure.announced = exchange.asked.total;
            return Failed(std::move(failure), url);
        }
        result.status = 200; // the rest of the whole, which came with 200
    }
    return result;
}

std::size_t HttpClient::received(char* data, std::size_t size, std::size_t count, void* self) {
    Exchange& exchange = *static_cast<Exchange*>(self);
    exchange.sinceByte.start();
    exchange.answered = true;
    const std::size_t bytes = size * count;
    if (exchange.bodyStatus < 0) { // read once, at the body's first piece
        long status = 0;
        curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &status);
        exchange.bodyStatus = static_cast<int>(status);
    }
    if (!exchange.keepMayPass && MayPass(exchange.bodyStatus))
        return bytes; // tried again: the page that says "not now" is no body
    if (exchange.from > 0) {
        if (!exchange.settled)
            exchange.keeps = settle(exchange);
        if (!exchange.keeps)
            return exchange.sinkFailure ? 0 : bytes; // refused: nothing of it is kept
    }
    exchange.sinkFailure = (*exchange.consume)(QByteArrayView(data, static_cast<qsizetype>(bytes)));
    if (exchange.sinkFailure)
        return 0; // ends the transfer
    exchange.consumed += static_cast<std::int64_t>(bytes);
    return bytes;
}

// The answer to a request for the rest of a body, judged before a byte of it is kept: a 206
// with exactly that rest of the same whole is appended; a 200 is the whole again, and what was
// held is forgotten first. True when the body may be kept; otherwise sinkFailure may say why
// the tries end (another status is left to the verdict).
bool HttpClient::settle(Exchange& exchange) {
    exchange.settled = true;
    if (exchange.bodyStatus == 200) {
        exchange.restarted = true;
        if ((*exchange.restart)())
            return true;
        shared::RequestFailure failure;
        failure.outcome = shared::TransferOutcome::SinkRefused;
        exchange.sinkFailure = failure;
        return false;
    }
    if (exchange.bodyStatus != 206)
        return false;
    const std::optional<ContentRange> range =
        ParseContentRange(Header(exchange.easy, "Content-Range").value_or(QByteArray()));
    if (range && range->first == exchange.from && range->total == exchange.asked.total &&
        range->last == range->total - 1)
        return true;
    shared::RequestFailure failure;
    failure.outcome = shared::TransferOutcome::ResumeRefused;
    failure.amount = 206;
    exchange.sinkFailure = failure;
    return false;
}

// A transfer that ended whole without a byte of body is judged here: an empty 200 is still
// the whole again.
void HttpClient::settleAtEnd(Exchange& exchange) {
    if (exchange.from == 0 || exchange.settled)
        return;
    exchange.bodyStatus = exchange.status;
    if (!exchange.keepMayPass && MayPass(exchange.status))
        return;
    settle(exchange);
}

std::size_t HttpClient::headed(char*, std::size_t size, std::size_t count, void* self) {
    Exchange& exchange = *static_cast<Exchange*>(self);
    exchange.sinceByte.start();
    exchange.answered = true;
    return size * count;
}

} // namespace ombrix
