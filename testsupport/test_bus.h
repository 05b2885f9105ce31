// A D-Bus daemon of the test's own, on a socket in a folder of its own, as this process's
// session bus (DBUS_SESSION_BUS_ADDRESS) or system bus (DBUS_SYSTEM_BUS_ADDRESS) while it
// lives: the desktop's services and logind the program talks to are then the test's, and
// nothing reaches the machine's. Both kinds run under the session's rules, so that the test's
// services may take any name. Made before the process first uses that bus (Qt keeps its first
// connection); ends with the object.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class TestBus {
  public:
    enum class Kind { Session, System };

    explicit TestBus(Kind kind);
    ~TestBus();
    TestBus(const TestBus&) = delete;
    TestBus& operator=(const TestBus&) = delete;

    bool running() const { return !address_.isEmpty(); }
    QString address() const { return address_; }

  private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
};
