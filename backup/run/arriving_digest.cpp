#include "backup/run/arriving_digest.h"

#include <semaphore>

namespace ombrix {

namespace {

constexpr qint64 kBlock = qint64(1) << 20;
// Blocks handed over before the window's thread waits: 4 MiB at most, and the block in hand.
constexpr std::size_t kMostHanded = 4;
// And of every body's together, so that many large bodies held at once stay within 16 MiB:
// a block waits for room whichever body's thread makes it.
std::counting_semaphore<> RoomInAll{16};

} // namespace

ArrivingDigest::~ArrivingDigest() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    if (!handed_.empty()) // never digested: their room goes back
        RoomInAll.release(static_cast<std::ptrdiff_t>(handed_.size()));
}

void ArrivingDigest::add(const char* data, qint64 size) {
    if (!thread_.joinable() && added_ + size <= kBlock)
        digest_.add(data, size); // no block handed over yet: digested on the spot
    else
        block_.append(data, size);
    added_ += size;
    if (block_.size() >= kBlock)
        handOver();
}

void ArrivingDigest::handOver() {
    if (!thread_.joinable())
        thread_ = std::jthread([this](std::stop_token stop) { digestHandedOver(stop); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return handed_.size() < kMostHanded; });
    lock.unlock();
    RoomInAll.acquire(); // another body's thread digests meanwhile, never this one's lock
    lock.lock();
    handed_.push_back(std::exchange(block_, {}));
    changed_.notify_all();
}

// On the digest's thread: each block in turn, until the thread is asked to stop.
void ArrivingDigest::digestHandedOver(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (changed_.wait(lock, stop, [this] { return !handed_.empty(); })) {
        const QByteArray block = std::move(handed_.front());
        handed_.pop_front();
        digesting_ = true;
        lock.unlock();
        digest_.add(block.constData(), block.size());
        RoomInAll.release();
        lock.lock();
        digesting_ = false;
        changed_.notify_all();
    }
}

void ArrivingDigest::catchUp() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return handed_.empty() && !digesting_; });
}

void ArrivingDigest::reset() {
    catchUp();
    block_.clear();
    added_ = 0;
    digest_.reset();
}

Sha256 ArrivingDigest::value() {
    if (!block_.isEmpty())
        handOver();
    catchUp();
    return digest_.value();
}

} // namespace ombrix
