/*
 * Fake desktop services for tests. Each service object owns a TestService, which opens a private
 * bus connection, exports the object's slots at a path, then takes the well-known name. TestLogind
 * answers Inhibit with the write end of a new pipe, or an error, or queues the call until
 * answerLater(). It counts a lock as released once the read end reaches end-of-file. TestPortal
 * registers a PortalRequest at a numbered path for each Inhibit call, and Close on that request
 * adds to released. TestNotifications records each notification and returns the running count as
 * its id.
 */
#include "testsupport/test_desktop.h"

#include <QDBusError>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The object's address makes the connection name, so every service object gets a connection of its
// own.
QString ConnectionName(const QObject* object) {
    return QStringLiteral("test-service-%1").arg(reinterpret_cast<quintptr>(object));
}

// A portal's request: Close lets its inhibition go.
class PortalRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
  public:
    explicit PortalRequest(int& released) : released_(released) {}

  public slots:
    void Close() { ++released_; }

  private:
    int& released_;
};

// The index is the request's position in requests_, so the paths run …/test/0, …/test/1, and so
// on.
QString RequestPath(std::size_t index) {
    return QStringLiteral("/org/freedesktop/portal/desktop/request/test/%1").arg(index);
}

} // namespace

TestService::TestService(const QString& busAddress, const QString& name, const QString& path,
                         QObject* object)
    : name_(name), bus_(QDBusConnection::connectToBus(busAddress, ConnectionName(object))) {
    // Because of the &&, the name is only requested if the object was exported, and registered_ is
    // true only when both steps succeed.
    registered_ = bus_.registerObject(path, object, QDBusConnection::ExportAllSlots) &&
                  bus_.registerService(name);
}

TestService::~TestService() {
    bus_.unregisterService(name_);
    // The name is read before bus_ is replaced, because the empty connection no longer knows it.
    const QString connection = bus_.name();
    bus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(connection);
}

struct TestLogind::Lock {
    int readEnd = -1;
    std::unique_ptr<QSocketNotifier> watch;
};

TestLogind::TestLogind(const QString& busAddress, Answer answer)
    : answer_(answer), service_(busAddress, QStringLiteral("org.freedesktop.login1"),
                                QStringLiteral("/org/freedesktop/login1"), this) {}

TestLogind::~TestLogind() {
    for (const auto& lock : locks_)
        if (lock->readEnd >= 0)
            ::close(lock->readEnd);
}

int TestLogind::held() const {
    // For example, with three locks handed out and one closed, two are held.
    return static_cast<int>(locks_.size()) - released;
}

QDBusUnixFileDescriptor TestLogind::Inhibit(const QString& what, const QString& who,
                                            const QString& why, const QString& mode) {
    asked << QStringList{what, who, why, mode}.join(u'|');
    switch (answer_) {
    case Answer::Lock:
        return newLock();
    case Answer::Refuse:
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not allowed"));
        return {};
    case Answer::Later:
        // The return value is then not sent. The stored message is answered in answerLater().
        setDelayedReply(true);
        waiting_ << message();
        return {};
    }
    return {};
}

void TestLogind::answerLater() {
    // Exchanging empties waiting_, so a second call answers no call twice.
    for (const QDBusMessage& call : std::exchange(waiting_, {}))
        service_.bus().send(call.createReply(QVariant::fromValue(newLock())));
}

// A pipe: the write end goes to the caller (its copies here close as the answer goes), the
// read end stays, and reads end-of-file once the caller closes its copy.
QDBusUnixFileDescriptor TestLogind::newLock() {
    int ends[2];
    // O_CLOEXEC keeps both ends out of child processes.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    QDBusUnixFileDescriptor writeEnd(ends[1]); // a copy
    ::close(ends[1]);
    // Each Lock lives on the heap, so its address stays fixed as the vector grows, and the lambda
    // in watchForClose holds &lock.
    auto& lock = *locks_.emplace_back(std::make_unique<Lock>());
    lock.readEnd = ends[0];
    watchForClose(lock);
    return writeEnd;
}

void TestLogind::watchForClose(Lock& lock) {
    lock.watch = std::make_unique<QSocketNotifier>(lock.readEnd, QSocketNotifier::Read);
    connect(lock.watch.get(), &QSocketNotifier::activated, this, [this, &lock] {
        char byte;
        // Readable data is skipped. A return of 0 or an error means every write end is closed.
        if (::read(lock.readEnd, &byte, 1) > 0)
            return;
        // The notifier is disabled before its descriptor is closed and set to -1, which the
        // destructor also checks.
        lock.watch->setEnabled(false);
        ::close(std::exchange(lock.readEnd, -1));
        ++released;
    });
}

TestPortal::TestPortal(const QString& busAddress)
    : service_(busAddress, QStringLiteral("org.freedesktop.portal.Desktop"),
               QStringLiteral("/org/freedesktop/portal/desktop"), this) {}

TestPortal::~TestPortal() {
    // This unregisters every path handed out, 0 through size−1, before the member requests_
    // destroys their objects.
    for (std::size_t i = 0; i < requests_.size(); ++i)
        service_.bus().unregisterObject(RequestPath(i));
}

QDBusObjectPath TestPortal::Inhibit(const QString&, uint flags, const QVariantMap& options) {
    // For example, flags 8 with reason "backup" records "8|backup".
    asked << QString::number(flags) + u'|' + options.value(QStringLiteral("reason")).toString();
    const QString path = RequestPath(requests_.size());
    auto& request = *requests_.emplace_back(std::make_unique<PortalRequest>(released));
    service_.bus().registerObject(path, &request, QDBusConnection::ExportAllSlots);
    return QDBusObjectPath(path);
}

TestNotifications::TestNotifications(const QString& busAddress)
    : service_(busAddress, QStringLiteral("org.freedesktop.Notifications"),
               QStringLiteral("/org/freedesktop/Notifications"), this) {}

uint TestNotifications::Notify(const QString& program, uint, const QString&, const QString& summary,
                               const QString& body, const QStringList&, const QVariantMap&, int) {
    shown << QStringLiteral("%1: %2: %3").arg(program, summary, body);
    // The id is the count so far, so the first notification gets 1.
    return static_cast<uint>(shown.size());
}

#include "test_desktop.moc"
