// The desktop's services, the tests' own, on the test's buses (test_bus.h): logind's manager,
// the desktop portal's Inhibit and the notification service. Each answers on a connection of
// its own, takes its well-known name as it is made and gives it up as it goes, and records what
// it was asked.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

// A well-known name taken on a bus by a connection of its own, for one object.
class TestService {
  public:
    TestService(const QString& busAddress, const QString& name, const QString& path,
                QObject* object);
    ~TestService();
    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;

    bool registered() const { return registered_; }
    QDBusConnection& bus() { return bus_; }

  private:
    QString name_;
    QDBusConnection bus_;
    bool registered_ = false;
};

// org.freedesktop.login1.Manager: Inhibit answers with the write end of a pipe, whose read end
// it watches. A lock is let go when its holder closes every copy of that end.
class TestLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
  public:
    // Lock: answers at once. Refuse: an access-denied error. Later: the lock goes out when
    // answerLater() is called.
    enum class Answer { Lock, Refuse, Later };

    TestLogind(const QString& busAddress, Answer answer);
    ~TestLogind() override;

    bool registered() const { return service_.registered(); }
    QStringList asked; // each Inhibit's arguments, joined by "|"
    int held() const;  // locks not yet let go
    int released = 0;  // locks let go
    void answerLater();

  public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode);

  private:
    struct Lock;
    QDBusUnixFileDescriptor newLock();
    void watchForClose(Lock& lock);

    Answer answer_;
    std::vector<std::unique_ptr<Lock>> locks_;
    QList<QDBusMessage> waiting_; // the calls answered later
    TestService service_;
};

// org.freedesktop.portal.Inhibit: Inhibit answers with a request handle that Close lets go.
class TestPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
  public:
    explicit TestPortal(const QString& busAddress);
    ~TestPortal() override;

    bool registered() const { return service_.registered(); }
    QStringList asked; // each Inhibit's flags and reason, joined by "|"
    int held() const { return static_cast<int>(asked.size()) - released; }
    int released = 0; // requests closed

  public slots:
    QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options);

  private:
    std::vector<std::unique_ptr<QObject>> requests_;
    TestService service_;
};

// org.freedesktop.Notifications: records what it is asked to show.
class TestNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    explicit TestNotifications(const QString& busAddress);

    bool registered() const { return service_.registered(); }
    QStringList shown; // "program: summary: body" for each

  public slots:
    uint Notify(const QString& program, uint, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap&, int);

  private:
    TestService service_;
};
