/*
 * Shows a progress bar on the program's launcher icon by emitting an Update signal on the session
 * bus. showProgress and clear keep shown_ as the last fraction sent, so a repeated value or a
 * repeated clear sends nothing. send hands each signal to WithBus, which emits it only once the
 * bus has answered.
 */
#include "desktop/launcher_entry.h"

#include "desktop/desktop_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <algorithm>

namespace shared {

namespace {

constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
constexpr const char* kPath = "/com/canonical/unity/launcherentry/";

} // namespace

LauncherEntry::LauncherEntry(const QString& desktopId)
    : uri_(QStringLiteral("application://") + desktopId + QStringLiteral(".desktop")) {}

void LauncherEntry::showProgress(double fraction) {
    // Out-of-range values are clamped first, so 1.3 is sent as 1.0 and counts as equal to an
    // earlier 1.0.
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction == shown_)
        return;
    shown_ = fraction;
    send({{QStringLiteral("progress"), fraction}, {QStringLiteral("progress-visible"), true}});
}

void LauncherEntry::clear() {
    // An empty shown_ means no bar is visible, so there is nothing to hide.
    if (!shown_)
        return;
    shown_.reset();
    send({{QStringLiteral("progress-visible"), false}});
}

void LauncherEntry::send(const QVariantMap& properties) {
    QDBusMessage update =
        QDBusMessage::createSignal(QLatin1String(kPath) + QString::number(qHash(uri_)),
                                   QLatin1String(kInterface), QStringLiteral("Update"));
    update << uri_ << properties;
    WithBus(DesktopBus::Session, kDesktopBusBound, QCoreApplication::instance(),
            [update](const QDBusConnection& bus) { bus.send(update); });
}

} // namespace shared
