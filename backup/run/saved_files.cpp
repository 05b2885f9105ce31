#include "backup/run/saved_files.h"

#include "backup/run/disk.h"
#include "backup/run/saving_failures.h"

#include <QFutureWatcher>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

namespace ombrix {

namespace {

constexpr std::size_t kBatchFiles = 256;
constexpr qint64 kBatchBytes = qint64(16) << 20;
constexpr qint64 kBatchAgeMs = 500;

// Temporary names hold the list's separator: no entry can ever be called so.
constexpr std::string_view kTemporaryPrefix = ".######";
// Fresh random names tried before a clash is taken for the folder's fault: eight clashes of
// 32-bit names in a row happen by chance about never.
constexpr int kTemporaryNameTries = 8;

bool IsTemporaryName(std::string_view name) {
    return name.size() == kTemporaryPrefix.size() + 8 && name.starts_with(kTemporaryPrefix);
}

std::string NewTemporaryName() {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", QRandomGenerator::global()->generate());
    return std::string(kTemporaryPrefix) + digits;
}

} // namespace

SavedFiles::SavedFiles(Disk& disk, DestinationFolders& folders) : disk_(disk), folders_(folders) {}

SavedFiles::~SavedFiles() {
    endNow();                    // a naming begun meanwhile ends before this object does
    syncDone_.waitForFinished(); // the helper's descriptors are about to close
    discard();
    for (Batch* batch : {&syncing_, &filling_})
        for (Body& body : batch->bodies)
            drop(body);
}

void SavedFiles::begin(Place place) {
    current_ = Body{};
    current_.place = std::move(place);
    sink_.expect([this] { makeFile(); });
}

void SavedFiles::makeFile() {
    if (current_.file >= 0 || sink_.writeError())
        return;
    if (const std::error_code error = openBody(current_))
        sink_.refuse(error);
    else
        sink_.setFile(current_.file);
}

std::error_code SavedFiles::openBody(Body& body) {
    const Place& place = body.place;
    std::error_code error;
    body.file = disk_.openUnnamed(place.folder(), error);
    if (error != std::errc::operation_not_supported)
        return error;
    sweep(place);
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        body.temporary = NewTemporaryName();
        body.file = disk_.openExclusive(place.folder(), body.temporary, error);
        if (error != std::errc::file_exists)
            break;
    }
    if (error)
        body.temporary.clear();
    return error;
}

// Temporary files left by a run that died here before go first: none can be an entry.
void SavedFiles::sweep(const Place& place) {
    if (!swept_.insert(place.key()).second)
        return;
    for (const std::string& name : NamesIn(place.folder()))
        if (IsTemporaryName(name))
            disk_.remove(place.folder(), name);
}

SavingFailure SavedFiles::writeFailure() const {
    const std::error_code error = sink_.writeError();
    return error ? SavingFailure(CannotWrite(current_.place.localPath(), error)) : std::nullopt;
}

void SavedFiles::discard() {
    sink_.detach();
    drop(current_);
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

QCoro::Task<SavingFailure> SavedFiles::complete() {
    // Checked here first: a coroutine of its own for every body would cost on every entry.
    const SavingFailure earlier = meanwhile_ ? co_await caughtUp() : std::nullopt;
    makeFile(); // an empty body wrote nothing
    if (SavingFailure failure = writeFailure()) {
        discard();
        co_return failure;
    }
    const qint64 bytes = sink_.written();
    sink_.detach();
    if (filling_.bodies.empty())
        filling_.age.start();
    waiting_.insert(current_.place.localPath());
    filling_.bodies.push_back(std::exchange(current_, Body{}));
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
    SavingFailure failure = co_await settle();
    if (failure || filling_.bodies.empty())
        co_return failure;
    SyncWork work; // a syncfs per file system, or an fsync per file where syncfs falls short
    std::set<unsigned long> devices;
    for (const Body& body : filling_.bodies) {
        if (body.place.kind().syncEachFile)
            work.files.push_back(body.file);
        else if (devices.insert(body.place.key().first).second)
            work.filesystems.push_back(body.file);
    }
    syncing_ = std::exchange(filling_, Batch{});
    syncDone_ = QtConcurrent::run([this, work] { return sync(work); });
    co_return std::nullopt;
}

std::error_code SavedFiles::sync(const SyncWork& work) {
    for (int fd : work.filesystems)
        if (const std::error_code error = disk_.syncFilesystem(fd))
            return error;
    for (int fd : work.files)
        if (const std::error_code error = disk_.syncFile(fd))
            return error;
    return {};
}

// Waits for the batch being synced, then gives its bodies their names.
QCoro::Task<SavingFailure> SavedFiles::settle() {
    if (syncing_.bodies.empty())
        co_return std::nullopt;
    const std::error_code error = co_await helper(syncDone_);
    syncDone_ = {};
    SavingFailure failure;
    if (error)
        failure = CannotMakeDurable(syncing_.bodies.front().place.localPath(), error);
    for (Body& body : syncing_.bodies) {
        if (!failure)
            failure = name(body); // after a failure the rest stay unnamed
        else
            drop(body);
    }
    syncing_ = Batch{};
    co_return failure;
}

// The helper's result; the window's event loop goes on meanwhile, unless the program is ending.
template <typename T> QCoro::Task<T> SavedFiles::helper(QFuture<T> future) {
    if (!future.isFinished() && !ending_) {
        WakeUp done;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &watcher,
                         [&done] { done.ring(); });
        watcher.setFuture(future);
        helperWait_ = &done;
        co_await done;
        helperWait_ = nullptr;
    }
    co_return future.result(); // waits here only once the program is ending
}

void SavedFiles::endNow() {
    ending_ = true;
    if (WakeUp* wait = std::exchange(helperWait_, nullptr)) {
        wait->ringNow(); // its result() waits for the helper
    }
}

SavingFailure SavedFiles::name(Body& body) {
    const Place& place = body.place;
    SavingFailure failure = folders_.stillThere(place);
    if (!failure) {
        const std::error_code error =
            body.temporary.empty()
                ? disk_.linkUnnamed(body.file, place.folder(), place.name())
                : disk_.renameNoReplace(place.folder(), body.temporary, place.name());
        if (!error) {
            body.temporary.clear();
            folders_.named(place);
        } else if (error == std::errc::file_exists) {
            failure = folders_.foldedOnto(place);
        }
        if (error && !failure)
            failure = CannotWrite(place.localPath(), error);
    }
    drop(body);
    return failure;
}

void SavedFiles::drop(Body& body) {
    waiting_.erase(body.place.localPath());
    // Closed before its name goes (Disk::remove).
    disk_.close(body.file);
    if (!body.temporary.empty())
        disk_.remove(body.place.folder(), body.temporary);
    body = Body{};
}

QCoro::Task<SavingFailure> SavedFiles::finish() {
    if (SavingFailure failure = co_await caughtUp())
        co_return failure;
    if (SavingFailure failure = co_await rotate())
        co_return failure;
    co_return co_await settle();
}

QCoro::Task<SavingFailure> SavedFiles::makeDurable() {
    if (SavingFailure failure = co_await finish())
        co_return failure;
    co_return co_await helper(QtConcurrent::run([this] { return folders_.makeDurable(); }));
}

} // namespace ombrix
