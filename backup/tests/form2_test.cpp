// The destination-folder window in the running program: after a real login, on real
// folders and a real txt/path.txt: its looks, what it loads, and what "Avanti >>" records.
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

// Each slot makes its own Session, logs in as a/b through the real login window, and checks Form2
// against real folders and the real txt/path.txt.
class Form2Test : public QObject {
    Q_OBJECT
  private slots:
    void showsTheDesignedWindowAfterTheLogin();
    void loadsTheRememberedFolder_data();
    void loadsTheRememberedFolder();
    void listsOnlyTheSubfoldersOfADestinationFullOfFiles();
    void aLoadFailureEndsTheProgramWithNoWindow_data();
    void aLoadFailureEndsTheProgramWithNoWindow();
    void avantiRecordsTheCurrentFolderExactly_data();
    void avantiRecordsTheCurrentFolderExactly();
    void avantiWritesOnEveryPress();
    void aFolderThePathFileCannotHoldIsRefused_data();
    void aFolderThePathFileCannotHoldIsRefused();
    void aPathFileThatCannotBeWrittenEndsTheProgram();
};

// Checks the window's fixed design after the login. That covers the title, the 615×288 size, the
// white background, the heading's font and colour, the label texts, the two pictures, and the
// button captions.
void Form2Test::showsTheDesignedWindowAfterTheLogin() {
    Session session;
    session.logIn();
    QVERIFY(session.onlyForm2Shown());
    Form2* form = session.form2();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QCOMPARE(form->windowTitle(), QStringLiteral("Form2"));
    QCOMPARE(form->size(), QSize(615, 288));
    QCOMPARE(form->palette().color(QPalette::Window), QColor(Qt::white));
    auto* heading = Control<QLabel>(form, "Label3");
    QCOMPARE(heading->text(), QStringLiteral("SALVATAGGIO"));
    QVERIFY(heading->font().bold());
    QCOMPARE(heading->font().pointSizeF(), 14.25);
    QCOMPARE(heading->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    QCOMPARE(Control<QLabel>(form, "Label1")->text(),
             QStringLiteral("Scegli la cartella in cui salvare i file"));
    QCOMPARE(Control<QLabel>(form, "Label2")->text(),
             QStringLiteral("Software di Backup per il software Q.U.O.R. realizzato da:"));
    QCOMPARE(Control<QLabel>(form, "Picture1")->size(), QSize(299, 182));
    QVERIFY(Control<QLabel>(form, "Picture2"));
    QCOMPARE(session.button("Command2")->text(), QStringLiteral("Crea Cartella"));
    QCOMPARE(session.button("Command1")->text(), QStringLiteral("Avanti >>"));

    // One row under the list: Crea Cartella on the left, Avanti >> on the right.
    const QRect create = session.button("Command2")->geometry();
    const QRect next = session.button("Command1")->geometry();
    const QRect list = session.dir1()->geometry();
    QCOMPARE(create.top(), next.top());
    QVERIFY(create.right() < next.left());
    QVERIFY(create.top() > list.bottom());
    QCOMPARE(create.left(), list.left());
    QCOMPARE(next.right(), list.right());
    // Every direct child must lie wholly inside the window's rectangle; a failure message names
    // the child that sticks out.
    for (QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        QVERIFY2(form->rect().contains(child->geometry()), qPrintable(child->objectName()));

    // Dir1 first in the tab order, with the focus.
    QCOMPARE(QApplication::focusWidget(), session.dir1());
    const QList<QWidget*> order{session.dir1(), session.button("Command2"),
                                session.button("Command1")};
    // The tab chain starting at Dir1 must visit exactly these three widgets, in this order.
    QCOMPARE(TabStops(session.dir1()), order);
    QVERIFY(session.dialogs.messages.isEmpty());
}

// In each row, %1 is replaced by the folder's Windows-1252 bytes before the file is written. The
// reader must cope with quotes or none, a missing line end, leading blanks, further fields and
// lines, and one trailing separator, and still yield the folder exactly.
void Form2Test::loadsTheRememberedFolder_data() {
    QTest::addColumn<QByteArray>("content"); // %1 stands for the folder
    QTest::addColumn<QString>("relative");
    QTest::newRow("as written") << QByteArray("\"%1\"\r\n") << "dest";
    QTest::newRow("commas and blanks") << QByteArray("\"%1\"\r\n") << "a, b  c ,d";
    QTest::newRow("accents") << QByteArray("\"%1\"\r\n") << "perché è così";
    QTest::newRow("leading blanks, more after")
        << QByteArray("  \"%1\",\"altro\"\r\nx\r\n") << "dest";
    QTest::newRow("no quotes") << QByteArray("%1\r\n") << "dest";
    QTest::newRow("no line end") << QByteArray("\"%1\"") << "dest";
    QTest::newRow("trailing separator") << QByteArray("\"%1/\"\r\n") << "dest";
}

// The folder is made before the login, because a missing folder ends the program. The same path
// must be both the window's current folder and the folder of Dir1's current item.
void Form2Test::loadsTheRememberedFolder() {
    QFETCH(QByteArray, content);
    QFETCH(QString, relative);
    Session session;
    const QString folder = session.at(relative);
    QVERIFY(QDir().mkpath(folder));
    // path.txt holds Windows-1252 bytes, so "perché è così" is written with one byte per accented
    // letter.
    const QByteArray path = QByteArray::fromStdString(ToWindows1252(folder));
    session.folder.write(kPathFile, content.replace("%1", path));
    session.logIn();
    QVERIFY(session.onlyForm2Shown());
    QCOMPARE(session.form2()->currentFolder(), folder);
    QCOMPARE(FolderList::folderOf(session.dir1()->currentItem()), folder);
    QVERIFY(session.dialogs.messages.isEmpty());
}

// After years of backups the destination holds every saved file beside a few folders: the list
// shows the folders (and links to folders) and nothing else, as Qt's own listing would.
void Form2Test::listsOnlyTheSubfoldersOfADestinationFullOfFiles() {
    Session session;
    QDir destination(session.destination);
    // 20,000 empty files named IMG_00000.jpg to IMG_19999.jpg, each number padded with zeros to
    // five digits.
    for (int i = 0; i < 20'000; ++i)
        QFile(destination.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QChar(u'0'))))
            .open(QIODevice::WriteOnly);
    // ".nascosta" is made but absent from the expected list, so hidden folders must not be shown.
    for (const char* name : {"Beta", "con spazio", "zona è", ".nascosta"})
        QVERIFY(destination.mkdir(QString::fromUtf8(name)));
    // Three links are made: one to a folder, listed as "collegamento"; one to a file; and one
    // pointing at nothing. With the named pipe below, only the first may appear.
    QVERIFY(QFile::link(destination.filePath("sub"), destination.filePath("collegamento")));
    QVERIFY(QFile::link(destination.filePath("IMG_00001.jpg"), destination.filePath("a un file")));
    QVERIFY(QFile::link(destination.filePath("manca"), destination.filePath("rotto")));
    QCOMPARE(::mkfifo(QFile::encodeName(destination.filePath("tubo")).constData(), 0600), 0);
    session.logIn();
    QVERIFY(session.onlyForm2Shown());
    // The order ignores letter case ("altra" before "Beta") and puts "zona è" last.
    const QStringList expected{"altra",      "Beta", "collegamento",
                               "con spazio", "sub",  QStringLiteral("zona è")};
    QStringList shown;
    // The first rows are skipped: there are as many as FolderChain gives for the destination, and
    // the subfolders follow them.
    const int chain = int(FolderChain(session.destination).size());
    for (int row = chain; row < session.dir1()->count(); ++row)
        shown << session.dir1()->item(row)->text();
    QCOMPARE(shown, expected);
    // Subfolders must agree with Qt's listing of directories sorted by name, ignoring case, in
    // locale order.
    QCOMPARE(Subfolders(session.destination),
             destination.entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                                   QDir::Name | QDir::IgnoreCase | QDir::LocaleAware));
}

// remembered is written as the whole path.txt after %1 becomes the temporary base, while "missing"
// deletes the file instead. cause is a text the single failure message must contain.
void Form2Test::aLoadFailureEndsTheProgramWithNoWindow_data() {
    QTest::addColumn<QString>("remembered"); // "missing": no file at all
    QTest::addColumn<QString>("cause");
    QTest::newRow("no path file") << "missing"
                                  << "File non trovato";
    QTest::newRow("empty path file") << ""
                                     << "vuoto";
    QTest::newRow("blanks only") << "   "
                                 << "vuoto";
    QTest::newRow("deleted folder") << "\"%1/cancellata\"\r\n"
                                    << "Cartella non trovata";
    QTest::newRow("a file, not a folder") << "\"%1/file.txt\"\r\n"
                                          << "Cartella non trovata";
    QTest::newRow("relative folder") << "\"dest\"\r\n"
                                     << "Cartella non trovata";
    QTest::newRow("empty folder") << "\"\"\r\n"
                                  << "Cartella non trovata";
}

// "cancellata" is made and then removed, so the deleted-folder row names a path that no longer
// exists. file.txt is a plain file where a folder is expected. A bare relative "dest" and an empty
// quoted name must be refused as well.
void Form2Test::aLoadFailureEndsTheProgramWithNoWindow() {
    QFETCH(QString, remembered);
    QFETCH(QString, cause);
    Session session;
    QVERIFY(QDir().mkpath(session.at(QStringLiteral("cancellata"))));
    if (remembered == QStringLiteral("missing"))
        QVERIFY(QFile::remove(session.folder.file(kPathFile)));
    else
        session.folder.write(kPathFile, QByteArray::fromStdString(ToWindows1252(
                                            remembered.replace("%1", session.base()))));
    QVERIFY(QDir(session.at(QStringLiteral("cancellata"))).removeRecursively());
    QFile(session.at(QStringLiteral("file.txt"))).open(QIODevice::WriteOnly);
    // Read after all setup, so the last check proves that a failed load leaves path.txt unchanged.
    const QByteArray before = session.remembered();

    session.logIn();
    QCOMPARE(session.dialogs.messages.size(), 1);
    const ShownMessage shown = session.dialogs.messages[0];
    QCOMPARE(shown.title, QStringLiteral("Ombrix"));
    QVERIFY(shown.failure);
    QVERIFY2(shown.text.contains(cause), qPrintable(shown.text));
    QVERIFY2(shown.text.contains(session.folder.file(kPathFile)), qPrintable(shown.text));
    QCOMPARE(session.dialogs.endStatuses, QList<int>{1});
    // No window is left visible, and Form1 is never created.
    QVERIFY(!session.program.form3()->isVisible());
    QVERIFY(!session.form2()->isVisible());
    QVERIFY(!session.program.form1());
    QCOMPARE(session.remembered(), before);
}

void Form2Test::avantiRecordsTheCurrentFolderExactly_data() {
    QTest::addColumn<QString>("relative"); // "/" stands for the root
    QTest::newRow("plain") << "dest/sub";
    QTest::newRow("commas and blanks") << "a, b  c ,d";
    QTest::newRow("accents") << "perché è così";
    QTest::newRow("root") << "/";
}

// Points path.txt at the folder, logs in and presses Avanti. The file must then hold exactly one
// quoted line: the folder in Windows-1252 followed by CRLF. For the root that is the five bytes "
// / " CR LF.
void Form2Test::avantiRecordsTheCurrentFolderExactly() {
    QFETCH(QString, relative);
    Session session;
    // The root row uses "/" itself; every other row is made under the temporary base.
    const QString folder = relative == QStringLiteral("/") ? relative : session.at(relative);
    QVERIFY(QDir().mkpath(folder));
    session.remember(folder);
    session.logIn();
    QCOMPARE(session.form2()->currentFolder(), folder);
    session.avanti();
    QCOMPARE(session.remembered(),
             "\"" + QByteArray::fromStdString(ToWindows1252(folder)) + "\"\r\n");
    // é must be stored as the single byte 0xE9, not as a UTF-8 pair.
    if (relative.contains(QStringLiteral("é")))
        QVERIFY(session.remembered().contains('\xE9'));
    QVERIFY(session.onlyForm1Shown());
    QCOMPARE(Control<QLineEdit>(session.program.form1(), "Text1")->text(), folder);

    // Read back unchanged by the next run of the program.
    Session next;
    // A second Session copies the written bytes into its own path.txt, so loading them must give
    // back the same folder.
    next.folder.write(kPathFile, session.remembered());
    next.logIn();
    QCOMPARE(next.form2()->currentFolder(), folder);
    QVERIFY(session.dialogs.messages.isEmpty());
}

// Avanti writes path.txt on every press, even when Form2's folder has not changed since the last
// write.
void Form2Test::avantiWritesOnEveryPress() {
    Session session;
    session.logIn();
    session.avanti();
    // Changed by other means meanwhile: the next press writes the current folder again.
    session.remember(session.at(QStringLiteral("dest/altra")));
    Control<QPushButton>(session.program.form1(), "Command1")->click();
    QVERIFY(session.onlyForm2Shown());
    session.avanti();
    QCOMPARE(session.remembered(), FieldFile(session.destination));
    QVERIFY(session.onlyForm1Shown());
}

// Names that cannot be written into path.txt: characters with no Windows-1252 byte, and a double
// quote inside a field that is written between double quotes.
void Form2Test::aFolderThePathFileCannotHoldIsRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("outside Windows-1252") << "日本";
    QTest::newRow("a double quote") << "un \"nome\"";
}

// Opening such a folder and pressing Avanti shows one message, not a failure, that names the
// folder. path.txt stays unchanged, Form2 stays shown, Form1 is not made, and the program does not
// end. Opening the destination afterwards then goes on as usual.
void Form2Test::aFolderThePathFileCannotHoldIsRefused() {
    QFETCH(QString, name);
    Session session;
    QVERIFY(QDir(session.destination).mkdir(name));
    session.logIn();
    const QString folder = ChildFolder(session.destination, name);
    session.open(folder);
    QCOMPARE(session.form2()->currentFolder(), folder);
    const QByteArray before = session.remembered();
    session.avanti();
    QCOMPARE(session.dialogs.messages.size(), 1);
    const ShownMessage shown = session.dialogs.messages[0];
    QCOMPARE(shown.title, QStringLiteral("Ombrix"));
    QVERIFY(!shown.failure);
    QVERIFY2(shown.text.contains(folder), qPrintable(shown.text));
    QCOMPARE(session.remembered(), before);
    QVERIFY(session.onlyForm2Shown());
    QVERIFY(!session.program.form1());
    QVERIFY(!session.dialogs.ended());

    // Another folder is taken as usual.
    session.open(session.destination);
    session.avanti();
    QCOMPARE(session.remembered(), FieldFile(session.destination));
    QVERIFY(session.onlyForm1Shown());
}

// After the login, txt/path.txt is replaced by a directory, so the write made by Avanti fails. The
// program must show one failure naming the file and end with status 1 before any Form1 exists.
void Form2Test::aPathFileThatCannotBeWrittenEndsTheProgram() {
    Session session;
    session.logIn();
    // A folder in the way of the file: it can be read no more, nor replaced.
    QVERIFY(QFile::remove(session.folder.file(kPathFile)));
    QVERIFY(QDir(session.folder.file(QStringLiteral("txt"))).mkpath(QStringLiteral("path.txt/x")));
    session.avanti();
    QCOMPARE(session.dialogs.messages.size(), 1);
    QVERIFY(session.dialogs.messages[0].failure);
    QVERIFY(session.dialogs.messages[0].text.contains(session.folder.file(kPathFile)));
    QCOMPARE(session.dialogs.endStatuses, QList<int>{1});
    QVERIFY(!session.program.form1());
}

QTEST_MAIN(Form2Test)
#include "form2_test.moc"
