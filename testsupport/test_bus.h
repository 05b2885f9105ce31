// A D-Bus daemon of the test's own, on a socket in a folder of its own, as this process's
// session bus (DBUS_SESSION_BUS_ADDRESS) while it lives: the desktop services the program talks
// to are then the test's, and nothing reaches the machine's. Made before the process first
// uses the session bus (Qt keeps its first connection); ends with the object.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class TestSessionBus {
  public:
    TestSessionBus();
    ~TestSessionBus();
    TestSessionBus(const TestSessionBus&) = delete;
    TestSessionBus& operator=(const TestSessionBus&) = delete;

    bool running() const { return !address_.isEmpty(); }
    QString address() const { return address_; }

  private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
};
