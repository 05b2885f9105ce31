// A D-Bus daemon of the test's own, as this process's session bus (DBUS_SESSION_BUS_ADDRESS)
// or system bus (DBUS_SYSTEM_BUS_ADDRESS) while it lives: the desktop's services and logind
// the program talks to are then the test's, and nothing reaches the machine's. Both kinds run
// under the session's rules, so that the test's services may take any name. Made before the
// process first uses that bus (Qt keeps its first connection).
//
// The daemon never outlives the test program, however it ends: it goes with the object, and
// the kernel ends it when the program ends without unwinding (exit(), as a QTest program's
// -functions does, or SIGKILL from the test runner's time limit). Its socket is an abstract
// one, so that no file or folder of it is left anywhere.
#pragma once

#include <QProcess>
#include <QString>

class TestBus {
  public:
    enum class Kind { Session, System };

    explicit TestBus(Kind kind);
    ~TestBus();
    TestBus(const TestBus&) = delete;
    TestBus& operator=(const TestBus&) = delete;

    bool running() const { return !address_.isEmpty(); }
    QString address() const { return address_; }
    // The daemon stops answering, as one stopped (SIGSTOP) would: connections are still taken.
    void freeze();

  private:
    QProcess daemon_;
    QString address_;
};
