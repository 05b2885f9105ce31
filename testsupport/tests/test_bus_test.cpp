// The test kit's bus daemons never outlive the test program that started them, however it
// ends: the object dropped, exit() without unwinding, or SIGKILL from a test runner's time
// limit. And they leave nothing behind in the file system.
#include "testsupport/test_bus.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <chrono>
#include <thread>

namespace {

// The bus's socket name, from its address.
QString SocketName(const QString& address) {
    const auto match = QRegularExpression(QStringLiteral("abstract=([^,]+)")).match(address);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Whether a process of this machine was started with name in its command line.
bool RunningWith(const QString& name) {
    const QStringList processes =
        QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& pid : processes) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(name.toUtf8()))
            return true;
    }
    return false;
}

// Whether the daemon on the named socket ends within 10 s.
bool Ends(const QString& name) {
    for (int i = 0; i < 100 && RunningWith(name); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return !RunningWith(name);
}

} // namespace

class TestBusTest : public QObject {
    Q_OBJECT
  private slots:
    void theDaemonGoesWithTheObject();
    void theDaemonGoesWithTheProgram_data();
    void theDaemonGoesWithTheProgram();
};

void TestBusTest::theDaemonGoesWithTheObject() {
    QString name;
    {
        TestBus bus(TestBus::Kind::Session);
        QVERIFY(bus.running());
        name = SocketName(bus.address());
        QVERIFY(!name.isEmpty());
        QVERIFY(RunningWith(name));
        QVERIFY(!name.startsWith(u'/')); // abstract: no file of it
    }
    QVERIFY(Ends(name));
}

void TestBusTest::theDaemonGoesWithTheProgram_data() {
    QTest::addColumn<QString>("ending");
    QTest::newRow("exit() without unwinding") << "exit";
    QTest::newRow("SIGKILL") << "kill";
}

void TestBusTest::theDaemonGoesWithTheProgram() {
    QFETCH(QString, ending);
    QProcess holder;
    holder.start(QStringLiteral(BUS_HOLDER), {ending == u"exit" ? ending : QStringLiteral("wait")});
    QVERIFY(holder.waitForReadyRead(10000));
    const QString name = SocketName(QString::fromUtf8(holder.readLine().trimmed()));
    QVERIFY(!name.isEmpty());
    if (ending == u"kill")
        holder.kill();
    QVERIFY(holder.waitForFinished(10000));
    QVERIFY(Ends(name));
}

QTEST_GUILESS_MAIN(TestBusTest)
#include "test_bus_test.moc"
