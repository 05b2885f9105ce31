#include "testsupport/test_bus.h"

#include <QRandomGenerator>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

TestBus::TestBus(Kind kind) {
    // The daemon is killed when the thread that made it ends, and that is this program's
    // main thread: the process's end, however it comes.
    const pid_t program = ::getpid();
    daemon_.setChildProcessModifier([program] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != program) // the program ended before the line above
            ::_exit(1);
    });
    const QString name = QStringLiteral("ombrix-test-bus-%1-%2")
                             .arg(program)
                             .arg(QRandomGenerator::global()->generate64(), 0, 16);
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1"),
                   QStringLiteral("--address=unix:abstract=") + name});
    if (!daemon_.waitForReadyRead(5000))
        return;
    address_ = QString::fromUtf8(daemon_.readLine().trimmed());
    qputenv(kind == Kind::Session ? "DBUS_SESSION_BUS_ADDRESS" : "DBUS_SYSTEM_BUS_ADDRESS",
            address_.toUtf8());
}

void TestBus::freeze() {
    ::kill(static_cast<pid_t>(daemon_.processId()), SIGSTOP);
}

TestBus::~TestBus() {
    daemon_.kill();
    daemon_.waitForFinished();
}
