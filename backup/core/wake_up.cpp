/*
 * ring posts one delivery to the event loop and ringNow delivers on the spot; deliver marks the
 * wait arrived once and resumes any suspended waiter.
 */
#include "backup/core/wake_up.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace ombrix {

WakeUp::WakeUp() : state_(std::make_shared<State>()) {}

void WakeUp::ring() {
    if (state_->arrived || state_->posted)
        return;
    state_->posted = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [state = state_] { deliver(*state); }, Qt::QueuedConnection);
}

void WakeUp::ringNow() {
    deliver(*state_);
}

void WakeUp::deliver(State& state) {
    if (state.arrived)
        return;
    state.arrived = true;
    if (const std::coroutine_handle<> waiter = std::exchange(state.waiter, {}))
        waiter.resume();
}

} // namespace ombrix
