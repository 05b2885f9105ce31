// The run's progress on the program's icon in the dock, as the desktop receives it: the
// Update signals of com.canonical.Unity.LauncherEntry on a session bus of the test's own.
#include "backup/core/http_client.h"
#include "backup/run/backup_run.h"
#include "backup/windows/form1.h"
#include "testsupport/await.h"
#include "testsupport/test_bus.h"
#include "testsupport/test_program_folder.h"
#include "tools/quor_server/quor_server.h"

#include <QDBusConnection>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <optional>
#include <set>

using namespace ombrix;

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

class DockProgressTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { QVERIFY(bus_.running()); }
    void aRunShowsItsShareDoneOncePerWholePercentThenClearsIt();

  private:
    TestSessionBus bus_;
};

// 250 files: a whole percent every two or three of them. The dock is told rising fractions,
// one per whole percent at most, then that the progress is gone.
void DockProgressTest::aRunShowsItsShareDoneOncePerWholePercentThenClearsIt() {
    QTemporaryDir served, saved;
    for (int i = 0; i < 250; ++i) {
        QFile file(served.filePath(QStringLiteral("f%1.txt").arg(i, 3, 10, QChar(u'0'))));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(i + 1, 'x'));
    }
    QuorServer server(served.path().toStdString());
    QVERIFY(server.start() > 0);
    TestProgramFolder program;
    program.write(QStringLiteral("dat/cfg.txt"),
                  "\"" + QByteArray(server.baseUrl().c_str()) + "\"\r\n");
    Dock dock;
    QDBusConnection listening = QDBusConnection::connectToBus(bus_.address(), "dock");
    QVERIFY(listening.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update",
                              &dock, SLOT(update(QString, QVariantMap))));
    Form1 form1;
    HttpClient client;
    BackupRun run(program.path(), [&] { return saved.path(); }, form1, client, {});
    run.click();
    TurnUntil([&] { return !run.active(); });
    TurnUntil([&] {
        return !dock.updates.isEmpty() &&
               !dock.updates.last().value(QStringLiteral("progress-visible")).toBool();
    });
    QCOMPARE(QDir(saved.path()).entryList(QDir::Files).size(), 250);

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

QTEST_MAIN(DockProgressTest)
#include "dock_progress_test.moc"
