#include "backup/run/body_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ombrix {

namespace {

constexpr qint64 kHandOverStep = qint64(4) << 20;

} // namespace

void BodyFile::attach(int fd) {
    fd_ = fd;
    written_ = 0;
    handedToDisk_ = 0;
    error_.clear();
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

void BodyFile::detach() {
    close();
    fd_ = -1;
}

bool BodyFile::restart() {
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
        error_ = std::error_code(errno, std::generic_category());
        return false;
    }
    written_ = 0;
    handedToDisk_ = 0;
    return true;
}

qint64 BodyFile::writeData(const char* data, qint64 size) {
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error_ = std::error_code(n < 0 ? errno : ENOSPC, std::generic_category());
            return -1;
        }
        done += n;
    }
    written_ += done;
    if (written_ - handedToDisk_ >= kHandOverStep) {
        // A failure here is no failure of the file: its sync tells.
        ::sync_file_range(fd_, handedToDisk_, written_ - handedToDisk_, SYNC_FILE_RANGE_WRITE);
        handedToDisk_ = written_;
    }
    return done;
}

} // namespace ombrix
