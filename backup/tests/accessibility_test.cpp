// Ombrix as a screen reader gets it, through the accessibility bus from Qt's bridge: every
// window a frame named by its title, every control that takes focus and every picture named,
// the progress a progress bar that tells each whole percent, a failure an alert.
#include "testsupport/atspi_reader.h"
#include "testsupport/heard_windows.h"
#include "testsupport/ombrix_operator.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

class AccessibilityTest : public QObject {
    Q_OBJECT
  private slots:
    void everyWindowIsHeardWhole_data();
    void everyWindowIsHeardWhole();
    void theProgressIsAProgressBarThatTellsEachWholePercent();
    void aFailureIsAnAlertWithItsWholeText();

  private:
    std::unique_ptr<AtspiReader> reader_ = ConnectedReader();
};

void AccessibilityTest::everyWindowIsHeardWhole_data() {
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("title");
    QTest::newRow("Form3") << 0 << QStringLiteral("Form3");
    QTest::newRow("Form2") << 1 << QStringLiteral("Form2");
    QTest::newRow("Form1") << 2 << QStringLiteral("Form1");
}

// The login, the destination folder and the backup window, each as the operator reaches it.
void AccessibilityTest::everyWindowIsHeardWhole() {
    QFETCH(int, stage);
    QFETCH(QString, title);
    Ombrix ombrix;
    QTemporaryDir destination;
    ombrix.account(QStringLiteral("op"), QStringLiteral("pw"));
    ombrix.remember(destination.path());
    ombrix.program.start();
    if (stage >= 1)
        LogIn(ombrix.program.form3(), QStringLiteral("op"), QStringLiteral("pw"));
    if (stage >= 2)
        QTest::mouseClick(Control<QPushButton>(ombrix.program.form2(), "Command1"), Qt::LeftButton);
    ExpectHeardWhole(*reader_, title);
}

// Twelve files to 100 %: the bar's value rises with perc, one change heard per whole percent,
// and ends at its maximum.
void AccessibilityTest::theProgressIsAProgressBarThatTellsEachWholePercent() {
    Operator op;
    op.serveNumbered(12);
    QVERIFY(reader_->hearValueChanges());
    // A call to the program after the listener is registered: the bridge has heard of it.
    QVERIFY(HeardWindow(*reader_, QStringLiteral("Form1")));
    op.runSalva();
    QCOMPARE(op.caption(), QStringLiteral("Salvataggio Terminato"));
    TurnUntil([this] { return reader_->allValuesRead(); });
    const std::optional<AtspiReader::Node> window = HeardWindow(*reader_, QStringLiteral("Form1"));
    QVERIFY(window);
    const AtspiReader::Node* bar = AtspiReader::Find(*window, QStringLiteral("progress bar"));
    QVERIFY(bar);
    QCOMPARE(bar->value, std::optional<double>(100));
    QCOMPARE(bar->maximum, std::optional<double>(100));
    const QList<std::optional<double>>& heard = reader_->valuesHeard;
    QVERIFY2(!heard.isEmpty() && heard.size() <= 12, qPrintable(QString::number(heard.size())));
    for (qsizetype i = 1; i < heard.size(); ++i)
        QVERIFY(*heard[i - 1] <= *heard[i]);
    QCOMPARE(*heard.last(), 100.0);
    QVERIFY(AtspiReader::Find(*window, QStringLiteral("push button"),
                              QStringLiteral("Salvataggio Terminato")));
}

// The real failure box, read while it is open: an alert that holds the failure's whole text.
void AccessibilityTest::aFailureIsAnAlertWithItsWholeText() {
    const QString text = QStringLiteral("Impossibile leggere il file /x/txt/path.txt: file "
                                        "mancante.\nIl programma termina.");
    QWidget parent;
    parent.show();
    std::optional<AtspiReader::Node> heard;
    QTimer::singleShot(0, this, [&] {
        for (int attempt = 0; attempt < 100 && !heard; ++attempt) { // until the box is heard
            if (const auto app = reader_->application())
                for (const AtspiReader::Node& window : app->children)
                    if (window.showing && window.roleId == AtspiReader::kRoleAlert)
                        heard = window;
            if (!heard)
                QTest::qWait(100);
        }
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    shared::Dialogs::install(nullptr); // the real boxes
    shared::Dialogs::instance().failure(&parent, QStringLiteral("Ombrix"), text);
    QVERIFY(heard);
    QVERIFY2(
        heard->name.contains(text) || heard->description.contains(text) ||
            [&] {
                for (const AtspiReader::Node& child : heard->children)
                    if (child.name.contains(text))
                        return true;
                return false;
            }(),
        qPrintable(heard->name + u'|' + heard->description));
}

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
