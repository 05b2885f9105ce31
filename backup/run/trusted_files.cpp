#include "backup/run/trusted_files.h"

#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <sqlite3.h>

namespace ombrix {

namespace {

// A record of more rows is asked row by row: the files in memory take up to 32 bytes a row.
constexpr std::size_t kMostInMemory = std::size_t(1) << 21;

// Equal places stand for equal entries, and equal fingerprints for equal pairs of entry and
// identity, but for a chance of one in 2^64.
std::uint64_t PlaceOf(QByteArrayView entry) {
    return qHash(entry, 0);
}

std::uint64_t Fingerprint(std::uint64_t place, const FileIdentity& file) {
    return qHashMulti(place, file.device, file.inode, file.size, file.modifiedNs);
}

} // namespace

TrustedFiles::TrustedFiles(const QByteArray& path, const QString& server, std::int64_t mark) {
    if (db_.open(path, false, server, mark) == SQLITE_OK)
        reading_ = QtConcurrent::run([this] { read(); });
}

// A reading not begun yet may be begun by the wait itself, on this thread: it then returns at
// once.
TrustedFiles::~TrustedFiles() {
    stopped_ = true;
    db_.interrupt();
    reading_.waitForFinished();
}

// On the helper thread. The files are made readable before they are read, so that the run asks
// each as soon as it is in; what a record that failed half-way gave is asked no more.
void TrustedFiles::read() {
    if (stopped_)
        return;
    const auto rows = [this](std::size_t count) {
        files_ = std::make_unique<FingerprintSet>(count);
        readable_.store(files_.get(), std::memory_order_release);
    };
    const auto each = [this](QByteArrayView entry, const FileIdentity& identity) {
        const std::uint64_t place = PlaceOf(entry);
        files_->add(place, Fingerprint(place, identity));
        return !stopped_.load(std::memory_order_relaxed);
    };
    if (db_.trusted(kMostInMemory, rows, each) != SQLITE_OK)
        readable_.store(nullptr, std::memory_order_relaxed);
}

bool TrustedFiles::complete() const {
    return reading_.isFinished() && readable_.load(std::memory_order_acquire);
}

std::uint64_t TrustedFiles::expect(QByteArrayView entry) const {
    const std::uint64_t place = PlaceOf(entry);
    if (const FingerprintSet* files = readable_.load(std::memory_order_acquire))
        files->expect(place);
    return place;
}

bool TrustedFiles::trusts(std::uint64_t place, const FileIdentity& file) const {
    const FingerprintSet* files = readable_.load(std::memory_order_acquire);
    return files && files->contains(place, Fingerprint(place, file));
}

} // namespace ombrix
