// The calling thread's last system error, as the failure currency carries it.
#pragma once

#include <cerrno>
#include <system_error>

namespace shared {

// errno as an error code, read right after the call that failed; EIO where that call said no
// more, so that a failure is never taken for success (an empty code).
inline std::error_code LastError() {
    return std::error_code(errno ? errno : EIO, std::generic_category());
}

} // namespace shared
