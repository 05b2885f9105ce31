#include "backup/run/fetch_ahead.h"

#include "backup/core/quor_urls.h"

#include <algorithm>
#include <utility>

namespace ombrix {

// A body asked for ahead of its entry's turn. Destroyed, its request ends on the spot (its
// fetch has returned before the stop is through) and its file is dropped.
class FetchAhead::EarlyBody {
  public:
    EarlyBody(DestinationFolders& folders, Place place)
        : body(std::make_unique<IncomingBody>(folders, std::move(place))) {}
    ~EarlyBody() {
        cancel.request_stop();
        Q_ASSERT(answer.isReady());
    }
    EarlyBody(const EarlyBody&) = delete;
    EarlyBody& operator=(const EarlyBody&) = delete;

    // For an entry whose file is to be made at place: the same folder and name, asked for on
    // the same condition.
    bool isFor(const Place& place) const {
        return body && body->place().key() == place.key() && body->place().name() == place.name() &&
               body->place().ifChanged() == place.ifChanged();
    }
    // Its request is cancelled as the window narrows, or its body dropped to make room: the
    // turn asks for the file anew.
    void narrowOut() {
        narrowedOut = true;
        cancel.request_stop();
    }

    std::unique_ptr<IncomingBody> body; // none once dropped to make room
    std::stop_source cancel;
    QCoro::Task<HttpResult> answer;
    bool arrived = false;
    bool narrowedOut = false;
};

struct FetchAhead::Ahead {
    ListEntry entry;
    std::unique_ptr<EarlyBody> early;
};

FetchAhead::FetchAhead(FileList& list, const QuorUrls& urls, HttpClient& client,
                       DestinationFolders& folders, bool multiplexed, LookUp lookUp,
                       std::stop_token stop)
    : list_(list), urls_(urls), client_(client), folders_(folders), window_(multiplexed),
      lookUp_(std::move(lookUp)), stop_(std::move(stop)) {}

FetchAhead::~FetchAhead() {
    cancel();
}

bool FetchAhead::next(ListEntry& entry) {
    turnBody_.reset();
    if (read_.empty()) { // the entry is read into the turn in hand: nothing is made anew
        do {
            if (!list_.next(entry))
                return false;
        } while (entry.isEmpty());
        return true;
    }
    entry = std::move(read_.front().entry);
    turnBody_ = std::move(read_.front().early);
    read_.pop_front();
    early_ -= turnBody_ ? 1 : 0;
    return true;
}

void FetchAhead::fill() {
    while (!cancelled_ && 1 + early_ < window_.width() && readOne()) {
    }
}

// Reads one more entry ahead and asks for its file when it is missing; false when no more may
// be read now.
bool FetchAhead::readOne() {
    if (blocked_ || read_.size() >= static_cast<std::size_t>(kReadAhead))
        return false;
    Ahead ahead;
    do {
        if (!list_.next(ahead.entry)) {
            blocked_ = true;
            return false;
        }
    } while (ahead.entry.isEmpty());
    DestinationFolders::LookUp found = lookUp_(ahead.entry.text);
    if (found.found == DestinationFolders::Found::Refused)
        blocked_ = true; // the run fails there: nothing past it is asked for
    const auto askedFor = [&found](const Ahead& earlier) {
        return earlier.early && earlier.early->isFor(found.place);
    };
    if (found.fetches() && std::none_of(read_.begin(), read_.end(), askedFor)) {
        ahead.early = std::make_unique<EarlyBody>(folders_, std::move(found.place));
        ahead.early->body->makeFile();
        ++inFlight_;
        ++early_;
        ahead.early->answer = fetch(*ahead.early, urls_.file(ahead.entry.bytes));
    }
    read_.push_back(std::move(ahead));
    return true;
}

QCoro::Task<HttpResult> FetchAhead::fetch(EarlyBody& early, QUrl url) {
    HttpResult answer = co_await client_.fetchInto(std::move(url), early.body->sink(),
                                                   Delivery::Ahead, early.cancel.get_token());
    early.arrived = true;
    --inFlight_;
    if (early.body && early.body->diskFull())
        roomMade_ = makeRoom(); // told to the entry in hand's own full disk, if it meets one
    weigh(answer);
    co_return answer;
}

QCoro::Task<FetchAhead::Answer> FetchAhead::answerAtTurn(QUrl url, Place place,
                                                         std::function<void()> shown) {
    std::unique_ptr<EarlyBody> early = std::move(turnBody_);
    if (early && !early->isFor(place))
        early.reset(); // asked for in another folder: it goes
    Answer answer;
    std::optional<QCoro::Task<HttpResult>> own;
    if (!early) {
        answer.body = std::make_unique<IncomingBody>(folders_, std::move(place));
        own.emplace(client_.fetchInto(url, answer.body->sink()));
        answer.body->makeFile(); // while the server answers, not before the request
    }
    fill();
    shown();
    if (early) {
        answer = co_await fromEarly(std::move(early), url, std::move(place));
    } else {
        answer.result = co_await *own;
        answer.waited = true;
        weigh(answer.result);
    }
    co_return co_await withRoom(std::move(answer), std::move(url));
}

// The body that came ahead of its turn: the entry's own, or the request goes on from it.
QCoro::Task<FetchAhead::Answer> FetchAhead::fromEarly(std::unique_ptr<EarlyBody> early, QUrl url,
                                                      Place place) {
    Answer answer;
    answer.waited = !early->arrived;
    answer.result = co_await early->answer;
    const HttpResult& first = answer.result;
    const bool whole = first.succeeded() && !MayPass(first.status);
    if (!stop_.stop_requested() && !early->narrowedOut && (whole || early->body->writeFailure())) {
        answer.body = std::move(early->body);
        if (place.taken()) // a file took its name since it was asked for: it is compared
            answer.body->nameTaken(std::move(place));
        co_return answer;
    }
    const bool anew = early->narrowedOut;
    early.reset();
    if (stop_.stop_requested() || (first.abandoned() && !anew)) { // the run's end, or the client's
        answer.result.outcome = HttpResult::Outcome::Abandoned;
        co_return answer;
    }
    answer.body = std::make_unique<IncomingBody>(folders_, std::move(place));
    BodyFile& sink = answer.body->sink();
    // Not one co_await of a conditional expression: GCC 12 destroys its task twice.
    if (anew)
        answer.result = co_await client_.fetchInto(std::move(url), sink);
    else
        answer.result = co_await client_.fetchInto(std::move(url), sink, answer.result);
    answer.waited = true;
    weigh(answer.result);
    co_return answer;
}

// The body met a full disk. When bodies held ahead took the room, it is theirs, not the
// entry's: they go, and the entry's body comes again from its start. Only a full disk met with
// nothing held ahead stays.
QCoro::Task<FetchAhead::Answer> FetchAhead::withRoom(Answer answer, QUrl url) {
    const auto ended = [&] {
        return stop_.stop_requested() || answer.result.abandoned() ||
               answer.result.outcome == HttpResult::Outcome::Stopped;
    };
    while (!ended() && answer.body->diskFull() && makeRoom() &&
           answer.body->sink().startAgainWithRoom()) {
        answer.result = co_await client_.fetchInto(url, answer.body->sink());
        answer.waited = true;
        weigh(answer.result);
    }
    co_return answer;
}

// The disk is full: every body held ahead goes, so that the entry in hand has the room, and no
// request is made ahead any more in this run. Whether room was made for the entry in hand:
// bodies went now, or went since the last call, when a body ahead met the full disk first.
bool FetchAhead::makeRoom() {
    window_.narrowToOne();
    bool held = std::exchange(roomMade_, false);
    for (Ahead& ahead : read_) {
        if (!ahead.early || !ahead.early->body)
            continue;
        held = true;
        ahead.early->narrowOut(); // a request in flight ends on the spot; its turn asks anew
        ahead.early->body.reset();
    }
    return held;
}

void FetchAhead::cancel() {
    cancelled_ = true;
    turnBody_.reset();
    for (Ahead& ahead : read_)
        ahead.early.reset();
    early_ = 0;
}

void FetchAhead::weigh(const HttpResult& answer) {
    window_.answered(answer);
    trim();
}

void FetchAhead::waits(const shared::RequestFailure& failure) {
    window_.waits(failure);
    trim();
}

// One request is the entry in hand's: those made furthest ahead go first.
void FetchAhead::trim() {
    for (auto ahead = read_.rbegin(); ahead != read_.rend() && inFlight_ > window_.width() - 1;
         ++ahead)
        if (ahead->early && !ahead->early->arrived)
            ahead->early->narrowOut();
}

} // namespace ombrix
