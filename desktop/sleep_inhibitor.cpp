#include "desktop/sleep_inhibitor.h"

#include "desktop/desktop_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <utility>

namespace shared {

// What the answers brought: the lock's descriptor or the portal's request, until let go.
class Inhibition {
  public:
    bool released = false;
    bool portalAsked = false;
    QDBusUnixFileDescriptor lock; // logind's: closing it lets the lock go
    QString portalRequest;        // the portal's request handle: Close lets it go
    bool held() const { return lock.isValid() || !portalRequest.isEmpty(); }
};

namespace {

constexpr unsigned kSuspend = 4; // the portal's flags
constexpr unsigned kIdle = 8;
// How long logind may take before the portal is asked as well.
constexpr std::chrono::milliseconds kLogindWait{1'000};

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");

// then(reply) once the call is answered (an error too), on the event loop.
void WhenAnswered(const QDBusPendingCall& call, std::function<void(const QDBusMessage&)> then) {
    auto* watcher = new QDBusPendingCallWatcher(call, QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, then = std::move(then)] {
                         watcher->deleteLater();
                         then(watcher->reply());
                     });
}

void ClosePortalRequest(const QString& handle) {
    WithBus(DesktopBus::Session, kDesktopBusBound, QCoreApplication::instance(),
            [handle](const QDBusConnection& bus) {
                bus.send(QDBusMessage::createMethodCall(
                    kPortal, handle, QStringLiteral("org.freedesktop.portal.Request"),
                    QStringLiteral("Close")));
            });
}

// Asks the portal once; a request that comes when a lock is held already, or after the
// object has gone, is closed as it comes.
void AskPortal(const std::shared_ptr<Inhibition>& held, const QString& why) {
    if (std::exchange(held->portalAsked, true) || held->released || held->held())
        return;
    QDBusMessage inhibit = QDBusMessage::createMethodCall(
        kPortal, QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
    inhibit << QString() << (kSuspend | kIdle) << QVariantMap{{QStringLiteral("reason"), why}};
    WithBus(DesktopBus::Session, kDesktopBusBound, QCoreApplication::instance(),
            [held, inhibit](const QDBusConnection& bus) {
                WhenAnswered(bus.asyncCall(inhibit), [held](const QDBusMessage& reply) {
                    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                        return;
                    const QString handle =
                        reply.arguments().constFirst().value<QDBusObjectPath>().path();
                    if (held->released || held->held())
                        ClosePortalRequest(handle);
                    else
                        held->portalRequest = handle;
                });
            });
}

void AskLogind(const std::shared_ptr<Inhibition>& held, const QString& who, const QString& why) {
    QDBusMessage inhibit = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("sleep:idle") << who << why << QStringLiteral("block");
    WithBus(DesktopBus::System, kDesktopBusBound, QCoreApplication::instance(),
            [held, why, inhibit](const QDBusConnection& bus) {
                WhenAnswered(bus.asyncCall(inhibit), [held, why](const QDBusMessage& reply) {
                    if (held->released || held->held())
                        return; // a lock that came late, or second, closes as the answer goes
                    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                        held->lock =
                            reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
                    if (!held->lock.isValid())
                        AskPortal(held, why);
                });
            });
    // logind that has not answered within a second (or a system bus that does not) leaves the
    // machine to the portal; whichever answers first holds it.
    QTimer::singleShot(kLogindWait, QCoreApplication::instance(), [held, why] {
        if (!held->held())
            AskPortal(held, why);
    });
}

} // namespace

SleepInhibitor::SleepInhibitor(const QString& who, const QString& why)
    : held_(std::make_shared<Inhibition>()) {
    AskLogind(held_, who, why);
}

SleepInhibitor::~SleepInhibitor() {
    held_->released = true;
    held_->lock = QDBusUnixFileDescriptor();
    if (!held_->portalRequest.isEmpty())
        ClosePortalRequest(held_->portalRequest);
}

} // namespace shared
