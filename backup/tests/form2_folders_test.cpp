// The destination-folder window in the running program, on real folders: a new folder made
// with "Crea Cartella", the way to the backup window and back, and the program's end.
#include "backup/core/text_field.h"
#include "backup/ombrix_program.h"
#include "backup/tests/form2_session.h"
#include "backup/windows/folder_list.h"
#include "backup/windows/folder_paths.h"
#include "backup/windows/form1.h"
#include "backup/windows/form2.h"
#include "backup/windows/form3.h"
#include "backup/windows/saved_files_view.h"
#include "credentials/credential_file.h"
#include "shared/text_codec.h"
#include "testsupport/control.h"
#include "testsupport/ombrix_fixture.h"
#include "testsupport/scripted_dialogs.h"
#include "testsupport/tab_order.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace ombrix;
using namespace shared;

// Each slot builds its own Session, so every case starts from a fresh temporary destination
// holding "sub" and "altra", the account a/b, and a path.txt that names the destination. No state
// passes from one slot to the next.
class Form2FoldersTest : public QObject {
    Q_OBJECT
  private slots:
    void creaCartella_data();
    void creaCartella();
    void creaCartellaInTheRoot();
    void theRoundTripThroughTheBackupWindow();
    void closingAWindowEndsTheProgram_data();
    void closingAWindowEndsTheProgram();
};

// Rows with fails set expect a second message that reports a failure, names the folder and ends
// the program with status 1. They do so because the name collides with an existing subfolder,
// collides with the nota.txt the test makes, or is not a single plain name ("a/b", ".."). Cancel
// and an empty answer both leave the listing unchanged.
void Form2FoldersTest::creaCartella_data() {
    QTest::addColumn<bool>("answered"); // false: Cancel
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("fails");
    QTest::newRow("cancel") << false << "" << false;
    QTest::newRow("empty") << true << "" << false;
    QTest::newRow("new name") << true << "Nuova" << false;
    QTest::newRow("blanks kept") << true << "  Nuova cartella " << false;
    QTest::newRow("existing subfolder") << true << "sub" << true;
    QTest::newRow("existing file") << true << "nota.txt" << true;
    QTest::newRow("separator") << true << "a/b" << true;
    QTest::newRow("dot dot") << true << ".." << true;
}

// Highlights "altra" without opening it, then answers the name prompt through the scripted
// dialogs. Every row, Cancel included, must show the one prompt and the warning as the first
// message, and must leave "altra" empty.
void Form2FoldersTest::creaCartella() {
    QFETCH(bool, answered);
    QFETCH(QString, answer);
    QFETCH(bool, fails);
    Session session;
    // An empty file is made before the login so the "existing file" row has a plain file to
    // collide with; it is also part of the listing taken below.
    QFile(ChildFolder(session.destination, QStringLiteral("nota.txt"))).open(QIODevice::WriteOnly);
    session.logIn();
    QVERIFY(QTest::qWaitForWindowExposed(session.form2()));
    // Highlighted, not opened: the new folder must not go there.
    const QString altra = ChildFolder(session.destination, QStringLiteral("altra"));
    session.highlight(altra);
    // The single click did move Dir1's current item to "altra", so an empty "altra" afterwards
    // shows that the highlighted row is not where folders are made.
    QCOMPARE(FolderList::folderOf(session.dir1()->currentItem()), altra);
    // Taken before the press so that the success path can add just the new name and compare the
    // whole listing, files included.
    const QStringList before = QDir(session.destination).entryList(QDir::AllEntries);
    // Leaving no answer queued stands for pressing Cancel at the prompt.
    if (answered)
        session.dialogs.setNextAnswer(answer);
    session.creaCartella();

    QCOMPARE(session.dialogs.prompts,
             QStringList{QStringLiteral("Crea Nuova Cartella: Nome della Cartella")});
    QCOMPARE(session.dialogs.messages[0].text, kWarning);
    QCOMPARE(session.dialogs.messages[0].title, QStringLiteral("Ombrix"));
    QVERIFY(!session.dialogs.messages[0].failure);
    QVERIFY(QDir(altra).isEmpty());
    // For a failing row this is the path the failure text must contain, such as the destination
    // followed by "/sub".
    const QString created = ChildFolder(session.destination, answer);
    if (fails) {
        QCOMPARE(session.dialogs.messages.size(), 2);
        QVERIFY(session.dialogs.messages[1].failure);
        QVERIFY2(session.dialogs.messages[1].text.contains(created),
                 qPrintable(session.dialogs.messages[1].text));
        // A failed creation ends the program with status 1 instead of returning to the window.
        QCOMPARE(session.dialogs.endStatuses, QList<int>{1});
        return;
    }
    QCOMPARE(session.dialogs.messages.size(), 1);
    QVERIFY(!session.dialogs.ended());
    // On success the window stays in the destination and does not move into the new folder.
    QCOMPARE(session.form2()->currentFolder(), session.destination);
    QStringList expected = before;
    // An empty answer or Cancel must leave the listing exactly as it was. Otherwise exactly one
    // new directory appears, and it must also show as a row in Dir1.
    if (!answer.isEmpty()) {
        QVERIFY(QFileInfo(created).isDir());
        QVERIFY(session.entry(created));
        expected.append(answer);
        expected.sort();
    }
    // Sorted with the same comparison as expected, so the check depends only on which names exist.
    QStringList after = QDir(session.destination).entryList(QDir::AllEntries);
    after.sort();
    QCOMPARE(after, expected);
    // "Avanti >>" at once records the folder that was current, not the new one.
    session.avanti();
    QCOMPARE(session.remembered(), FieldFile(session.destination));
}

// Answers "bin" while the current folder is "/". Whether the directory already exists or the root
// cannot be written, the outcome is a failure naming "/bin" with a single separator, and an end
// with status 1.
void Form2FoldersTest::creaCartellaInTheRoot() {
    // The root is not writable for most; where it is, nothing is made there.
    Session session;
    session.remember(QStringLiteral("/"));
    session.logIn();
    QCOMPARE(session.form2()->currentFolder(), QStringLiteral("/"));
    session.dialogs.setNextAnswer(QStringLiteral("bin"));
    session.creaCartella();
    QCOMPARE(session.dialogs.messages.size(), 2);
    QVERIFY(session.dialogs.messages[1].text.contains(QStringLiteral("/bin")));
    QVERIFY(!session.dialogs.messages[1].text.contains(QStringLiteral("//bin")));
    QCOMPARE(session.dialogs.endStatuses, QList<int>{1});
}

// Goes to Form1, marks its Stato field and saved-file list, rewrites path.txt to name "altra", and
// returns with Form1's Command1. It then opens "sub" and presses Avanti again. Form1 must come
// back as the same object with the marks kept and Text1 now showing "sub".
void Form2FoldersTest::theRoundTripThroughTheBackupWindow() {
    Session session;
    session.logIn();
    session.avanti();
    QVERIFY(session.onlyForm1Shown());
    Form1* form1 = session.program.form1();
    QCOMPARE(Control<QLineEdit>(form1, "Text1")->text(), session.destination);
    // These marks survive only if Form1 is hidden and shown again rather than rebuilt.
    Control<QLineEdit>(form1, "Stato")->setText(QStringLiteral("1"));
    form1->prependEntry(QStringLiteral("a.jpg"));

    // Changed by other means: the window shows the folder last opened all the same.
    session.remember(session.at(QStringLiteral("dest/altra")));
    Control<QPushButton>(form1, "Command1")->click();
    QVERIFY(session.onlyForm2Shown());
    QCOMPARE(session.form2()->currentFolder(), session.destination);
    QVERIFY(QTest::qWaitForWindowExposed(session.form2()));
    const QString sub = ChildFolder(session.destination, QStringLiteral("sub"));
    session.open(sub);
    QCOMPARE(session.form2()->currentFolder(), sub);
    session.avanti();

    QVERIFY(session.onlyForm1Shown());
    // Same pointer: returning from Form2 reuses the Form1 made by the first press.
    QCOMPARE(session.program.form1(), form1);
    QCOMPARE(session.remembered(), FieldFile(sub));
    QCOMPARE(Control<QLineEdit>(form1, "Text1")->text(), sub);
    QCOMPARE(Control<QLineEdit>(form1, "Stato")->text(), QStringLiteral("1"));
    // The saved-file list ends each entry with CRLF, so one entry reads "a.jpg\r\n".
    QCOMPARE(Control<SavedFilesView>(form1, "Elencofile")->text(), QStringLiteral("a.jpg\r\n"));
    QVERIFY(session.dialogs.messages.isEmpty());
    QVERIFY(!session.dialogs.ended());
}

// Closing either window must end the program with status 0, whether or not Form1 was ever shown.
void Form2FoldersTest::closingAWindowEndsTheProgram_data() {
    QTest::addColumn<bool>("inForm1");
    QTest::newRow("Form2") << false;
    QTest::newRow("Form1") << true;
}

void Form2FoldersTest::closingAWindowEndsTheProgram() {
    QFETCH(bool, inForm1);
    Session session;
    session.logIn();
    if (inForm1) {
        session.avanti();
        session.program.form1()->close();
    } else {
        session.form2()->close();
    }
    // A plain close is a normal end: status 0 and no message, unlike the failures above, which end
    // with 1.
    QCOMPARE(session.dialogs.endStatuses, QList<int>{0});
    QVERIFY(session.dialogs.messages.isEmpty());
}

QTEST_MAIN(Form2FoldersTest)
#include "form2_folders_test.moc"
