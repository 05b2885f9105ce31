#include "desktop/desktop_bus.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <dbus/dbus.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace shared {

namespace {

// The bus's address as its variable gives it, read afresh (libdbus's own bus look-up would
// keep the first it read for the whole process, Qt's connection included); the system bus's
// well-known socket otherwise. Empty: no session bus.
QByteArray AddressOf(DesktopBus bus) {
    if (bus == DesktopBus::Session)
        return qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray given = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    return given.isEmpty() ? QByteArray("unix:path=/run/dbus/system_bus_socket") : given;
}

// Connects to the bus, authenticates and says hello on a private connection, which it closes:
// true when the bus answered. Blocks for as long as libdbus's own time limit at most.
bool Answers(DesktopBus bus) {
    const QByteArray address = AddressOf(bus);
    if (address.isEmpty())
        return false;
    dbus_threads_init_default();
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.constData(), &error);
    const bool answered = connection && dbus_bus_register(connection, &error);
    dbus_error_free(&error);
    if (connection) {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
    return answered;
}

QDBusConnection QtConnection(DesktopBus bus) {
    return bus == DesktopBus::Session ? QDBusConnection::sessionBus()
                                      : QDBusConnection::systemBus();
}

// Qt's connection to each bus, once it is made.
std::atomic<bool>& Connected(DesktopBus bus) {
    static std::atomic<bool> session{false};
    static std::atomic<bool> system{false};
    return bus == DesktopBus::Session ? session : system;
}

} // namespace

bool BusAnswersWithin(DesktopBus bus, std::chrono::milliseconds bound) {
    struct Look {
        std::mutex mutex;
        std::condition_variable told;
        bool done = false;
        bool answered = false;
    };
    auto look = std::make_shared<Look>();
    std::thread([look, bus] {
        const bool answered = Answers(bus);
        const std::lock_guard lock(look->mutex);
        look->done = true;
        look->answered = answered;
        look->told.notify_all();
    }).detach();
    std::unique_lock lock(look->mutex);
    look->told.wait_for(lock, bound, [&] { return look->done; });
    return look->done && look->answered;
}

void StartWithoutASilentSessionBus(const char* program) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
        BusAnswersWithin(DesktopBus::Session, std::chrono::seconds(1)))
        return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/silent-session-bus");
    std::fprintf(stderr,
                 "%s: il bus di sessione D-Bus non risponde: il programma si avvia senza "
                 "(senza accessibilità né servizi del desktop).\n",
                 std::filesystem::path(program).filename().c_str());
}

namespace {

// The callers waiting for a bus, on the window's thread: one look at a time serves them all.
struct Waiting {
    QPointer<QObject> context;
    std::function<void(const QDBusConnection&)> then;
    std::shared_ptr<bool> inTime; // false once the caller's bound has passed
};

struct Looking {
    bool underway = false;
    std::vector<Waiting> waiting;
};

Looking& LookFor(DesktopBus bus) {
    static Looking session;
    static Looking system;
    return bus == DesktopBus::Session ? session : system;
}

// Receives the looks' ends on the window's thread; lives as long as the process, since a look
// may end after everything else has gone.
QObject& Receiver() {
    static QObject* receiver = new QObject;
    return *receiver;
}

void LookEnded(DesktopBus bus, bool connected) {
    Looking& looking = LookFor(bus);
    looking.underway = false;
    for (Waiting& waiting : std::exchange(looking.waiting, {}))
        if (connected && waiting.context && *waiting.inTime)
            waiting.then(QtConnection(bus));
}

} // namespace

void WithBus(DesktopBus bus, std::chrono::milliseconds bound, QObject* context,
             std::function<void(const QDBusConnection&)> then) {
    if (Connected(bus)) {
        then(QtConnection(bus));
        return;
    }
    auto inTime = std::make_shared<bool>(true);
    QTimer::singleShot(bound, context, [inTime] { *inTime = false; });
    Looking& looking = LookFor(bus);
    looking.waiting.push_back({context, std::move(then), inTime});
    if (std::exchange(looking.underway, true))
        return;
    QObject* receiver = &Receiver();
    std::thread([bus, receiver] {
        const bool connected = Answers(bus) && QtConnection(bus).isConnected();
        if (connected)
            Connected(bus) = true;
        QMetaObject::invokeMethod(
            receiver, [bus, connected] { LookEnded(bus, connected); }, Qt::QueuedConnection);
    }).detach();
}

} // namespace shared
