// Asking for the rest of a body cut short, instead of the whole.
//
// A body cut short whose answer named its version (a strong ETag, or a Last-Modified at least
// a second older than the answer) and offered ranges of bytes is not asked for whole again:
// its rest is, with Range and If-Range. A 206 with exactly that rest of the same whole is
// appended, and the result's status is the whole's 200; a 200 is the whole again, written
// from its start once what was held is forgotten; any other answer is a failure that says the
// server did not resume it.
#pragma once

#include "backup/core/http_client.h"
#include "shared/failure.h"

#include <curl/curl.h>

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ombrix {

// The validators of the transfer's last answer that name its bytes: a strong ETag, and a
// Last-Modified at least a second older than the answer (a second change within that second
// would share it); each only when it can go back in a header line.
Validators VersionOf(CURL* easy);

// The body of one request, held across its tries; lives as long as its fetch.
class RangeResumption {
  public:
    // Forgets the body kept so far; false when it cannot.
    using Restart = std::function<bool()>;
    // ifChanged: the version the caller holds, if any: every try asks only if it changed.
    RangeResumption(const Restart& restart, Validators ifChanged)
        : restart_(restart), ifChanged_(std::move(ifChanged)) {}

    // A try begins on easy: it asks for the rest when part of a known whole is held, for the
    // whole otherwise; only if it changed from the version the caller holds, if any.
    void ask(CURL* easy);
    // The try's answer has status and a body to come: true when its bytes may be kept. When
    // they may not, failure may say why the tries end (another status is left to complete()).
    bool mayKeep(CURL* easy, int status, std::optional<shared::RequestFailure>& failure);
    // bytes of this try's body were kept.
    void kept(std::int64_t bytes) { consumed_ += bytes; }

    // A failure of this try, counted in the whole rather than in its rest.
    void countInWhole(shared::RequestFailure& failure) const;
    // A complete answer with status, not one that may pass: nothing when it is the whole or
    // completes it (status becomes the whole's 200), the failure otherwise.
    std::optional<shared::RequestFailure> complete(int& status) const;
    // The try is over: what is held now. A 200 body that broke (failed) gives its version and
    // its announced length for a next try.
    void tryOver(CURL* easy, int bodyStatus, bool failed, std::int64_t announced);

    // Body bytes held, of the whole.
    std::int64_t held() const { return held_.kept; }
    // The rest may be asked for: part of a known whole is held, and the server names it.
    bool possible() const {
        return !held_.validator.isEmpty() && held_.kept > 0 && held_.kept < held_.total;
    }
    // Nothing is held: the next try asks for the whole.
    void forget() { held_ = {}; }
    // Before another try: what is held stays when its rest may be asked for, and is forgotten
    // otherwise; false when it cannot be.
    bool readyForNextTry() {
        if (possible())
            return true;
        if (!restart_())
            return false;
        forget();
        return true;
    }

  private:
    struct Held {
        QByteArray validator;    // of the whole answer whose bytes are held; empty: none
        std::int64_t total = -1; // that answer's length, -1 when not announced
        std::int64_t kept = 0;   // bytes of it held
    };
    struct FreeList {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };
    // This try asks for the rest of asked_ (and not the whole), and no 200 replaced it.
    bool resuming() const { return asked_.kept > 0 && !restarted_; }

    const Restart& restart_;
    Validators ifChanged_;
    Held held_;
    Held asked_;                // what this try asks the rest of; kept 0: the whole
    bool restarted_ = false;    // the whole came again, and the held part was forgotten
    std::int64_t consumed_ = 0; // body bytes kept in this try
    std::unique_ptr<curl_slist, FreeList> headers_; // the request's own headers, while it runs
};

} // namespace ombrix
