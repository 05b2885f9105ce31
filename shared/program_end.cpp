/*
 * Ends the program once, through a stop request on source_, then leaves with the status through a
 * Leave that a test installed, or else through QCoreApplication::exit.
 */
#include "shared/program_end.h"

#include <QCoreApplication>

namespace shared {

namespace {

std::function<void(int)>& InstalledLeave() {
    static std::function<void(int)> leave;
    return leave;
}

} // namespace

void ProgramEnd::end(int status) {
    // request_stop returns false when a stop was requested already, so only the first end call
    // reaches Leave.
    if (!source_.request_stop())
        return; // asked already
    Leave(status);
}

void ProgramEnd::Leave(int status) {
    if (const auto& leave = InstalledLeave())
        leave(status);
    else
        QCoreApplication::exit(status); // every event loop, nested ones included
}

void ProgramEnd::InstallLeave(std::function<void(int)> leave) {
    InstalledLeave() = std::move(leave);
}

} // namespace shared
