/*
 * Sends one desktop notification. The message is fully built here, then handed to WithBus, which
 * sends it without waiting once the session bus has answered, or never.
 */
#include "desktop/desktop_notice.h"

#include "desktop/desktop_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

namespace shared {

void NotifyDesktop(const QString& desktopId, const QString& program, const QString& text) {
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), desktopId}};
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    notify << program << 0u << desktopId << program << text << QStringList() << hints << -1;
    // notify is captured by value because the lambda may run after this function has returned.
    WithBus(DesktopBus::Session, kDesktopBusBound, QCoreApplication::instance(),
            [notify](const QDBusConnection& bus) { bus.asyncCall(notify); });
}

} // namespace shared
