// What the desktop learns of a run, on a session bus of the test's own: its share done on the
// program's icon in the dock (com.canonical.Unity.LauncherEntry), and a notification when a
// long run ends while the operator is elsewhere (org.freedesktop.Notifications, a service of
// the test's own).
#include "backup/core/http_client.h"
#include "backup/run/backup_run.h"
#include "backup/windows/form1.h"
#include "testsupport/await.h"
#include "testsupport/test_bus.h"
#include "testsupport/test_program_folder.h"
#include "tools/quor_server/quor_server.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cmath>
#include <set>

using namespace ombrix;
using namespace std::chrono_literals;

// What the dock is told.
class Dock : public QObject {
    Q_OBJECT
  public:
    QStringList uris;
    QList<QVariantMap> updates;

  public slots:
    void update(const QString& uri, const QVariantMap& properties) {
        uris << uri;
        updates << properties;
    }
};

// The desktop's notification service, recording what it is asked to show.
class Notifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    QStringList shown; // "program: summary: body" for each

  public slots:
    uint Notify(const QString& program, uint, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap&, int) {
        shown << QStringLiteral("%1: %2: %3").arg(program, summary, body);
        return static_cast<uint>(shown.size());
    }
};

// A served folder of count files, a program folder pointing at it, a backup window and a run;
// the run's clock runs a minute ahead once it has been read, when `long` is set.
struct Backup {
    QTemporaryDir served, saved;
    QuorServer server{served.path().toStdString()};
    TestProgramFolder program;
    Form1 form1;
    HttpClient client;
    bool longRun = false;
    BackupRun run{program.path(),
                  [this] { return saved.path(); },
                  form1,
                  client,
                  {},
                  nullptr,
                  [this, read = false]() mutable {
                      const auto now = std::chrono::steady_clock::now();
                      return longRun && std::exchange(read, true) ? now + 61s : now;
                  }};

    explicit Backup(int count) {
        for (int i = 0; i < count; ++i) {
            QFile file(served.filePath(QStringLiteral("f%1.txt").arg(i, 3, 10, QChar(u'0'))));
            [&] { QVERIFY(file.open(QIODevice::WriteOnly)); }();
            file.write(QByteArray(i + 1, 'x'));
        }
        [&] { QVERIFY(server.start() > 0); }();
        program.write(QStringLiteral("dat/cfg.txt"),
                      "\"" + QByteArray(server.baseUrl().c_str()) + "\"\r\n");
    }
    void runToEnd() {
        run.click();
        TurnUntil([&] { return !run.active(); });
    }
};

class DesktopServicesTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void aRunShowsItsShareDoneOncePerWholePercentThenClearsIt();
    void aLongRunThatEndsWhileTheOperatorIsElsewhereIsToldOnce_data();
    void aLongRunThatEndsWhileTheOperatorIsElsewhereIsToldOnce();

  private:
    TestSessionBus bus_;
    Notifications notifications_;
};

void DesktopServicesTest::initTestCase() {
    QVERIFY(bus_.running());
    QDBusConnection service = QDBusConnection::connectToBus(bus_.address(), "notifications");
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                   &notifications_, QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
}

// 250 files: a whole percent every two or three of them. The dock is told rising fractions,
// one per whole percent at most, then that the progress is gone.
void DesktopServicesTest::aRunShowsItsShareDoneOncePerWholePercentThenClearsIt() {
    Dock dock;
    QDBusConnection listening = QDBusConnection::connectToBus(bus_.address(), "dock");
    QVERIFY(listening.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update",
                              &dock, SLOT(update(QString, QVariantMap))));
    Backup backup(250);
    backup.runToEnd();
    TurnUntil([&] {
        return !dock.updates.isEmpty() &&
               !dock.updates.last().value(QStringLiteral("progress-visible")).toBool();
    });
    QCOMPARE(QDir(backup.saved.path()).entryList(QDir::Files).size(), 250);

    QVERIFY(dock.updates.size() > 2);
    std::set<long long> wholes;
    double last = -1;
    for (qsizetype i = 0; i + 1 < dock.updates.size(); ++i) {
        QCOMPARE(dock.uris[i], QStringLiteral("application://ombrix.desktop"));
        QVERIFY(dock.updates[i].value(QStringLiteral("progress-visible")).toBool());
        const double fraction = dock.updates[i].value(QStringLiteral("progress")).toDouble();
        QVERIFY2(fraction > last, qPrintable(QString::number(fraction)));
        QVERIFY(wholes.insert(std::llround(fraction * 100)).second);
        last = fraction;
    }
    QCOMPARE(std::llround(last * 100), 100LL); // the last whole percent
    QCOMPARE(dock.updates.last(), (QVariantMap{{QStringLiteral("progress-visible"), false}}));
}

void DesktopServicesTest::aLongRunThatEndsWhileTheOperatorIsElsewhereIsToldOnce_data() {
    QTest::addColumn<bool>("longRun");
    QTest::addColumn<bool>("elsewhere"); // another window is the active one
    QTest::addColumn<QStringList>("told");
    const QStringList finished{"Ombrix: Ombrix: Salvataggio Terminato"};
    QTest::newRow("over a minute, elsewhere") << true << true << finished;
    QTest::newRow("over a minute, in the backup window") << true << false << QStringList();
    QTest::newRow("a short run, elsewhere") << false << true << QStringList();
}

void DesktopServicesTest::aLongRunThatEndsWhileTheOperatorIsElsewhereIsToldOnce() {
    QFETCH(bool, longRun);
    QFETCH(bool, elsewhere);
    QFETCH(QStringList, told);
    notifications_.shown.clear();
    Backup backup(3);
    backup.longRun = longRun;
    QWidget other;
    backup.form1.show();
    if (elsewhere)
        other.show();
    QWidget* active = elsewhere ? &other : static_cast<QWidget*>(&backup.form1);
    active->activateWindow();
    QTRY_VERIFY(active->isActiveWindow());
    backup.runToEnd();
    QCOMPARE(backup.form1.findChild<QWidget*>("Command3")->property("text").toString(),
             QStringLiteral("Salvataggio Terminato"));
    if (!told.isEmpty())
        QTRY_COMPARE(notifications_.shown, told);
    QTest::qWait(100); // a notification too many would arrive meanwhile
    QCOMPARE(notifications_.shown, told);
}

QTEST_MAIN(DesktopServicesTest)
#include "desktop_services_test.moc"
