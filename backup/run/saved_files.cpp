#include "backup/run/saved_files.h"

#include "backup/run/disk.h"
#include "backup/run/saving_failures.h"
#include "shared/text_codec.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>

namespace ombrix {

namespace {

constexpr std::size_t kBatchFiles = 256;
constexpr qint64 kBatchBytes = qint64(16) << 20;
constexpr qint64 kBatchAgeMs = 500;
// A whole body waits unnamed this long at the most, whatever the entry in hand is doing: a
// program killed then loses no more than this of finished files.
constexpr std::chrono::milliseconds kNamedWithin{1'000};
// Rows written into the record in one transaction, at most: few transactions, each a sync on
// the window's thread; a program killed first leaves no more files than this to compare.
constexpr std::size_t kRowsTogether = 4'096;

// The name, in its folder's bytes, of the file a body is compared with; "" when none.
std::string ComparedName(const Place& place) {
    if (!place.taken())
        return {};
    if (place.comparedWith().isEmpty())
        return place.name();
    const QString& beside = place.comparedWith();
    return shared::NativeBytes(beside.sliced(beside.lastIndexOf(u'/') + 1)).toStdString();
}

} // namespace

SavedFiles::SavedFiles(Disk& disk, DestinationFolders& folders, SavedRecords& records,
                       std::stop_token stop)
    : disk_(disk), folders_(folders), records_(records), stop_(stop),
      onStop_(std::move(stop), [this] {
          if (WakeUp* wait = std::exchange(helperWait_, nullptr))
              wait->ringNow(); // its result() waits for the helper
      }) {
    namedWithin_.setSingleShot(true);
    QObject::connect(&namedWithin_, &QTimer::timeout, &namedWithin_, [this] {
        if (!stop_.stop_requested())
            nameWholeMeanwhile();
    });
}

// The run meets every naming it began (complete, finish, makeDurable) before this goes.
SavedFiles::~SavedFiles() {
    syncDone_.waitForFinished(); // the helper's descriptors are about to close
    for (Batch* batch : {&syncing_, &filling_})
        for (NewFile& body : batch->bodies)
            folders_.drop(body);
}

void SavedFiles::nameWholeMeanwhile() {
    if (!meanwhile_)
        meanwhile_.emplace(finish());
}

// Waits for the naming begun meanwhile, if any: one batch is in the helper's hands at a time.
QCoro::Task<SavingFailure> SavedFiles::caughtUp() {
    if (!meanwhile_)
        co_return std::nullopt;
    QCoro::Task<SavingFailure> begun = std::move(*meanwhile_);
    meanwhile_.reset();
    co_return co_await begun;
}

QCoro::Task<SavingFailure> SavedFiles::complete(std::unique_ptr<IncomingBody> body) {
    // Checked here first: a coroutine of its own for every body would cost on every entry.
    const SavingFailure earlier = meanwhile_ ? co_await caughtUp() : std::nullopt;
    body->makeFile(); // an empty body wrote nothing
    if (SavingFailure failure = body->writeFailure())
        co_return failure;
    const qint64 bytes = body->sink().written();
    if (filling_.bodies.empty()) {
        filling_.age.start();
        namedWithin_.start(kNamedWithin);
    }
    waiting_.insert(body->place().localPath());
    filling_.bodies.push_back(body->handOver());
    filling_.bytes += bytes;
    if (earlier)
        co_return earlier;
    if (!full())
        co_return std::nullopt;
    co_return co_await rotate();
}

bool SavedFiles::full() const {
    return filling_.bodies.size() >= kBatchFiles || filling_.bytes >= kBatchBytes ||
           filling_.age.elapsed() >= kBatchAgeMs;
}

// The batch being filled starts its sync; the one syncing before it is named first.
QCoro::Task<SavingFailure> SavedFiles::rotate() {
    SavingFailure failure = co_await nameSynced();
    if (failure || filling_.bodies.empty())
        co_return failure;
    SyncWork work; // a syncfs per file system, or an fsync per file where syncfs falls short
    std::set<unsigned long> devices;
    for (const NewFile& body : filling_.bodies) {
        work.readBack.push_back({body.file.get(), body.place.folder(), body.temporary,
                                 body.received, ComparedName(body.place)});
        if (body.place.kind().syncEachFile)
            work.files.push_back(body.file.get());
        else if (devices.insert(body.place.key().first).second)
            work.filesystems.push_back(body.file.get());
    }
    syncing_ = std::exchange(filling_, Batch{});
    syncDone_ = QtConcurrent::run([this, work] { return sync(work); });
    co_return std::nullopt;
}

SavedFiles::Synced SavedFiles::sync(const SyncWork& work) {
    for (int fd : work.filesystems)
        if (const std::error_code error = disk_.syncFilesystem(fd))
            return {error, std::nullopt, {}};
    for (int fd : work.files)
        if (const std::error_code error = disk_.syncFile(fd))
            return {error, std::nullopt, {}};
    // What the disk acknowledged is read back from it before any of it takes a name: the
    // medium is asked for every file of the batch at once, then each is read in turn.
    std::vector<TakenFile> taken;
    for (const ReadBackWork& body : work.readBack)
        taken.push_back(askTheMedium(body));
    Synced synced;
    for (std::size_t i = 0; i < work.readBack.size(); ++i) {
        if (const auto [error, same] = readBack(work.readBack[i]); error || !same)
            return {error, i, {}};
        synced.checked.push_back(compare(work.readBack[i], taken[i]));
    }
    return synced;
}

// The body's file, where it has no name (one under a temporary name is read on a descriptor
// of its own, which drops its pages), and the file that holds its name: synced first, as it
// stands for the server's file once the body is dropped. A file there that cannot be synced,
// or is no regular file of the body's size, counts as another: the body is kept beside it.
SavedFiles::TakenFile SavedFiles::askTheMedium(const ReadBackWork& body) {
    if (body.temporary.empty())
        AskTheMedium(body.file);
    if (body.taken.empty())
        return std::nullopt;
    struct stat mine {
    }, info{};
    const UniqueFd there(
        ::openat(body.folder, body.taken.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!there.valid() || ::fstat(there.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::fstat(body.file, &mine) != 0 || info.st_size != mine.st_size ||
        disk_.syncFile(there.get()))
        return std::nullopt;
    AskTheMedium(there.get());
    return IdentityOf(info);
}

// The body's file as it is now, and whether the file that holds its name has its bytes, read
// back from the disk: only the very file the medium was asked for counts.
SavedFiles::Checked SavedFiles::compare(const ReadBackWork& body, const TakenFile& taken) {
    Checked checked;
    struct stat info {};
    if (::fstat(body.file, &info) == 0)
        checked.identity = IdentityOf(info);
    if (!taken)
        return checked;
    const UniqueFd there(
        ::openat(body.folder, body.taken.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!there.valid() || ::fstat(there.get(), &info) != 0 || IdentityOf(info) != *taken)
        return checked;
    bool same = false;
    checked.same = !ReadBack(there.get(), body.received, same, true) && same;
    checked.taken = *taken;
    return checked;
}

std::pair<std::error_code, bool> SavedFiles::readBack(const ReadBackWork& body) {
    bool same = false;
    if (body.temporary.empty())
        return {ReadBack(body.file, body.received, same, true), same};
    const UniqueFd reader(
        ::openat(body.folder, body.temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!reader.valid())
        return {std::error_code(errno, std::generic_category()), false};
    const std::error_code error = ReadBack(reader.get(), body.received, same);
    return {error, same};
}

// Waits for the batch being synced, then gives its bodies their names.
QCoro::Task<SavingFailure> SavedFiles::nameSynced() {
    if (syncing_.bodies.empty())
        co_return std::nullopt;
    const Synced synced = co_await waitForHelper(syncDone_);
    syncDone_ = {};
    SavingFailure failure;
    if (synced.notKept)
        failure = NotKept(syncing_.bodies[*synced.notKept].place.localPath(), synced.error);
    else if (synced.error)
        failure = CannotMakeDurable(syncing_.bodies.front().place.localPath(), synced.error);
    for (std::size_t i = 0; i < syncing_.bodies.size(); ++i) {
        NewFile& body = syncing_.bodies[i];
        waiting_.erase(body.place.localPath());
        // After a failure the rest stay unnamed.
        if (!failure)
            failure = nameOne(body, synced.checked[i]);
        else
            folders_.drop(body);
    }
    if (unrecorded_.size() >= kRowsTogether)
        record();
    syncing_ = Batch{};
    co_return failure;
}

// The rows of the files named since the last time go into the record, one destination at a
// time: the operator may have changed it mid-run.
void SavedFiles::record() {
    const std::vector<SavedRow> rows = std::exchange(unrecorded_, {});
    for (auto from = rows.begin(); from != rows.end();) {
        const auto to = std::find_if(from, rows.end(), [&](const SavedRow& row) {
            return row.destination != from->destination;
        });
        records_.remember(from->destination, std::vector<SavedRow>(from, to));
        from = to;
    }
}

// The body takes its name, or the name beside the other file that holds it, or goes where that
// file has its bytes; its row joins those not yet recorded.
SavingFailure SavedFiles::nameOne(NewFile& body, const Checked& checked) {
    const Place& place = body.place;
    SavedRow row{.destination = place.destination(),
                 .entry = place.entry(),
                 .url = body.url.toString(),
                 .localName = place.entry(),
                 .identity = checked.identity,
                 .digest = body.received,
                 .validators = body.validators};
    SavingFailure failure;
    if (place.taken() && checked.same) {
        row.identity = checked.taken;
        if (!place.comparedWith().isEmpty())
            row.localName = place.comparedWith();
        folders_.drop(body);
    } else if (place.taken()) {
        QString given;
        const QString entry = place.entry();
        failure = folders_.nameBeside(body, given);
        if (!failure)
            notes_.push_back({shared::RunNoteKind::SavedBeside, entry, given, {}});
        row.localName = given;
    } else {
        failure = folders_.name(body);
    }
    if (!failure)
        unrecorded_.push_back(std::move(row));
    return failure;
}

// The helper's result; the window's event loop goes on meanwhile, unless the run is stopping.
template <typename T> QCoro::Task<T> SavedFiles::waitForHelper(QFuture<T> future) {
    if (!future.isFinished() && !stop_.stop_requested()) {
        WakeUp done;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &watcher,
                         [&done] { done.ring(); });
        watcher.setFuture(future);
        helperWait_ = &done;
        co_await done;
        helperWait_ = nullptr;
    }
    co_return future.result(); // waits here only once the run is stopping
}

void SavedFiles::drop(NewFile& body) {
    waiting_.erase(body.place.localPath());
    folders_.drop(body);
}

QCoro::Task<SavingFailure> SavedFiles::finish() {
    SavingFailure failure = co_await caughtUp();
    if (!failure)
        failure = co_await rotate();
    if (!failure)
        failure = co_await nameSynced();
    record(); // whatever was named, failure or not
    co_return failure;
}

QCoro::Task<SavingFailure> SavedFiles::makeDurable() {
    if (SavingFailure failure = co_await finish())
        co_return failure;
    co_return co_await waitForHelper(QtConcurrent::run([this] { return folders_.makeDurable(); }));
}

} // namespace ombrix
