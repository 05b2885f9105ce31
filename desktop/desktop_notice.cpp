#include "desktop/desktop_notice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

namespace shared {

void NotifyDesktop(const QString& desktopId, const QString& program, const QString& text) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), desktopId}};
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    notify << program << 0u << desktopId << program << text << QStringList() << hints << -1;
    bus.asyncCall(notify);
}

} // namespace shared
