#include "backup/run/fetch_ahead.h"

#include "backup/core/quor_urls.h"
#include "backup/run/destination_folders.h"

#include <utility>

namespace ombrix {

bool EarlyBody::isFor(const Place& place) const {
    return body_ && body_->place().key() == place.key() && body_->place().name() == place.name();
}

FetchAhead::FetchAhead(FileList& list, const QuorUrls& urls, HttpClient& client, SavedFiles& saved,
                       bool multiplexed, LookUp lookUp)
    : list_(list), urls_(urls), client_(client), saved_(saved), window_(multiplexed),
      lookUp_(std::move(lookUp)) {}

FetchAhead::~FetchAhead() {
    cancel();
}

bool FetchAhead::next(Turn& turn) {
    drop(std::move(turn.early));
    if (read_.empty()) { // the entry is read into the turn in hand: nothing is made anew
        do {
            if (!list_.next(turn.entry))
                return false;
        } while (turn.entry.isEmpty());
        return true;
    }
    turn = std::move(read_.front());
    read_.pop_front();
    early_ -= turn.early ? 1 : 0;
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
    Turn turn;
    do {
        if (!list_.next(turn.entry)) {
            blocked_ = true;
            return false;
        }
    } while (turn.entry.isEmpty());
    DestinationFolders::LookUp found = lookUp_(turn.entry.text);
    if (found.found == DestinationFolders::Found::Refused)
        blocked_ = true; // the run fails there: nothing past it is asked for
    const auto askedFor = [&found](const Turn& earlier) {
        return earlier.early && earlier.early->isFor(found.place);
    };
    if (found.found == DestinationFolders::Found::Missing &&
        std::none_of(read_.begin(), read_.end(), askedFor)) {
        turn.early = std::make_unique<EarlyBody>();
        turn.early->body_ = saved_.expect(std::move(found.place));
        ++inFlight_;
        ++early_;
        turn.early->answer_ = fetch(*turn.early, urls_.file(turn.entry.bytes));
    }
    read_.push_back(std::move(turn));
    return true;
}

QCoro::Task<HttpResult> FetchAhead::fetch(EarlyBody& early, QUrl url) {
    HttpResult answer = co_await client_.fetchInto(std::move(url), early.body_->body(),
                                                   Delivery::Ahead, early.cancel_.get_token());
    early.arrived_ = true;
    --inFlight_;
    if (early.body_ && early.body_->diskFull())
        roomMade_ = makeRoom(); // told to the entry in hand's own full disk, if it meets one
    window_.answered(answer);
    trim();
    co_return answer;
}

bool FetchAhead::makeRoom() {
    window_.narrowToOne();
    bool held = std::exchange(roomMade_, false);
    for (Turn& turn : read_) {
        if (!turn.early || !turn.early->body_)
            continue;
        held = true;
        turn.early->narrowedOut_ = true;    // its turn asks anew
        turn.early->cancel_.request_stop(); // a request in flight ends on the spot
        saved_.drop(std::move(turn.early->body_));
    }
    return held;
}

std::unique_ptr<EarlyBody> FetchAhead::matching(std::unique_ptr<EarlyBody> early,
                                                const Place& place) {
    if (early && early->isFor(place))
        return early;
    drop(std::move(early));
    return nullptr;
}

// A request cancelled ends on the spot: its fetch has returned before request_stop() does.
void FetchAhead::drop(std::unique_ptr<EarlyBody> early) {
    if (!early)
        return;
    early->cancel_.request_stop();
    Q_ASSERT(early->answer_.isReady());
    if (early->body_)
        saved_.drop(std::move(early->body_));
}

void FetchAhead::hand(std::unique_ptr<EarlyBody> early) {
    saved_.take(std::move(early->body_));
}

void FetchAhead::cancel() {
    cancelled_ = true;
    for (Turn& turn : read_)
        drop(std::move(turn.early));
    early_ = 0;
}

void FetchAhead::answered(const HttpResult& answer) {
    window_.answered(answer);
    trim();
}

void FetchAhead::waits(const shared::RequestFailure& failure) {
    window_.waits(failure);
    trim();
}

// One request is the entry in hand's: those made furthest ahead go first.
void FetchAhead::trim() {
    for (auto turn = read_.rbegin(); turn != read_.rend() && inFlight_ > window_.width() - 1;
         ++turn)
        if (turn->early && !turn->early->arrived_) {
            turn->early->narrowedOut_ = true;
            turn->early->cancel_.request_stop();
        }
}

} // namespace ombrix
