// The machine kept awake while an object of this class lives: neither suspended nor idled.
//
// It asks logind for an inhibitor lock on the system bus (org.freedesktop.login1.Manager
// Inhibit: "sleep:idle", mode "block") and keeps the descriptor it answers with, whose closing
// lets the lock go. Where logind is absent or refuses, or has not answered within a second, it
// asks the desktop portal on the session bus (org.freedesktop.portal.Inhibit, suspend and
// idle) and keeps the request handle it answers with, whose Close lets the inhibition go; the
// first of the two to answer is kept and the other let go as it answers. Where neither
// answers, nothing, silently.
//
// Every call goes out without waiting for its answer, nor for a bus (desktop_bus.h): the
// window never waits for one. The lock goes with the object, at once; an answer that comes
// after it is let go of as it arrives. Neither outlives the process: the kernel closes the
// descriptor, the bus drops the connection's requests.
#pragma once

#include <QString>

#include <memory>

namespace shared {

class Inhibition;

class SleepInhibitor {
  public:
    // who: the program's name; why: what it is doing, as the desktop may show it.
    SleepInhibitor(const QString& who, const QString& why);
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

  private:
    std::shared_ptr<Inhibition> held_; // shared with the answers still to come
};

} // namespace shared
