#include "testsupport/test_bus.h"

TestBus::TestBus(Kind kind) {
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1"),
                   QStringLiteral("--address=unix:dir=") + folder_.path()});
    if (!daemon_.waitForReadyRead(5000))
        return;
    address_ = QString::fromUtf8(daemon_.readLine().trimmed());
    qputenv(kind == Kind::Session ? "DBUS_SESSION_BUS_ADDRESS" : "DBUS_SYSTEM_BUS_ADDRESS",
            address_.toUtf8());
}

TestBus::~TestBus() {
    daemon_.kill();
    daemon_.waitForFinished();
}
