// The backup run through the real windows of Ombrix, against the real local server:
// login, destination folder, backup window, and the clicks an operator makes.
#include "backup/ombrix_program.h"
#include "backup/run/entry_file.h"
#include "backup/windows/folder_list.h"
#include "backup/windows/form1.h"
#include "backup/windows/form2.h"
#include "backup/windows/form3.h"
#include "backup/windows/saved_files_view.h"
#include "credentials/credential_file.h"
#include "demo_server/quor_server.h"
#include "testsupport/await.h"
#include "testsupport/control.h"
#include "testsupport/fault_proxy.h"
#include "testsupport/ombrix_fixture.h"
#include "testsupport/ombrix_operator.h"
#include "testsupport/scripted_dialogs.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace ombrix;
using namespace shared;

// Each private slot is one Qt Test case, run in declaration order by QTEST_MAIN; a slot with a
// _data slot beside it runs once for each row that _data adds, and fetches that row's columns by
// name.
class BackupWindowRunTest : public QObject {
    Q_OBJECT
  private slots:
    void showsTheRunInTheWindow_data();
    void showsTheRunInTheWindow();
    void theStopClickIsHandledAtOnceAndHonouredAfterTheEntry();
    void changingTheFolderMidRunSendsLaterEntriesThere();
    void theRunGoesOnWhileTheNewFolderBoxIsOpen();
    void closingTheWindowMidRunLeavesNoFileForTheEntryInHand();
    void afterTheWindowIsClosedNothingGoesOut();
    void aWaitToTryAgainIsShownAndACloseEndsIt();
    void aFailedFileIsShownAndEndsTheProgram();
    void anAbsurdNameIsShownShortened();
    void savedEntriesLeaveTheWindowLive_data();
    void savedEntriesLeaveTheWindowLive();
};

// Each row gives the list text the server answers with, where "######" parts the entries, and what
// the window shows after one run: perc, the Salva button's caption, the list, and the bar's width
// as a share of Shape1's.
void BackupWindowRunTest::showsTheRunInTheWindow_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("perc");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("barShare");
    // The list shows the entries last-handled first, each ending in CRLF, then an empty line and
    // the clearing request's answer.
    QTest::newRow("three entries")
        << "f01.txt######f02.txt######f03.txt######"
        << "100%"
        << "Salvataggio Terminato"
        << "f03.txt\r\nf02.txt\r\nf01.txt\r\n\r\n" + kClearingAnswer << 1.0;
    // Without the final separator the run ends at "150%" under "Ferma", with no clearing answer,
    // and the bar is half again as wide as Shape1.
    QTest::newRow("no final separator") << "f01.txt######f02.txt######f03.txt"
                                        << "150%"
                                        << "Ferma"
                                        << "f03.txt\r\nf02.txt\r\nf01.txt\r\n"
                                        << 1.5;
    // A list of one entry and its separator is refused: the failure text goes in the list, not in
    // a box, and perc stays at "0%".
    QTest::newRow("unusable list") << "f01.txt######"
                                   << "0%"
                                   << "Riprendi"
                                   << "Salvataggio Fallito.\r\nEseguire il comando Copia di "
                                      "Sicurezza dal pannello di Quor."
                                   << 1.0;
}

// Three numbered files are served; the list text of the row replaces the server's own.
void BackupWindowRunTest::showsTheRunInTheWindow() {
    QFETCH(QString, list);
    QFETCH(QString, perc);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(double, barShare);
    Operator op;
    op.serveNumbered(3);
    op.server.setListText(list.toStdString());
    // Read before the run, so the check below can see that perc changes its colour exactly when it
    // leaves "0%".
    const QColor before =
        Control<QLabel>(op.form1(), "perc")->palette().color(QPalette::WindowText);
    op.runSalva();
    // No row, the refused list included, opens a box.
    QCOMPARE(op.dialogs.messages.size(), 0);
    QCOMPARE(op.perc(), perc);
    QCOMPARE(op.caption(), caption);
    QCOMPARE(op.listText(), text);
    QCOMPARE(Control<QLineEdit>(op.form1(), "Stato")->text(), QStringLiteral("1"));
    // The bar's width is Shape1's scaled by the row's share and rounded: with Shape1 at 240 px,
    // the 1.5 row wants 360 px.
    QCOMPARE(Control<QFrame>(op.form1(), "barra")->width(),
             qRound(Control<QFrame>(op.form1(), "Shape1")->width() * barShare));
    const QColor after = Control<QLabel>(op.form1(), "perc")->palette().color(QPalette::WindowText);
    QCOMPARE(after != before, perc != u"0%");
    // A second runSalva() after the run ended leaves the button at "Salva" and Stato at "0".
    op.runSalva();
    QCOMPARE(op.caption(), QStringLiteral("Salva"));
    QCOMPARE(Control<QLineEdit>(op.form1(), "Stato")->text(), QStringLiteral("0"));
}

// Stopping mid-run: the click on Salva changes the caption and Stato at once, yet the entry in
// hand is finished before the run stops; a later run resumes after it.
void BackupWindowRunTest::theStopClickIsHandledAtOnceAndHonouredAfterTheEntry() {
    Operator op;
    op.serveNumbered(10);
    // f03.txt's body comes slowly, so the click lands while it is still being saved.
    op.server.setSlowBody("f03.txt", std::chrono::milliseconds(60), 8);
    QString captionAtStop;
    // Read right after the click returns, before the run reaches its next stop check.
    op.whenShown(QStringLiteral("f03.txt"), [&] {
        op.clickSalva();
        captionAtStop = op.caption() + u'/' + Control<QLineEdit>(op.form1(), "Stato")->text();
    });
    op.runSalva();
    QCOMPARE(captionAtStop, QStringLiteral("Salva/0"));
    QCOMPARE(op.caption(), QStringLiteral("Riprendi"));
    // Three of ten saved, f03.txt among them: 3/10 gives "30%".
    QCOMPARE(op.perc(), QStringLiteral("30%"));
    QCOMPARE(op.saved(op.destination.path()), (QStringList{"f01.txt", "f02.txt", "f03.txt"}));
    // Emptied so the counts below see only the resumed run.
    op.server.clearLog();
    op.runSalva();
    QCOMPARE(op.caption(), QStringLiteral("Salvataggio Terminato"));
    // The resumed run asks nothing for f03.txt, which it saved before the stop, and goes on from
    // f04.txt.
    QCOMPARE(op.server.countOf("/quor/img_upload/f03.txt"), 0);
    QCOMPARE(op.server.countOf("/quor/img_upload/f04.txt"), 1);
    QCOMPARE(op.saved(op.destination.path()).size(), 10);
    QVERIFY(op.listText().endsWith(QStringLiteral("\r\n") + kClearingAnswer));
}

// "Cambia Directory" mid-run shows Form2 and hides Form1; a folder chosen there takes the entries
// that come after the one in hand.
void BackupWindowRunTest::changingTheFolderMidRunSendsLaterEntriesThere() {
    Operator op;
    op.serveNumbered(4);
    op.server.setSlowBody("f02.txt", std::chrono::milliseconds(40), 5);
    QTemporaryDir other;
    op.whenShown(QStringLiteral("f02.txt"), [&] {
        QTest::mouseClick(Control<QPushButton>(op.form1(), "Command1"),
                          Qt::LeftButton); // "Cambia Directory"
        QVERIFY(op.program.form2()->isVisible());
        QVERIFY(!op.form1()->isVisible());
        op.program.form2()->folderList()->setCurrentFolder(other.path());
    });
    op.runSalva();
    // f02.txt was in hand when the folder changed, so it still lands in the first folder.
    QCOMPARE(op.saved(op.destination.path()), (QStringList{"f01.txt", "f02.txt"}));
    QCOMPARE(op.saved(other.path()), (QStringList{"f03.txt", "f04.txt"}));
    QVERIFY(op.program.form2()->isVisible());
    // Form2 stays shown after the run; only after advance() is Form1 back, with Text1 holding the
    // new folder.
    op.advance();
    QVERIFY(op.form1()->isVisible());
    QCOMPARE(Control<QLineEdit>(op.form1(), "Text1")->text(), other.path());
    QCOMPARE(op.perc(), QStringLiteral("100%"));
}

// The operator goes back mid-run and opens "Crea Cartella": the run does not wait for the box.
void BackupWindowRunTest::theRunGoesOnWhileTheNewFolderBoxIsOpen() {
    Operator op;
    op.serveNumbered(4);
    op.server.setSlowBody("f02.txt", std::chrono::milliseconds(40), 5);
    // The name the next prompt is answered with, which becomes the new folder.
    op.dialogs.setNextAnswer(QStringLiteral("nuova"));
    // Each box stays open while the program runs, so the click on Command2 returns only after the
    // run has ended inside the box's own event loop.
    op.dialogs.holdBoxesOpenWhile([&] { return op.program.running(); });
    bool endedWhileOpen = false;
    op.whenShown(QStringLiteral("f02.txt"), [&] {
        QTest::mouseClick(Control<QPushButton>(op.form1(), "Command1"),
                          Qt::LeftButton); // "Cambia Directory"
        QTest::mouseClick(Control<QPushButton>(op.program.form2(), "Command2"), Qt::LeftButton);
        // Read as soon as the click returns: false here would mean the box closed before the run
        // ended.
        endedWhileOpen = !op.program.running(); // the box has just closed
    });
    op.runSalva();
    QCOMPARE(op.dialogs.prompts.size(), 1);
    QVERIFY(endedWhileOpen);
    QCOMPARE(op.dialogs.messages.size(), 1); // the notice before the name is asked
    QVERIFY(!op.dialogs.messages[0].failure);
    QCOMPARE(op.saved(op.destination.path()).size(), 4);
    // The new folder is made inside the destination folder.
    QVERIFY(QDir(op.destination.filePath(QStringLiteral("nuova"))).exists());
    // The run ended whole, so the clearing request goes out once.
    QCOMPARE(op.server.countOf(QuorServer::kClearingPath), 1);
}

// Closing Form1 while f02.txt's body is still arriving ends the program with status 0, with no
// box, and leaves nothing of f02.txt in the folder.
void BackupWindowRunTest::closingTheWindowMidRunLeavesNoFileForTheEntryInHand() {
    Operator op;
    op.serveNumbered(3);
    op.server.setSlowBody("f02.txt", std::chrono::milliseconds(60), 8);
    // Closed from inside the run, while f02.txt is in hand.
    op.whenShown(QStringLiteral("f02.txt"), [&] { op.form1()->close(); });
    op.runSalva();
    QCOMPARE(op.dialogs.endStatuses, QList<int>{0});
    QCOMPARE(op.dialogs.messages.size(), 0);
    QCOMPARE(op.saved(op.destination.path()), QStringList{"f01.txt"});
    // Asked for ahead of its turn at most, before the close; never again after it.
    QVERIFY(op.server.countOf("/quor/img_upload/f03.txt") <= 1);
    QCOMPARE(op.server.countOf(QuorServer::kClearingPath), 0);
}

// A close ends the program: whatever still runs on its way out sends nothing, the clearing
// request least of all.
void BackupWindowRunTest::afterTheWindowIsClosedNothingGoesOut() {
    // The window is closed before any run; a runSalva() after it must reach the server with
    // nothing.
    Operator op;
    op.serveNumbered(2);
    op.form1()->close();
    QCOMPARE(op.dialogs.endStatuses, QList<int>{0});
    op.runSalva();
    // Not even the list is asked for.
    QCOMPARE(op.server.requests().size(), 0u);
    QCOMPARE(op.saved(op.destination.path()), QStringList());
}

// f02.txt is answered "not now, in a minute": Attuale says so while the window stays live, and
// closing the window ends the program there and then, with nothing more sent.
void BackupWindowRunTest::aWaitToTryAgainIsShownAndACloseEndsIt() {
    // A FaultProxy sits between the program and the server, and the program is pointed at it, so
    // each request passes through onRequest first.
    Operator op;
    op.serveNumbered(3);
    FaultProxy proxy(static_cast<quint16>(op.server.port()));
    op.serverAt(proxy.baseUrl());
    proxy.onRequest = [&](const QByteArray& request) {
        // The trailing space matches only the request line's path as it ends, so a name such as
        // "f02.txt.bak" would not trip the fault.
        if (request.contains("/f02.txt "))
            proxy.inject({FaultProxy::Fault::Kind::Status, 503, 60, 0});
    };
    // The exact text Attuale must show while the program waits to try f02.txt again.
    const QString note = QStringLiteral("Stò salvando: f02.txt — il server ha risposto con lo "
                                        "stato HTTP 503, nuovo tentativo fra 60 s");
    QString shown;
    // Polls Attuale every millisecond during the run; at the first match it stops and closes
    // Form1, ending the program in the wait.
    auto* watcher = new QTimer(op.form1());
    QObject::connect(watcher, &QTimer::timeout, watcher, [&] {
        shown = Control<QLineEdit>(op.form1(), "Attuale")->text();
        if (shown == note) {
            watcher->stop();
            op.form1()->close();
        }
    });
    watcher->start(1);
    op.runSalva();
    QCOMPARE(shown, note);
    QCOMPARE(op.dialogs.endStatuses, QList<int>{0});
    QCOMPARE(op.dialogs.messages.size(), 0);
    // Only three requests reach the proxy: the close ends the wait, so f02.txt is never tried
    // again.
    QCOMPARE(proxy.requests(), 3); // the list, f01.txt, f02.txt once
    QCOMPARE(op.saved(op.destination.path()), QStringList{"f01.txt"});
    QCOMPARE(op.server.countOf(QuorServer::kClearingPath), 0);
}

// A 404 for f02.txt opens one failure box titled "Ombrix" that names the status, ends the program
// with status 1, and leaves only f01.txt saved.
void BackupWindowRunTest::aFailedFileIsShownAndEndsTheProgram() {
    Operator op;
    op.serveNumbered(3);
    op.server.setStatusFor("f02.txt", 404);
    op.runSalva();
    QCOMPARE(op.dialogs.messages.size(), 1);
    QCOMPARE(op.dialogs.messages[0].title, QStringLiteral("Ombrix"));
    QVERIFY(op.dialogs.messages[0].failure);
    QVERIFY(op.dialogs.messages[0].text.contains(QStringLiteral("404")));
    QCOMPARE(op.dialogs.endStatuses, QList<int>{1});
    QCOMPARE(op.saved(op.destination.path()), QStringList{"f01.txt"});
    QCOMPARE(op.server.countOf(QuorServer::kClearingPath), 0);
}

// An 8 MiB name in the list: refused at once, and laid out nowhere whole.
void BackupWindowRunTest::anAbsurdNameIsShownShortened() {
    // The absurd name is 8 << 20, that is 8,388,608 characters of 'n', set between two f01.txt
    // entries.
    Operator op;
    op.serveNumbered(1);
    const QString absurd(8 << 20, u'n');
    op.server.setListText(("f01.txt######" + absurd + "######f01.txt######").toStdString());
    op.runSalva();
    QCOMPARE(op.dialogs.messages.size(), 1);
    QVERIFY(op.dialogs.messages[0].text.contains(QStringLiteral("troppo lungo")));
    // The box, Attuale and the list each show under twice kShownLength characters, so the name
    // reaches none of them whole.
    QVERIFY(op.dialogs.messages[0].text.size() < 2 * kShownLength);
    QVERIFY(Control<QLineEdit>(op.form1(), "Attuale")->text().size() < 2 * kShownLength);
    QVERIFY(op.listText().size() < 2 * kShownLength);
    QCOMPARE(op.dialogs.endStatuses, QList<int>{1});
    QCOMPARE(op.server.countOf(QuorServer::kClearingPath), 0);
}

// A run over entries saved already waits on no request, yet the stop click, "Cambia
// Directory" and closing the window are handled while it goes, between two entries.
void BackupWindowRunTest::savedEntriesLeaveTheWindowLive_data() {
    // click is the object name of the button to press, or "close" to close Form1.
    QTest::addColumn<QString>("click");
    QTest::newRow("stop") << "Command3";
    QTest::newRow("Cambia Directory") << "Command1";
    QTest::newRow("close") << "close";
}

// 20000 entries are listed whose files are there already, so the final count stays whole whichever
// click comes; the callback records what Attuale shows at the moment of the click.
void BackupWindowRunTest::savedEntriesLeaveTheWindowLive() {
    QFETCH(QString, click);
    Operator op;
    constexpr int kEntries = 20000;
    const QStringList names = op.listSaved(kEntries);
    QString inHand;
    op.whenEntriesGo([&] {
        inHand = Control<QLineEdit>(op.form1(), "Attuale")->text();
        if (click == u"close")
            op.form1()->close();
        else
            QTest::mouseClick(Control<QPushButton>(op.form1(), qPrintable(click)), Qt::LeftButton);
    });
    op.runSalva();
    QVERIFY2(!inHand.isEmpty(), "no event was delivered while the entries were shown");
    // The list shows the last-handled entry first, so its first line is where the run stopped.
    const QString first = op.listText().section(QStringLiteral("\r\n"), 0, 0);
    if (click == u"Command3") {
        // Honoured at the stop check after the entry in hand: it is the last one shown.
        QCOMPARE(op.caption(), QStringLiteral("Riprendi"));
        // The stop is honoured after the entry in hand, so that entry is the last one listed,
        // short of the list's end.
        QCOMPARE(QStringLiteral("Stò salvando: ") + first, inHand);
        QVERIFY(first != names.last());
    } else if (click == u"Command1") {
        QVERIFY(op.program.form2()->isVisible());
        QVERIFY(!op.form1()->isVisible());
        // "Cambia Directory" does not stop the run: it reaches the last name.
        QCOMPARE(first, names.last()); // the run went on to the end
        QCOMPARE(op.caption(), QStringLiteral("Salvataggio Terminato"));
    } else {
        QCOMPARE(op.dialogs.endStatuses, QList<int>{0});
        QCOMPARE(QStringLiteral("Stò salvando: ") + first, inHand);
    }
    QCOMPARE(op.dialogs.messages.size(), 0);
    // Only a run that reached its end, the Command1 case here, sends the clearing request.
    QCOMPARE(op.server.countOf(QuorServer::kClearingPath), click == u"Command1" ? 1 : 0);
    QCOMPARE(op.saved(op.destination.path()).size(), kEntries);
}

// main makes the application and runs every private slot of the test class in turn.
QTEST_MAIN(BackupWindowRunTest)
#include "backup_window_run_test.moc"
