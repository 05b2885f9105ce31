// The desktop's two D-Bus buses, reached without ever waiting on the window's thread: a bus
// that accepts a connection and never speaks (a daemon stopped, a socket nobody serves) can
// hold neither the window nor the program's start.
//
// Whether a bus answers is learnt on a thread of its own, with libdbus on a private connection
// (connect, authenticate, hello): nothing of Qt's waits on it. Only once the bus has answered
// there does Qt's own connection to it (QDBusConnection::sessionBus(), systemBus()) get made,
// on that thread too; from then on its calls go out without waiting, as every caller makes
// them. A bus that has not answered within the caller's bound is given up for that caller,
// silently, and looked at again by the next one.
#pragma once

#include <QDBusConnection>
#include <QObject>

#include <chrono>
#include <functional>

namespace shared {

enum class DesktopBus { Session, System };

// How long the desktop's services wait for a bus to answer before they go on without it.
inline constexpr std::chrono::milliseconds kDesktopBusBound{2'000};

// Whether the bus answers within bound; blocks the calling thread that long at most, and is
// meant for a program's start, before its first window. A look that outlasts bound goes on
// by itself and ends with libdbus's own time limit.
bool BusAnswersWithin(DesktopBus bus, std::chrono::milliseconds bound);

// At a program's start, before its first window: a session bus that does not answer within a
// second would hold that window at its first showing (Qt's accessibility bridge connects to
// it then, and waits for ever). The program then starts without it, as on a machine without
// a session bus (no accessibility bridge, no dock, no notification, no portal), and says so
// once on standard error, naming itself as program.
void StartWithoutASilentSessionBus(const char* program);

// then(connection), on context's thread, once Qt's connection to the bus is made: at once
// when it was made before; otherwise after a look off this thread, and never when the bus has
// not answered within bound (or context has gone).
void WithBus(DesktopBus bus, std::chrono::milliseconds bound, QObject* context,
             std::function<void(const QDBusConnection&)> then);

} // namespace shared
