/*
 * Writes an arriving body, through QIODevice's writeData, into a descriptor that is given late,
 * while keeping a running digest and the first system error. expect() readies the device and
 * stores the maker, which writeData runs on the first bytes. restart() and startAgainWithRoom()
 * empty the file for a body that comes again.
 */
#include "backup/run/body_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace ombrix {

namespace {

constexpr qint64 kHandOverStep = qint64(4) << 20;

} // namespace

void BodyFile::expect(std::function<void()> make) {
    make_ = std::move(make);
    fd_ = -1;
    written_ = 0;
    handedToDisk_ = 0;
    error_.clear();
    digest_.reset();
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

void BodyFile::detach() {
    close();
    // fd_ is forgotten, not closed: the file stays the caller's.
    make_ = nullptr;
    fd_ = -1;
}

bool BodyFile::restart() {
    if (fd_ < 0)
        return !error_; // nothing was written yet
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
        error_ = std::error_code(errno, std::generic_category());
        return false;
    }
    written_ = 0;
    handedToDisk_ = 0;
    digest_.reset();
    return true;
}

bool BodyFile::diskFull() const {
    return error_ == std::errc::no_space_on_device ||
           error_ == std::error_code(EDQUOT, std::generic_category());
}

bool BodyFile::startAgainWithRoom() {
    if (fd_ < 0 || !diskFull())
        return false;
    error_.clear();
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return restart();
}

qint64 BodyFile::writeData(const char* data, qint64 size) {
    // make_ is taken out before it runs, so it runs at most once for each expect().
    if (fd_ < 0 && !error_ && make_)
        std::exchange(make_, nullptr)();
    if (fd_ < 0) {
        if (!error_)
            error_ = std::make_error_code(std::errc::bad_file_descriptor);
        return -1;
    }
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes would loop forever; it is taken as no room (ENOSPC).
        if (n <= 0) {
            error_ = std::error_code(n < 0 ? errno : ENOSPC, std::generic_category());
            return -1;
        }
        done += n;
    }
    written_ += done;
    digest_.add(data, done);
    // After writes reach 4194304 bytes with none handed over, bytes 0 to 4194304 go to the disk,
    // and the next hand-over counts from there.
    if (written_ - handedToDisk_ >= kHandOverStep) {
        // A failure here is no failure of the file: its sync tells.
        ::sync_file_range(fd_, handedToDisk_, written_ - handedToDisk_, SYNC_FILE_RANGE_WRITE);
        handedToDisk_ = written_;
    }
    return done;
}

} // namespace ombrix
