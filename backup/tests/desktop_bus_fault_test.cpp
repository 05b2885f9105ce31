// The desktop's buses under fault: a bus that accepts connections and never speaks (a socket
// nobody serves, a daemon stopped after the program started) holds neither a run nor the
// program's start; the run goes on without the lock, the dock or the notification.
#include "backup/windows/form1.h"
#include "testsupport/ombrix_operator.h"
#include "testsupport/silent_bus.h"
#include "testsupport/test_bus.h"

#include <QProcess>
#include <QTest>

#include <optional>

class DesktopBusFaultTest : public QObject {
    Q_OBJECT
  private slots:
    void aBusThatNeverSpeaksHoldsNoRun_data();
    void aBusThatNeverSpeaksHoldsNoRun();
    void aSilentSessionBusHoldsNoStart();
};

void DesktopBusFaultTest::aBusThatNeverSpeaksHoldsNoRun_data() {
    QTest::addColumn<QByteArray>("bus"); // the variable that names it
    QTest::addColumn<bool>("stoppedDaemon");
    QTest::newRow("a system bus that never speaks")
        << QByteArray("DBUS_SYSTEM_BUS_ADDRESS") << false;
    QTest::newRow("a system bus daemon stopped after the start")
        << QByteArray("DBUS_SYSTEM_BUS_ADDRESS") << true;
    QTest::newRow("a session bus that never speaks")
        << QByteArray("DBUS_SESSION_BUS_ADDRESS") << false;
}

// The run starts at the click, a stop click in the middle of it is answered, the next click
// resumes it, and it ends with every file saved and the clearing request sent.
void DesktopBusFaultTest::aBusThatNeverSpeaksHoldsNoRun() {
    QFETCH(QByteArray, bus);
    QFETCH(bool, stoppedDaemon);
    const QByteArray before = qgetenv(bus.constData());
    SilentBus silent;
    QVERIFY(silent.listening());
    std::optional<TestBus> daemon;
    if (stoppedDaemon) {
        daemon.emplace(TestBus::Kind::System);
        QVERIFY(daemon->running());
        daemon->freeze();
    } else {
        qputenv(bus.constData(), silent.address());
    }
    Operator op;
    op.serveNumbered(3);
    op.server.setSlowBody("f02.txt", std::chrono::milliseconds(60), 8);
    op.whenShown(QStringLiteral("f02.txt"), [&] { op.clickSalva(); }); // the stop
    op.runSalva();
    QCOMPARE(op.caption(), QStringLiteral("Riprendi"));
    op.runSalva();
    QCOMPARE(op.caption(), QStringLiteral("Salvataggio Terminato"));
    QCOMPARE(op.saved(op.destination.path()), (QStringList{"f01.txt", "f02.txt", "f03.txt"}));
    QCOMPARE(op.server.countOf(QuorServer::kClearingPath), 1);
    qputenv(bus.constData(), before);
}

// The real program, on a real X server's window system (xvfb), where Qt's accessibility bridge
// connects to the session bus at the first window: with a session bus that never speaks, the
// login window shows all the same, and the program says once why it goes without it.
void DesktopBusFaultTest::aSilentSessionBusHoldsNoStart() {
    if (QProcess::execute(QStringLiteral("sh"), {"-c", "command -v xvfb-run >/dev/null"}) != 0)
        QSKIP("xvfb-run is not installed: the program's start on a window system is not tried");
    SilentBus silent;
    QVERIFY(silent.listening());
    TestProgramFolder folder;
    QVERIFY(QFile::copy(QStringLiteral(OMBRIX_PROGRAM), folder.file(QStringLiteral("Ombrix"))));
    QFile::setPermissions(folder.file(QStringLiteral("Ombrix")),
                          QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    folder.write(QStringLiteral("dat/cfg.txt"), "\"http://127.0.0.1:9\"\r\n");
    // Only the program gets the probe and the bus (xvfb-run's own helpers do not).
    QProcess program;
    program.start(
        QStringLiteral("xvfb-run"),
        {QStringLiteral("-a"), QStringLiteral("env"),
         QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + QString::fromUtf8(silent.address()),
         QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("LD_PRELOAD=" WINDOW_PROBE),
         QStringLiteral("OMBRIX_PROBE=Form3 quit"),
         // Under the sanitizers the probe comes before their runtime, which they then allow.
         QStringLiteral("ASAN_OPTIONS=") + qEnvironmentVariable("ASAN_OPTIONS") +
             QStringLiteral(":verify_asan_link_order=0"),
         folder.file(QStringLiteral("Ombrix"))});
    QVERIFY(program.waitForFinished(60'000));
    const QString said = QString::fromUtf8(program.readAllStandardOutput());
    const QString told = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(said.contains(QStringLiteral("probe: shown Form3")), qPrintable(said + told));
    QCOMPARE(told.count(QStringLiteral("il bus di sessione D-Bus non risponde")), 1);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(DesktopBusFaultTest)
#include "desktop_bus_fault_test.moc"
