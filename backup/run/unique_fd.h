// One open file descriptor and its owner: closed when the owner goes or takes another, by the
// Disk that made it (disk.h) when one did, with close(2) otherwise. Moves hand it on; a
// moved-from owner holds none.
#pragma once

#include <utility>

namespace ombrix {

class Disk;

class UniqueFd {
  public:
    UniqueFd() = default;
    // fd: -1 for none. closer: the Disk that made it, which closes it too.
    explicit UniqueFd(int fd, Disk* closer = nullptr) : fd_(fd), closer_(closer) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), closer_(other.closer_) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
            closer_ = other.closer_;
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes it now, if there is one.
    void reset();

  private:
    int fd_ = -1;
    Disk* closer_ = nullptr;
};

} // namespace ombrix
