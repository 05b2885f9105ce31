// A coroutine awaited from a test: the test's event loop turns until the task completes, as
// the window's loop does in the programs.
#pragma once

#include <QCoreApplication>
#include <QCoroTask>

#include <optional>

template <typename T> T Await(QCoro::Task<T>& task) {
    std::optional<T> result;
    QCoro::Task<> awaiting = [](QCoro::Task<T>& awaited, std::optional<T>& out) -> QCoro::Task<> {
        out = co_await awaited;
    }(task, result);
    while (!awaiting.isReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return std::move(*result);
}

template <typename T> T Await(QCoro::Task<T>&& task) {
    return Await(task);
}

inline void Await(QCoro::Task<> task) {
    while (!task.isReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Turns the test's event loop until done() holds.
template <typename Condition> void TurnUntil(Condition done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
