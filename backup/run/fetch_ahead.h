// The requests for the entries after the one in hand, made while it is handled.
//
// While the run handles an entry whose file it fetches, the list is read on ahead of it and
// the next entries whose files are missing are asked for at once, as many as the window allows
// (fetch_window.h): each body held counts, arrived or not, the entry in hand's included. Each
// body is written as it arrives into a file without a name in the folder its entry leads to
// (saved_files.h), and waits there: nothing of it is shown, named or told before its entry's
// turn. The run takes the entries from here in the list's order, each with its early body, if
// any, and decides at its turn, from a fresh look-up, what becomes of it.
//
// A request made ahead is tried once (Delivery::Ahead): whatever would make it wait is left to
// the entry's turn, which asks again as the run always asks. A body ahead that meets a full
// disk is no entry's failure: every body held ahead goes (makeRoom()), the window narrows to
// one, and each entry is asked for again at its turn. The list is read ahead no further
// than kReadAhead entries, and not past an entry that cannot be saved. When the window narrows,
// the requests made furthest ahead are cancelled. cancel() ends every request made ahead at once
// and drops every early body; so does the destructor.
#pragma once

#include "backup/core/file_list.h"
#include "backup/core/http_client.h"
#include "backup/run/fetch_window.h"
#include "backup/run/saved_files.h"

#include <QCoroTask>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <stop_token>

namespace ombrix {

class DestinationFolders;
class QuorUrls;

// A body asked for ahead of its entry's turn.
class EarlyBody {
  public:
    EarlyBody() = default;
    // Its request, if still in flight, ends now.
    ~EarlyBody() { cancel_.request_stop(); }
    EarlyBody(const EarlyBody&) = delete;
    EarlyBody& operator=(const EarlyBody&) = delete;

    // Whether it is for an entry whose file is to be made at place: the same folder and name.
    bool isFor(const Place& place) const;
    // Its answer, awaited at the entry's turn; ready at once when it has arrived.
    QCoro::Task<HttpResult>& answer() { return answer_; }
    bool arrived() const { return arrived_; }
    // Its request was cancelled as the window narrowed, or its body dropped to make room: the
    // turn asks for the file anew.
    bool narrowedOut() const { return narrowedOut_; }
    // Its file could not be made, or refused a write.
    bool writeFailed() const { return body_ && body_->writeError(); }

  private:
    friend class FetchAhead;
    std::unique_ptr<Incoming> body_;
    std::stop_source cancel_;
    QCoro::Task<HttpResult> answer_;
    bool arrived_ = false;
    bool narrowedOut_ = false;
};

class FetchAhead {
  public:
    static constexpr int kReadAhead = 1024;

    // Where the entries are missing, as the run looks them up now.
    using LookUp = std::function<DestinationFolders::LookUp(const QString& entry)>;

    // multiplexed: the list came as a stream of a shared connection (HTTP/2).
    FetchAhead(FileList& list, const QuorUrls& urls, HttpClient& client, SavedFiles& saved,
               bool multiplexed, LookUp lookUp);
    ~FetchAhead();
    FetchAhead(const FetchAhead&) = delete;
    FetchAhead& operator=(const FetchAhead&) = delete;

    // An entry at its turn, and its early body, if any.
    struct Turn {
        ListEntry entry;
        std::unique_ptr<EarlyBody> early;
    };
    // The next entry that is not empty, in the list's order; false after the last.
    bool next(Turn& turn);
    // The entry in hand is fetched: the next missing entries are asked for, up to the window.
    void fill();
    // The body of the entry in hand if it is for place (the same folder and name); otherwise
    // it is dropped, and nothing.
    std::unique_ptr<EarlyBody> matching(std::unique_ptr<EarlyBody> early, const Place& place);
    // The early body goes: its request ends, its file is dropped.
    void drop(std::unique_ptr<EarlyBody> early);
    // Hands the early body's file to the saved files, as the body in hand.
    void hand(std::unique_ptr<EarlyBody> early);
    // Every request made ahead ends at once, every early body is dropped, and the list is read
    // on without look-ups or requests.
    void cancel();

    // The disk is full: every body held ahead goes, so that the entry in hand has the room, and
    // no request is made ahead any more in this run; each entry whose body went is asked for
    // anew at its turn. Whether room was made for the entry in hand: bodies went now, or went
    // since the last call, when a body ahead met the full disk first.
    bool makeRoom();

    // The run's own request: its answer, and its waits to go again, weigh on the window.
    void answered(const HttpResult& answer);
    void waits(const shared::RequestFailure& failure);

  private:
    QCoro::Task<HttpResult> fetch(EarlyBody& early, QUrl url);
    bool readOne();
    void arrived(const HttpResult& answer);
    void trim();

    FileList& list_;
    const QuorUrls& urls_;
    HttpClient& client_;
    SavedFiles& saved_;
    FetchWindow window_;
    LookUp lookUp_;
    std::deque<Turn> read_;  // entries read ahead of the turn, in order
    int early_ = 0;          // early bodies read ahead, arrived or not
    int inFlight_ = 0;       // requests made ahead that have not arrived
    bool blocked_ = false;   // an entry read ahead cannot be saved: no look-up past it
    bool cancelled_ = false; // no request made ahead any more
    bool roomMade_ = false;  // bodies went when one ahead met the full disk, not yet told
};

} // namespace ombrix
