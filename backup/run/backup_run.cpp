#include "backup/run/backup_run.h"

#include "backup/core/file_list.h"
#include "backup/core/frame.h"
#include "backup/core/http_client.h"
#include "backup/core/list_comparison.h"
#include "backup/core/quor_urls.h"
#include "backup/core/server_config.h"
#include "backup/core/wake_up.h"
#include "backup/run/clearing_register.h"
#include "backup/run/destination_folders.h"
#include "backup/run/disk.h"
#include "backup/run/entry_file.h"
#include "backup/run/entry_look_up.h"
#include "backup/run/fetch_ahead.h"
#include "backup/run/run_window.h"
#include "backup/run/saved_files.h"
#include "backup/run/saved_records.h"
#include "backup/run/saving_failures.h"

#include <QScopeGuard>

#include <cmath>
#include <filesystem>

namespace ombrix {

using namespace shared;

namespace {

// Marks the run active for as long as its coroutine is in hand, whichever way it leaves.
struct ActiveWhileInHand {
    bool& active;
    explicit ActiveWhileInHand(bool& a) : active(a) { active = true; }
    ~ActiveWhileInHand() { active = false; }
};

// Points a member at a local of the run's for as long as the local lives.
template <typename T> struct Pointing {
    T*& pointer;
    Pointing(T*& p, T& to) : pointer(p) { pointer = &to; }
    ~Pointing() { pointer = nullptr; }
};

// Why an answer is not the entry's file, or nothing when it is: a whole body with status 200.
SavingFailure AnswerFailure(const HttpResult& answer, const QString& entry, const QUrl& url) {
    if (!answer.succeeded()) {
        shared::EntryFailure failure(shared::EntryFailureCause::Request, entry);
        failure.request = answer.failure;
        return failure;
    }
    if (answer.status != 200) {
        shared::EntryFailure failure(shared::EntryFailureCause::Status, entry);
        failure.status = answer.status;
        failure.url = url;
        failure.tries = answer.failure.tries;
        return failure;
    }
    return std::nullopt;
}

} // namespace

BackupRun::BackupRun(std::filesystem::path programFolder, std::function<QString()> destination,
                     RunWindow& window, HttpClient& client, std::stop_token programEnd, Disk* disk,
                     PaceClock clock)
    : programFolder_(std::move(programFolder)), destination_(std::move(destination)),
      window_(window), client_(client), disk_(disk ? *disk : SystemDisk()), programEnd_(programEnd),
      clock_(std::move(clock)), onProgramEnd_(std::move(programEnd), [this] { stopNow(); }) {}

BackupRun::~BackupRun() {
    stopNow();
}

// Every wait of the run is ended on the spot, so the run goes on, and to its end, before
// this returns: the stop first, so that no wait it meets afterwards suspends it again (the
// saved files' waits hold its token).
void BackupRun::stopNow() {
    stop_.request_stop();
    client_.abandon(); // the request in hand, or its wait to go out again
    if (loopTurn_)
        loopTurn_->ringNow();
}

void BackupRun::click() {
    // The configuration is read on every click, the stop click included.
    const auto address = ReadServerAddress(programFolder_);
    if (const auto* failure = std::get_if<FileFailure>(&address)) {
        window_.failWith(*failure);
        return;
    }
    if (window_.runState() == RunState::Idle) {
        if (!active_ && !stopping())
            running_ = run(std::get<QString>(address));
    } else {
        window_.showStopAsked();
        // A wait to try the entry in hand again ends now: the entry is left for the next run.
        client_.stopWaiting();
    }
}

QCoro::Task<> BackupRun::run(QString serverAddress) {
    ActiveWhileInHand guard(active_);
    const std::unique_ptr<RunHold> awake = window_.keepAwake();
    saving_.clear();
    client_.setWaitObserver([this](const auto& wait) { showWait(wait); });
    const auto began = Now(clock_);
    const auto forget = qScopeGuard([this, began] {
        client_.setWaitObserver({});
        if (stopping())
            return;
        window_.showHeldBack(); // the run's last word is on show when it ends
        window_.showRunEnded(Now(clock_) - began);
    });
    window_.showRunning();
    std::optional<Progress> progress;

    const QuorUrls urls(serverAddress);
    // Read before the list is asked for: a clearing request sent by another run after that
    // makes this run's rows ones to ask about.
    ClearingRegister clearings(programFolder_, urls.fileList().toString());
    const std::int64_t mark = clearings.mark();
    std::optional<Listed> listed = co_await fetchList(urls.fileList());
    if (!listed)
        co_return;
    DestinationFolders folders(disk_);
    SavedRecords records(urls.fileList().toString(), mark);
    SavedFiles saved(disk_, folders, records, stop_.get_token());
    Pointing<SavedFiles> reachable(saved_, saved);
    // Whatever the run did beside the list's files is told as it ends, however it ends.
    const auto tell = qScopeGuard([&] {
        if (stopping())
            return;
        for (const std::vector<RunNote>& notes : {records.takeNotes(), saved.takeNotes()})
            for (const RunNote& note : notes)
                window_.note(note);
    });
    if (!listed->list.usable())
        window_.showUnusableList();
    else if (!co_await saveEntries(*listed, urls, progress, folders, saved))
        co_return;
    co_await endOfRun(urls, listed->list, progress, saved, clearings);
}

// The list's entries, one turn each, in order; false when the run has left before its end
// (a failure, the program's end, a stop during a wait to try again).
QCoro::Task<bool> BackupRun::saveEntries(Listed& listed, const QuorUrls& urls,
                                         std::optional<Progress>& progress,
                                         DestinationFolders& folders, SavedFiles& saved) {
    Progress counted{.handled = 0, .size = listed.list.highestIndex()};
    FetchAhead ahead(
        listed.list, urls, client_, folders, listed.multiplexed,
        [&](const QString& entry) { return LookUpEntry(entry, destination_(), folders, saved); },
        stop_.get_token());
    Pointing<FetchAhead> asking(ahead_, ahead);
    for (ListEntry entry; ahead.next(entry);) {
        counted.handled += 1;
        progress = counted; // none until an entry is handled
        // Only an entry whose file is fetched, and a due turn, suspend the run: entries
        // saved already cost no coroutine of their own.
        Step step = Step::Go;
        if (std::optional<Place> place = lookUp(entry.text, *progress, folders, saved, step))
            step = co_await saveEntry(urls.file(entry.bytes), entry.text, *progress,
                                      std::move(*place), saved, ahead);
        if (step == Step::Go && !stopping() && Now(clock_) - lastLoopTurn_ >= kFrame)
            co_await serveWindow();
        if (step == Step::Go && stopping())
            step = Step::Abandoned;
        const bool stopAsked = window_.runState() == RunState::Idle;
        if (step != Step::Go || stopAsked)
            ahead.cancel(); // the entries after this one are not saved in this run
        if (step != Step::Go) {
            co_await leave(step, saved);
            co_return false;
        }
        if (stopAsked)
            break;
    }
    co_return true;
}

// While a request waits to go out again, Attuale says why and when; then it is as it was.
void BackupRun::showWait(const std::optional<HttpClient::RetryWait>& wait) {
    if (stopping())
        return;
    // A stop asked while the request was on its way is honoured now, not after the wait.
    if (wait && window_.runState() == RunState::Idle)
        return client_.stopWaiting();
    // No whole body waits unnamed behind the entry that waits to be tried again. The list
    // asked for again waits while the names are made durable: nothing is named beside that.
    if (wait && saved_ && !saving_.isEmpty())
        saved_->nameWholeMeanwhile();
    if (wait && ahead_)
        ahead_->waits(wait->failure);
    if (wait)
        window_.noteRetry(saving_, wait->failure, wait->wait);
    else if (saving_.isEmpty())
        window_.clearCurrentEntry();
    else
        window_.showSavingEntry(saving_);
}

// Entries saved already wait on nothing: the event loop is given a turn once a frame has
// passed since it last turned, so that a stop click, "Cambia Directory" or a close is handled
// within a frame.
QCoro::Task<> BackupRun::serveWindow() {
    window_.showHeldBack();
    WakeUp loopTurn;
    Pointing<WakeUp> reachable(loopTurn_, loopTurn);
    loopTurn.ring();
    co_await loopTurn;
    lastLoopTurn_ = Now(clock_);
}

QCoro::Task<std::optional<BackupRun::Listed>> BackupRun::fetchList(const QUrl& url) {
    // As bytes: each entry is requested with the bytes the list gave it.
    HttpBytesResult list =
        co_await client_.fetchBytes(url, kFileListLimit, HttpClient::Delivery::FirstOfRun);
    lastLoopTurn_ = Now(clock_);
    if (list.abandoned())
        co_return std::nullopt;
    if (list.outcome == HttpResult::Outcome::Stopped) {
        window_.showResumable();
        co_return std::nullopt;
    }
    if (!list.succeeded()) {
        window_.failWith(list.failure);
        co_return std::nullopt;
    }
    // Only a whole 200 answer is the list: an error page, a part of it (206) or any other
    // answer counts as the unusable list it stands for, and so never leads to clearing.
    if (list.status != 200)
        co_return Listed{FileList(QByteArray()), list.multiplexed};
    co_return Listed{FileList(std::move(list.bytes)), list.multiplexed};
}

// The entry's display, in the order of its steps: Attuale, Elencofile, perc, barra, colour.
void BackupRun::showEntry(const QString& entry, const Progress& progress) {
    saving_ = ShownText(entry); // an absurd name is never laid out whole
    window_.showSavingEntry(saving_);
    window_.prependEntry(saving_);
    window_.showProgress(progress);
}

// Where the entry's file is to be made, when it must be fetched; otherwise the entry is shown
// and step says what follows (Go: saved already; Failed: refused).
std::optional<Place> BackupRun::lookUp(const QString& entry, const Progress& progress,
                                       DestinationFolders& folders, SavedFiles& saved, Step& step) {
    // The destination is read afresh for every entry (the operator may change it), and the
    // folder found for the look-up is the one written into.
    DestinationFolders::LookUp found = LookUpEntry(entry, destination_(), folders, saved);
    if (found.fetches())
        return std::move(found.place);
    showEntry(entry, progress);
    step = found.failure ? fail(*found.failure) : Step::Go;
    return std::nullopt;
}

// The display is changed, the body's file made and the next entries asked for while the server
// answers (fetch_ahead.h), and the run suspends only once all that is done: for small files each
// costs about as much as the server's answer. A file that cannot be made refuses the body's
// first bytes, and the run fails with the reason, as for a full disk.
QCoro::Task<BackupRun::Step> BackupRun::saveEntry(QUrl url, const QString& entry, Progress progress,
                                                  Place place, SavedFiles& saved,
                                                  FetchAhead& ahead) {
    FetchAhead::Answer answer =
        co_await ahead.answerAtTurn(url, std::move(place), [&] { showEntry(entry, progress); });
    if (answer.waited)
        lastLoopTurn_ = Now(clock_);
    if (answer.result.abandoned())
        co_return Step::Abandoned;
    if (answer.result.outcome == HttpResult::Outcome::Stopped)
        co_return Step::Stopped;
    // The file in the folder is the version the server sent before: nothing is saved again.
    if (answer.result.succeeded() && answer.result.status == 304 &&
        answer.body->place().ifChanged().any()) {
        saved.records().unchanged(answer.body->place().destination(), entry);
        co_return Step::Go;
    }
    // A local failure stops the transfer too: it is the one to tell.
    SavingFailure refusal = answer.body->writeFailure();
    if (!refusal)
        refusal = AnswerFailure(answer.result, entry, url);
    if (refusal)
        co_return fail(*refusal);
    answer.body->servedBy(std::move(url), std::move(answer.result.validators));
    if (const SavingFailure late = co_await saved.complete(std::move(answer.body)))
        co_return fail(*late);
    co_return Step::Go;
}

BackupRun::Step BackupRun::fail(shared::Failure failure) {
    failure_ = std::move(failure);
    return Step::Failed;
}

// Whatever was whole before a failure or the program's end is saved first.
QCoro::Task<> BackupRun::leave(Step step, SavedFiles& saved) {
    const SavingFailure late = co_await saved.finish();
    if (stopping())
        co_return;
    if (step == Step::Stopped)
        window_.showResumable();
    if (step == Step::Failed)
        window_.failWith(failure_);
    else if (late && step != Step::Abandoned)
        window_.failWith(*late);
}

// The list asked for again just before the clearing request, with nothing else on the wire
// (while the names are made durable; drop ends it at once):
// a file added to it during the run would be deleted unsaved. Only a whole 200 answer that
// names no entry the first list did not is the same list; anything else counts as changed.
// It is compared as it arrives, never held beside the first (list_comparison.h).
QCoro::Task<BackupRun::Relisted> BackupRun::relist(const QUrl& url, const FileList& handled,
                                                   std::stop_token drop) {
    ListComparison again(handled, kFileListLimit);
    const HttpResult answer =
        co_await client_.fetchInto(url, again, HttpClient::Delivery::MayRepeat, drop);
    if (answer.abandoned()) // dropped by a stop after the last turn, unless the run is ending
        co_return stopping() ? Relisted::Abandoned : Relisted::Stopped;
    if (answer.outcome == HttpResult::Outcome::Stopped)
        co_return Relisted::Stopped;
    unreadable_ = answer.failure;
    unreadable_.url = url;
    if (again.pastLimit()) { // as a text answer past its bound is told
        unreadable_.outcome = TransferOutcome::TooLarge;
        unreadable_.amount = static_cast<std::int64_t>(kFileListLimit);
    }
    if (answer.succeeded() && answer.status != 200) {
        unreadable_.outcome = TransferOutcome::Status;
        unreadable_.amount = answer.status;
    }
    if (!answer.succeeded() || answer.status != 200)
        co_return Relisted::Unreadable;
    const ListComparison::Verdict said = again.verdict();
    if (!said.usable) {
        unreadable_.outcome = TransferOutcome::BadReply;
        co_return Relisted::Unreadable;
    }
    co_return said.within ? Relisted::Same : Relisted::Changed;
}

QCoro::Task<> BackupRun::endOfRun(const QuorUrls& urls, const FileList& list,
                                  std::optional<Progress> progress, SavedFiles& saved,
                                  ClearingRegister& clearings) {
    const std::optional<double> p = progress ? std::optional(progress->percent()) : std::nullopt;
    const bool complete = p && *p == 100;
    // A stop asked while the last entry was in hand lets the design's clearing go out; one asked
    // after its turn, while the names are synced or the list is asked for again, does not.
    const bool stopInTurn = window_.runState() == RunState::Idle;
    const auto stopAfterTurn = [&] { return !stopInTurn && window_.runState() == RunState::Idle; };
    // The server deletes its copies only once every name is on stable storage. The list is
    // asked for again meanwhile: the disk and the server each take their time, neither waits.
    std::stop_source dropRelist;
    std::optional<QCoro::Task<Relisted>> relisting;
    if (complete && !stopAfterTurn()) {
        saving_.clear(); // a wait to send it again is told alone: no entry is being saved
        relisting.emplace(relist(urls.fileList(), list, dropRelist.get_token()));
    }
    SavingFailure failure;
    if (complete)
        failure = co_await saved.makeDurable();
    else
        failure = co_await saved.finish();
    if (failure || stopping() || stopAfterTurn())
        dropRelist.request_stop(); // it returns at once
    Relisted relisted = Relisted::Stopped;
    if (relisting)
        relisted = co_await *relisting;
    if (failure) {
        if (!stopping())
            window_.failWith(*failure);
        co_return;
    }
    if (stopping())
        co_return;
    if (!complete) {
        if (!p || *p < 100)
            window_.showResumable();
        co_return;
    }
    if (relisted == Relisted::Abandoned || stopping())
        co_return;
    if (relisted == Relisted::Changed || relisted == Relisted::Unreadable) {
        window_.showStoppedShort();
        if (relisted == Relisted::Changed)
            window_.noteListChanged();
        else
            window_.noteListUnreadable(unreadable_);
        co_return;
    }
    // Every entry is saved: as after a stop while the last one was in hand, but nothing is
    // sent when the stop came after its turn.
    window_.showFinished();
    if (relisted != Relisted::Same || stopAfterTurn())
        co_return;
    // No later run may trust a file that the server is about to forget.
    if (const SavingFailure unmarked = clearings.markClearing()) {
        window_.failWith(*unmarked);
        co_return;
    }
    co_await clear(urls.clearing(), clearings);
}

// The clearing request deletes: it goes out at most once, never on a kept connection. Its
// answer is shown whatever it is; one that is not 2xx is told, as the server may keep its copies.
QCoro::Task<> BackupRun::clear(const QUrl& clearing, ClearingRegister& clearings) {
    const HttpTextResult answer = co_await client_.fetchText(clearing, kClearingAnswerLimit,
                                                             HttpClient::Delivery::AtMostOnce);
    if (answer.abandoned())
        co_return;
    if (answer.outcome == HttpResult::Outcome::Stopped) {
        window_.showResumable();
        co_return;
    }
    if (!answer.succeeded()) {
        window_.failWith(answer.failure);
        co_return;
    }
    window_.appendLine(answer.text);
    if (answer.status >= 200 && answer.status <= 299)
        co_return;
    clearings.clearingRefused();
    window_.noteClearingRefused(clearing, answer.status);
}

} // namespace ombrix
