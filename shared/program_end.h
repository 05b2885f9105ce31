// The program's end: one for the whole program, owned by the program and handed down.
//
// Whatever must stop at once when the program ends (a request in hand, a wait for a sync, the
// run itself) holds token() and reacts to it with a std::stop_callback; nothing else tells it.
// A window's close or a failure nothing recovers from asks for the end. The first ask wins:
// every holder of the token is stopped, on the asking thread, before the event loop is left
// with the status; later asks do nothing. Nothing undoes it.
#pragma once

#include <functional>
#include <stop_token>

namespace shared {

class ProgramEnd {
  public:
    std::stop_token token() const { return source_.get_token(); }
    bool ending() const { return source_.stop_requested(); }
    void end(int status);

    // Leaves the event loop with status (QCoreApplication::exit), or does what a test
    // installed instead: a window shown on its own, with no program behind it, ends so.
    static void Leave(int status);
    // Makes leave what Leave() does, process-wide; an empty function restores the real one.
    static void InstallLeave(std::function<void(int)> leave);

  private:
    std::stop_source source_;
};

} // namespace shared
