/*
 * Closes the owned descriptor, through the Disk that made it when one did, after emptying the
 * owner.
 */
#include "backup/run/unique_fd.h"

#include "backup/run/disk.h"

#include <unistd.h>

namespace ombrix {

void UniqueFd::reset() {
    const int fd = std::exchange(fd_, -1);
    if (fd < 0)
        return;
    if (closer_)
        closer_->close(fd);
    else
        ::close(fd);
}

} // namespace ombrix
