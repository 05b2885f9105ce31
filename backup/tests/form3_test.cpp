/*
 * Tests the login window, Form3, on a real installation tree: its designed look, the exact
 * comparison of the typed name and password against the account in txt/backup.txt, and how the
 * program ends when that file is missing, empty, undecodable, a pipe, a device or a planted link.
 * The Login fixture points path.txt at an existing folder and starts the program, so an accepted
 * login goes on to Form2. Each attempt goes through LogIn on Form3, and the scripted dialogs
 * record every message and end status for the checks.
 */
#include "backup/core/text_field.h"
#include "backup/ombrix_program.h"
#include "backup/windows/form2.h"
#include "backup/windows/form3.h"
#include "credentials/credential_file.h"
#include "shared/text_codec.h"
#include "testsupport/control.h"
#include "testsupport/ombrix_fixture.h"
#include "testsupport/scripted_dialogs.h"
#include "testsupport/tab_order.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <sys/stat.h>

using namespace ombrix;
using namespace shared;

namespace {

// The only text shown for refused credentials; a fault in the account file must never produce it.
const QString kWrong = QStringLiteral("Nome Utente e Password Errati");

// The program is started in the constructor, so every test begins with Form3 shown. The account is
// written afterwards, which works because each press reads the file again.
struct Login : Ombrix {
    Login() {
        // A working installation names an existing destination folder.
        remember(folder.file(QStringLiteral("dat")));
        program.start();
    }
    // Looks a line edit up by object name on Form3.
    QLineEdit* field(const char* name) const { return Control<QLineEdit>(program.form3(), name); }
    QPushButton* entra() const { return Control<QPushButton>(program.form3(), "Command1"); }
    void attempt(const QString& user, const QString& password) {
        LogIn(program.form3(), user, password);
    }
    // True only once Form3 is hidden and Form2 both exists and is visible.
    bool inForm2() const {
        return !program.form3()->isVisible() && program.form2() && program.form2()->isVisible();
    }
};

} // namespace

class Form3Test : public QObject {
    Q_OBJECT
  private slots:
    void showsTheDesignedWindow();
    void refusesAnythingButTheExactCredentials_data();
    void refusesAnythingButTheExactCredentials();
    void acceptsAfterFailuresAndFollowsAReplacedAccount();
    void enterInAFieldDoesNotLogIn();
    void aMissingOrDamagedFileEndsTheProgram_data();
    void aMissingOrDamagedFileEndsTheProgram();
    void aPipeOrADeviceInTheFilesPlaceEndsTheProgram_data();
    void aPipeOrADeviceInTheFilesPlaceEndsTheProgram();
    void aLinkAMemberPlantedIsNotFollowed();
    void closingTheWindowEndsTheProgram();
};

// Checks the fixed design: the title, the size, the heading's font and colour, the label texts,
// the pictures, Entra's caption, the masked Password field, both fields as wide as Entra, and the
// tab chain.
void Form3Test::showsTheDesignedWindow() {
    Login login;
    Form3* form = login.program.form3();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QCOMPARE(form->windowTitle(), QStringLiteral("Form3"));
    QCOMPARE(form->size(), QSize(615, 288));
    auto* heading = Control<QLabel>(form, "Label3");
    QCOMPARE(heading->text(), QStringLiteral("AUTENTIFICAZIONE"));
    QVERIFY(heading->font().bold());
    QCOMPARE(heading->font().pointSizeF(), 14.25);
    QCOMPARE(heading->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    // Two labels share the object name Label1; the test expects "Nome Utente" first and "Password"
    // second.
    const auto labels = form->findChildren<QLabel*>(QStringLiteral("Label1"));
    QCOMPARE(labels.size(), 2);
    QCOMPARE(labels[0]->text(), QStringLiteral("Nome Utente"));
    QCOMPARE(labels[1]->text(), QStringLiteral("Password"));
    QCOMPARE(Control<QLabel>(form, "Label2")->text(),
             QStringLiteral("Software di Backup per il software Q.U.O.R. realizzato da:"));
    QCOMPARE(Control<QLabel>(form, "Picture1")->size(), QSize(299, 182));
    QVERIFY(Control<QLabel>(form, "Picture2"));
    QCOMPARE(login.entra()->text(), QStringLiteral("Entra"));
    QCOMPARE(login.field("Password")->echoMode(), QLineEdit::Password);
    // The current style must mask the password with '*'.
    QCOMPARE(
        login.field("Password")
            ->style()
            ->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, login.field("Password")),
        int('*'));
    QCOMPARE(login.field("Nomeutente")->width(), login.entra()->width());
    QCOMPARE(login.field("Password")->width(), login.entra()->width());

    // Tab order: Nomeutente (focus at start), Password, Entra.
    QCOMPARE(QApplication::focusWidget(), login.field("Nomeutente"));
    const QList<QWidget*> order{login.field("Nomeutente"), login.field("Password"), login.entra()};
    QCOMPARE(TabStops(login.field("Nomeutente")), order);
}

// The comparison is exact: a change of letter case, a leading or trailing blank, or one changed
// letter (Perché against Perche) is refused. An account whose name and password are both empty
// accepts only two empty fields, and a single blank is enough to refuse.
void Form3Test::refusesAnythingButTheExactCredentials_data() {
    QTest::addColumn<QString>("storedUser");
    QTest::addColumn<QString>("storedPassword");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    const QString u = QStringLiteral("Mario"), p = QStringLiteral("Perché");
    QTest::newRow("exact") << u << p << u << p << true;
    QTest::newRow("wrong password") << u << p << u << QStringLiteral("Perche") << false;
    QTest::newRow("wrong user") << u << p << QStringLiteral("Luigi") << p << false;
    QTest::newRow("both wrong") << u << p << QStringLiteral("x") << QStringLiteral("y") << false;
    QTest::newRow("letter case") << u << p << QStringLiteral("mario") << p << false;
    QTest::newRow("leading blank") << u << p << QStringLiteral(" Mario") << p << false;
    QTest::newRow("trailing blank") << u << p << QStringLiteral("Mario ") << p << false;
    QTest::newRow("empty fields") << u << p << QString() << QString() << false;
    QTest::newRow("empty account, empty fields")
        << QString() << QString() << QString() << QString() << true;
    QTest::newRow("empty account, a blank")
        << QString() << QString() << QStringLiteral(" ") << QString() << false;
}

// On a refusal the one message is the wrong-credentials text, the typed values stay in the fields,
// and Form3 stays shown. Neither outcome ends the program.
void Form3Test::refusesAnythingButTheExactCredentials() {
    QFETCH(QString, storedUser);
    QFETCH(QString, storedPassword);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    Login login;
    login.account(storedUser, storedPassword);
    login.attempt(user, password);
    QCOMPARE(login.inForm2(), accepted);
    QCOMPARE(login.dialogs.texts(), accepted ? QStringList() : QStringList{kWrong});
    if (!accepted) {
        QCOMPARE(login.dialogs.messages[0].title, QStringLiteral("Ombrix"));
        QCOMPARE(login.field("Nomeutente")->text(), user);
        QCOMPARE(login.field("Password")->text(), password);
        QVERIFY(login.program.form3()->isVisible());
    }
    QVERIFY(!login.dialogs.ended());
}

// Five refusals in a row leave the window usable. Replacing the account while Form3 is open makes
// the old pair fail and the new pair succeed, so the stored account is read on each press. The
// success adds no sixth message.
void Form3Test::acceptsAfterFailuresAndFollowsAReplacedAccount() {
    Login login;
    login.account(QStringLiteral("vecchio"), QStringLiteral("vecchia"));
    for (int i = 0; i < 5; ++i)
        login.attempt(QStringLiteral("vecchio"), QStringLiteral("sbagliata"));
    QCOMPARE(login.dialogs.messages.size(), 5);
    // Replaced while the window stays open: the next press reads the new account.
    login.account(QStringLiteral("nuovo"), QStringLiteral("nuova"));
    login.attempt(QStringLiteral("vecchio"), QStringLiteral("vecchia"));
    QCOMPARE(login.dialogs.messages.size(), 6);
    QVERIFY(!login.inForm2());
    login.attempt(QStringLiteral("nuovo"), QStringLiteral("nuova"));
    QVERIFY(login.inForm2());
    QCOMPARE(login.program.form2()->windowTitle(), QStringLiteral("Form2"));
    QCOMPARE(login.dialogs.messages.size(), 6);
}

// Return and Enter in either field must not log in: no Form2 is made and no message appears, so
// only Entra accepts the credentials.
void Form3Test::enterInAFieldDoesNotLogIn() {
    Login login;
    login.account(QStringLiteral("a"), QStringLiteral("b"));
    login.field("Nomeutente")->setText(QStringLiteral("a"));
    login.field("Password")->setText(QStringLiteral("b"));
    QTest::keyClick(login.field("Password"), Qt::Key_Return);
    QTest::keyClick(login.field("Password"), Qt::Key_Enter);
    QTest::keyClick(login.field("Nomeutente"), Qt::Key_Return);
    QVERIFY(login.program.form3()->isVisible());
    QVERIFY(!login.program.form2());
    QVERIFY(login.dialogs.messages.isEmpty());
}

// A missing file, an empty file and content that does not decode each end the program with a
// failure that names txt/backup.txt and the row's cause.
void Form3Test::aMissingOrDamagedFileEndsTheProgram_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("cause");
    QTest::newRow("missing") << QByteArray() << false << QStringLiteral("non trovato");
    QTest::newRow("empty") << QByteArray() << true << QStringLiteral("danneggiato");
    QTest::newRow("damaged") << QByteArray("\"abc######def\"\r\n") << true
                             << QStringLiteral("danneggiato");
}

void Form3Test::aMissingOrDamagedFileEndsTheProgram() {
    QFETCH(QByteArray, content);
    QFETCH(bool, present);
    QFETCH(QString, cause);
    Login login;
    if (present)
        login.folder.write(QStringLiteral("txt/backup.txt"), content);
    login.attempt(QStringLiteral("a"), QStringLiteral("b"));
    QCOMPARE(
        login.dialogs.failureMismatch(QStringLiteral("Ombrix"),
                                      {login.folder.file(QStringLiteral("txt/backup.txt")), cause}),
        QString());
    // A broken file is reported as a failure, never as wrong credentials.
    QVERIFY(!login.dialogs.texts().join(QString()).contains(kWrong));
    QVERIFY(!login.program.form2());
    // The attempt neither creates a missing file nor removes a present one.
    QCOMPARE(login.folder.exists(QStringLiteral("txt/backup.txt")), present);
}

void Form3Test::aPipeOrADeviceInTheFilesPlaceEndsTheProgram_data() {
    QTest::addColumn<QString>("occupant");
    QTest::newRow("a pipe nobody writes") << "pipe";
    QTest::newRow("a link to /dev/zero") << "zero";
}

// Found at once, without waiting on the pipe or reading the endless device.
void Form3Test::aPipeOrADeviceInTheFilesPlaceEndsTheProgram() {
    QFETCH(QString, occupant);
    Login login;
    const QString file = login.folder.file(QStringLiteral("txt/backup.txt"));
    // Reading a FIFO with no writer can block waiting for one, and /dev/zero never reaches end of
    // file. Both must be refused at once as not being a file.
    if (occupant == u"pipe")
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
    login.attempt(QStringLiteral("a"), QStringLiteral("b"));
    QCOMPARE(login.dialogs.failureMismatch(QStringLiteral("Ombrix"),
                                           {file, QStringLiteral("non è un file")}),
             QString());
    QVERIFY(!login.program.form2());
}

// In the package's txt/, which every member may write, one member's link to another's file is
// refused and named, and the file it leads to is never read.
void Form3Test::aLinkAMemberPlantedIsNotFollowed() {
    Login login;
    login.account(QStringLiteral("a"), QStringLiteral("b"));
    const QString file = login.folder.file(QStringLiteral("txt/backup.txt"));
    // The real account file is moved into dat/ and a link to it is put in its place, so the
    // content would be valid if the link were followed.
    QVERIFY(QFile::rename(file, login.folder.file(QStringLiteral("dat/account"))));
    QVERIFY(QFile::link(login.folder.file(QStringLiteral("dat/account")), file));
    // txt/ is made writable by its group, the case described above; the refusal must name the link
    // and say it is a symbolic link.
    QVERIFY(QFile::setPermissions(login.folder.file(QStringLiteral("txt")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup));
    login.attempt(QStringLiteral("a"), QStringLiteral("b"));
    QCOMPARE(login.dialogs.failureMismatch(QStringLiteral("Ombrix"),
                                           {file, QStringLiteral("collegamento simbolico")}),
             QString());
    QVERIFY(!login.program.form2());
}

// Closing Form3, even after a refused attempt, ends the program with status 0.
void Form3Test::closingTheWindowEndsTheProgram() {
    Login login;
    login.account(QStringLiteral("a"), QStringLiteral("b"));
    login.attempt(QStringLiteral("a"), QStringLiteral("x"));
    login.program.form3()->close();
    QCOMPARE(login.dialogs.endStatuses, QList<int>{0});
}

QTEST_MAIN(Form3Test)
#include "form3_test.moc"
