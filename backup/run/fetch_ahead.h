// The requests for the entries after the one in hand, made while it is handled, and the one
// place that decides what becomes of a body at its entry's turn.
//
// While the run handles an entry whose file it fetches, the list is read on ahead of it and
// the next entries whose files are missing, or not known to be the server's, are asked for at
// once, as many as the window allows (fetch_window.h): each body held counts, arrived or not,
// the entry in hand's included. Each
// body is written as it arrives into its file without a name in the folder its entry leads to
// (incoming_body.h), and waits there: nothing of it is shown, named or told before its entry's
// turn. The run takes the entries from here in the list's order and, at the turn of one whose
// file it fetches, asks answerAtTurn() for its body: a fresh look-up has said where it goes.
//
// A request made ahead gets one try (Delivery::Ahead): whatever would make it wait is left to
// the entry's turn, which goes on from that try as the run always asks. A kept connection found
// closed is not a try: the client sends the request again at once on a new one, as it does for
// every request. A body ahead that meets a full disk is no entry's failure: every body held
// ahead goes (makeRoom()), the window narrows to one, and each entry is asked for again at its
// turn. The list is read ahead no further than kReadAhead entries, and not past an entry that
// cannot be saved. When the window narrows, the requests made furthest ahead are cancelled.
// cancel() ends every request made ahead at once and drops every early body; so does the
// destructor.
#pragma once

#include "backup/core/file_list.h"
#include "backup/core/http_client.h"
#include "backup/run/destination_folders.h"
#include "backup/run/fetch_window.h"
#include "backup/run/incoming_body.h"

#include <QCoroTask>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <stop_token>

namespace ombrix {

class QuorUrls;

class FetchAhead {
  public:
    // How far the list is read ahead of the turn, at most: far enough to find the window's next
    // entries to fetch past a long stretch of files saved already (a run resumed), near enough
    // that the entries held and looked up ahead stay few.
    static constexpr int kReadAhead = 1024;

    // What the entries need, as the run looks them up now.
    using LookUp = std::function<DestinationFolders::LookUp(const QString& entry)>;

    // folders: where the bodies' files are made. multiplexed: the list came as a stream of a
    // shared connection (HTTP/2). stop: the run's; once asked, no body goes on at its turn.
    FetchAhead(FileList& list, const QuorUrls& urls, HttpClient& client,
               DestinationFolders& folders, bool multiplexed, LookUp lookUp, std::stop_token stop);
    ~FetchAhead();
    FetchAhead(const FetchAhead&) = delete;
    FetchAhead& operator=(const FetchAhead&) = delete;

    // The next entry that is not empty, in the list's order; false after the last. The body
    // asked for ahead for the entry before it, if its turn did not take it, goes.
    bool next(ListEntry& entry);

    // What became of the body of the entry at its turn.
    struct Answer {
        HttpResult result;                  // Abandoned: the run is stopping, or the client's end
        std::unique_ptr<IncomingBody> body; // written as the answer came; none when abandoned
        bool waited = false;                // the window's event loop turned meanwhile
    };
    // The entry given by the last next(), whose file is to be made at place (Place::taken: to be
    // compared with the one that holds its name), fetched from url. Its own request goes out
    // first, unless one went out ahead for the same folder and name on the same condition; then
    // its file is made, the next entries to fetch are asked for, and shown() is called, before
    // anything of an answer is told. A body that came ahead for a name found taken since is
    // compared at its turn. The body that came ahead is the
    // entry's when it is whole, has a status that does not pass, or could not be written;
    // otherwise the request goes on as if its first try had just ended (told, waited for, tried
    // again), or is asked for anew when the window narrowed it out. A body that meets a full disk
    // while bodies are held ahead comes again from its start once they have gone. Each answer
    // at the turn weighs on the window once.
    QCoro::Task<Answer> answerAtTurn(QUrl url, Place place, std::function<void()> shown);

    // The turn's request waits to go out again: the window weighs it.
    void waits(const shared::RequestFailure& failure);
    // Every request made ahead ends at once, every early body is dropped, and the list is read
    // on without look-ups or requests.
    void cancel();

  private:
    class EarlyBody;
    struct Ahead; // an entry read ahead, and its early body if any

    QCoro::Task<HttpResult> fetch(EarlyBody& early, QUrl url);
    QCoro::Task<Answer> fromEarly(std::unique_ptr<EarlyBody> early, QUrl url, Place place);
    QCoro::Task<Answer> withRoom(Answer answer, QUrl url);
    void fill();
    bool readOne();
    bool makeRoom();
    void weigh(const HttpResult& answer);
    void trim();

    FileList& list_;
    const QuorUrls& urls_;
    HttpClient& client_;
    DestinationFolders& folders_;
    FetchWindow window_;
    LookUp lookUp_;
    std::stop_token stop_;
    std::deque<Ahead> read_;              // entries read ahead of the turn, in order
    std::unique_ptr<EarlyBody> turnBody_; // the early body of the entry at its turn
    int early_ = 0;                       // early bodies read ahead, arrived or not
    int inFlight_ = 0;                    // requests made ahead that have not arrived
    // An entry read ahead cannot be saved, or the list has ended: no look-up past it.
    bool blocked_ = false;
    bool cancelled_ = false; // no request made ahead any more
    bool roomMade_ = false;  // bodies went when one ahead met the full disk, not yet told
};

} // namespace ombrix
