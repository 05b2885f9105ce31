// One coroutine's wait for one event of the program's own, resumed on the window's event loop.
//
// co_await suspends the coroutine until ring() or ringNow(). ring() resumes it from the event
// loop, once the code that reported the event has returned: a coroutine never goes on inside
// a socket's callback or a timer's. ringNow() resumes it at once, on the caller's stack: for a
// program that is ending, whose event loop may never turn again. The first ring counts; after
// it a co_await passes at once. A wake-up is for one wait: the next wait takes a new one.
//
// A ring that comes after the waiting coroutine has gone (it was resumed by ringNow and has
// ended) does nothing.
#pragma once

#include <coroutine>
#include <memory>

namespace ombrix {

class WakeUp {
  public:
    WakeUp();
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;

    void ring();
    void ringNow();

  private:
    struct State {
        std::coroutine_handle<> waiter;
        bool arrived = false;
        bool posted = false;
    };
    struct Awaiter {
        State& state;
        bool await_ready() const noexcept { return state.arrived; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { state.waiter = waiter; }
        void await_resume() const noexcept {}
    };

  public:
    Awaiter operator co_await() noexcept { return Awaiter{*state_}; }

  private:
    static void deliver(State& state);
    std::shared_ptr<State> state_; // shared with a posted ring, which may outlive the wait
};

} // namespace ombrix
