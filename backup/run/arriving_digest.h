// The SHA-256 of a body as it arrives, computed on a thread of its own for all but the first MiB:
// the window's thread, which receives and writes the body, only copies what arrives, in blocks
// of 1 MiB, and a small body costs no thread at all. At most a few blocks wait for that thread,
// and 16 for every body's thread together: beyond them the window's thread waits, so memory
// stays bounded whatever the pace and however many bodies arrive at once.
#pragma once

#include "backup/run/body_digest.h"

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace ombrix {

class ArrivingDigest {
  public:
    ArrivingDigest() = default;
    // Ends its thread, if any.
    ~ArrivingDigest();
    ArrivingDigest(const ArrivingDigest&) = delete;
    ArrivingDigest& operator=(const ArrivingDigest&) = delete;

    void add(const char* data, qint64 size);
    // The body comes again from its start.
    void reset();
    // The digest of the bytes added since the last reset, once every block is digested; more
    // may be added afterwards.
    Sha256 value();

  private:
    void handOver();
    void catchUp();
    void digestHandedOver(std::stop_token stop);

    BodyDigest digest_; // the thread's alone while blocks are handed over
    qint64 added_ = 0;
    QByteArray block_; // bytes past the first MiB, not handed over yet
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<QByteArray> handed_; // to the thread, in their order
    bool digesting_ = false;        // the thread holds a block taken from handed_
    std::jthread thread_;           // begun with the first block
};

} // namespace ombrix
