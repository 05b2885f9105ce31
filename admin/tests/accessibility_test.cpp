// Tavelo as a screen reader gets it, through the accessibility bus from Qt's bridge: every
// window a frame named by its title, every control that takes focus and every picture named.
#include "testsupport/atspi_reader.h"
#include "testsupport/heard_windows.h"
#include "testsupport/tavelo_fixture.h"

class AccessibilityTest : public QObject {
    Q_OBJECT
  private slots:
    void everyWindowIsHeardWhole_data();
    void everyWindowIsHeardWhole();

  private:
    std::unique_ptr<AtspiReader> reader_ = ConnectedReader();
};

void AccessibilityTest::everyWindowIsHeardWhole_data() {
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("title");
    QTest::newRow("Index") << QString() << QStringLiteral("Gestione Utenti");
    QTest::newRow("Genera Utente") << QStringLiteral("Genera") << QStringLiteral("Genera Utente");
    QTest::newRow("the change form") << QStringLiteral("Form1") << QStringLiteral("Form1");
}

// Each window as the operator opens it from Index.
void AccessibilityTest::everyWindowIsHeardWhole() {
    QFETCH(QString, opened);
    QFETCH(QString, title);
    Tavelo tavelo;
    if (opened == u"Form1")
        tavelo.account(QStringLiteral("op"), QStringLiteral("pw"));
    tavelo.start();
    if (opened == u"Genera")
        tavelo.openGenera();
    if (opened == u"Form1")
        tavelo.openForm1();
    ExpectHeardWhole(*reader_, title);
}

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
