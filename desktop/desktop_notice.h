// One desktop notification: org.freedesktop.Notifications.Notify on the session bus, sent
// without waiting for its answer, nor for the bus (desktop_bus.h). Without a session bus that
// answers or a notification service, nothing.
#pragma once

#include <QString>

namespace shared {

// desktopId: the program's desktop entry without ".desktop", also its icon's name; program:
// its name, the notification's title; text: what it says.
void NotifyDesktop(const QString& desktopId, const QString& program, const QString& text);

} // namespace shared
