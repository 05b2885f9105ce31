// What the desktop learns of a run, on a session bus and a system bus of the test's own: the
// machine kept awake from the click to the run's end (logind's inhibitor lock, or the desktop
// portal's), its share done on the program's icon in the dock (com.canonical.Unity.LauncherEntry),
// and a notification when a long run ends while the operator is elsewhere
// (org.freedesktop.Notifications). The services are the test's own (test_desktop.h).
#include "backup/core/http_client.h"
#include "backup/run/backup_run.h"
#include "backup/windows/form1.h"
#include "demo_server/quor_server.h"
#include "testsupport/await.h"
#include "testsupport/ombrix_operator.h"
#include "testsupport/test_bus.h"
#include "testsupport/test_desktop.h"
#include "testsupport/test_program_folder.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cmath>
#include <set>

using namespace ombrix;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::optional<TestLogind::Answer>)

namespace {

// What the run asks to keep the machine awake: logind's lock, or the portal's suspend and idle.
const QString kLogindAsked =
    QStringLiteral("sleep:idle|Ombrix|Salvataggio dei file del server in corso|block");
const QString kPortalAsked = QStringLiteral("12|Salvataggio dei file del server in corso");

} // namespace

// What the dock is told.
class Dock : public QObject {
    Q_OBJECT
  public:
    // Listens on the bus at address.
    explicit Dock(const QString& address)
        : bus_(QDBusConnection::connectToBus(address, QStringLiteral("dock"))) {
        listening = bus_.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry",
                                 "Update", this, SLOT(update(QString, QVariantMap)));
    }
    ~Dock() override { QDBusConnection::disconnectFromBus(bus_.name()); }

    // Turns the loop until the dock is told that the progress is gone.
    void untilCleared() const {
        TurnUntil([this] {
            return !updates.isEmpty() &&
                   !updates.last().value(QStringLiteral("progress-visible")).toBool();
        });
    }

    bool listening = false;
    QStringList uris;
    QList<QVariantMap> updates;

  public slots:
    void update(const QString& uri, const QVariantMap& properties) {
        uris << uri;
        updates << properties;
    }

  private:
    QDBusConnection bus_;
};

// A served folder of count files, a program folder pointing at it, a backup window and a run;
// the run's clock runs a minute ahead once it has been read, when `long` is set.
struct Backup : ServedFiles {
    QTemporaryDir saved;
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
        serveNumbered(count, {.first = 0, .digits = 3, .size = [](int i) { return i + 1; }});
        program.write(QStringLiteral("dat/cfg.txt"), "\"" + baseUrl().toUtf8() + "\"\r\n");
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
    void aRunKeepsTheMachineAwakeUntilItEnds_data();
    void aRunKeepsTheMachineAwakeUntilItEnds();
    void whoKeepsTheMachineAwake_data();
    void whoKeepsTheMachineAwake();
    void aRunShowsItsShareDoneOncePerWholePercentThenClearsIt();
    void aShareDonePastTheWholeIsShownAsTheWhole();
    void aLongRunThatEndsWhileTheOperatorIsElsewhereIsToldOnce_data();
    void aLongRunThatEndsWhileTheOperatorIsElsewhereIsToldOnce();

  private:
    TestBus bus_{TestBus::Kind::Session};
    TestBus system_{TestBus::Kind::System};
    TestNotifications notifications_{bus_.address()};
};

void DesktopServicesTest::initTestCase() {
    QVERIFY(bus_.running());
    QVERIFY(system_.running());
    QVERIFY(notifications_.registered());
}

// From the click to the run's end, however it ends, logind holds a lock for the run: held
// while f02.txt is saved, let go as the run ends (before its failure box is closed).
void DesktopServicesTest::aRunKeepsTheMachineAwakeUntilItEnds_data() {
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QStringList>("savedFiles");
    QTest::newRow("finished") << "finished" << QStringList{"f01.txt", "f02.txt", "f03.txt"};
    QTest::newRow("stop") << "stop" << QStringList{"f01.txt", "f02.txt"};
    QTest::newRow("failure box") << "failure box" << QStringList{"f01.txt", "f02.txt"};
    QTest::newRow("close mid-run") << "close" << QStringList{"f01.txt"};
}

void DesktopServicesTest::aRunKeepsTheMachineAwakeUntilItEnds() {
    QFETCH(QString, ending);
    QFETCH(QStringList, savedFiles);
    TestLogind logind(system_.address(), TestLogind::Answer::Lock);
    TestPortal portal(bus_.address());
    QVERIFY(logind.registered() && portal.registered());
    Operator op;
    op.serveNumbered(3);
    op.server.setSlowBody("f02.txt", 60ms, 8);
    if (ending == u"failure box")
        op.server.setStatusFor("f03.txt", 404);
    bool heldMidRun = false; // the lock came while f02.txt was saved, and was kept
    op.whenShown(QStringLiteral("f02.txt"), [&] {
        TurnUntil([&] { return logind.held() == 1 || !op.program.running(); });
        heldMidRun = op.program.running() && logind.released == 0;
        if (ending == u"stop")
            op.clickSalva();
        else if (ending == u"close")
            op.form1()->close();
    });
    bool letGoUnderTheBox = false;
    op.dialogs.holdBoxesOpenWhile([&] { return !(letGoUnderTheBox = logind.held() == 0); });
    op.runSalva();
    QVERIFY(heldMidRun);
    QTRY_COMPARE(logind.released, 1);
    QCOMPARE(logind.asked, QStringList{kLogindAsked});
    QCOMPARE(portal.asked, QStringList());
    QCOMPARE(letGoUnderTheBox, ending == u"failure box");
    QCOMPARE(op.dialogs.messages.size(), ending == u"failure box" ? 1 : 0);
    QCOMPARE(op.saved(op.destination.path()), savedFiles);
}

// logind first; where it is absent or refuses, the desktop portal; where neither answers, the
// run goes on unkept. A lock that comes after the run's end is let go as it comes.
void DesktopServicesTest::whoKeepsTheMachineAwake_data() {
    QTest::addColumn<std::optional<TestLogind::Answer>>("logind"); // none: no logind
    QTest::addColumn<bool>("portal");
    QTest::addColumn<QStringList>("logindAsked");
    QTest::addColumn<QStringList>("portalAsked");
    using enum TestLogind::Answer;
    const QStringList logind{kLogindAsked}, portal{kPortalAsked}, none;
    QTest::newRow("logind") << std::optional(Lock) << true << logind << none;
    QTest::newRow("logind answers late") << std::optional(Later) << true << logind << none;
    QTest::newRow("logind refuses") << std::optional(Refuse) << true << logind << portal;
    QTest::newRow("no logind") << std::optional<TestLogind::Answer>() << true << none << portal;
    QTest::newRow("neither") << std::optional<TestLogind::Answer>() << false << none << none;
}

void DesktopServicesTest::whoKeepsTheMachineAwake() {
    QFETCH(std::optional<TestLogind::Answer>, logind);
    QFETCH(bool, portal);
    QFETCH(QStringList, logindAsked);
    QFETCH(QStringList, portalAsked);
    std::optional<TestLogind> login1;
    if (logind)
        login1.emplace(system_.address(), *logind);
    std::optional<TestPortal> inhibit;
    if (portal)
        inhibit.emplace(bus_.address());
    Operator op;
    op.serveNumbered(3);
    op.runSalva();
    QCOMPARE(op.caption(), QStringLiteral("Salvataggio Terminato"));
    QCOMPARE(op.saved(op.destination.path()).size(), 3);
    if (login1 && *logind == TestLogind::Answer::Later) {
        QCOMPARE(login1->held(), 0);
        login1->answerLater();
    }
    // Every lock and request made is let go.
    const int locks = logind && *logind != TestLogind::Answer::Refuse ? 1 : 0;
    QTRY_COMPARE(login1 ? login1->released : 0, locks);
    QTRY_COMPARE(inhibit ? inhibit->released : 0, static_cast<int>(portalAsked.size()));
    QCOMPARE(login1 ? login1->asked : QStringList(), logindAsked);
    QCOMPARE(inhibit ? inhibit->asked : QStringList(), portalAsked);
}

// 250 files: a whole percent every two or three of them. The dock is told rising fractions,
// one per whole percent at most, then that the progress is gone.
void DesktopServicesTest::aRunShowsItsShareDoneOncePerWholePercentThenClearsIt() {
    Dock dock(bus_.address());
    QVERIFY(dock.listening);
    Backup backup(250);
    backup.runToEnd();
    dock.untilCleared();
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

// A list without its last separator: three entries over two, 50 %, 100 % and 150 % in the
// window. The dock, which takes 0 to 1, is told 0.5 and 1, then that the progress is gone.
void DesktopServicesTest::aShareDonePastTheWholeIsShownAsTheWhole() {
    Dock dock(bus_.address());
    QVERIFY(dock.listening);
    Backup backup(3);
    backup.server.setListText("f000.txt######f001.txt######f002.txt");
    backup.runToEnd();
    QCOMPARE(backup.form1.findChild<QLabel*>("perc")->text(), QStringLiteral("150%"));
    dock.untilCleared();
    const auto shown = [](double fraction) {
        return QVariantMap{{QStringLiteral("progress"), fraction},
                           {QStringLiteral("progress-visible"), true}};
    };
    QCOMPARE(dock.updates,
             (QList<QVariantMap>{
                 shown(0.5), shown(1.0), {{QStringLiteral("progress-visible"), false}}}));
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
