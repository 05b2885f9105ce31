// The backup window's list of saved files on its own: its looks, its edits, its size, its
// selection and copy, and its scrolling.
#include "backup/windows/form1.h"
#include "backup/windows/repaint_pacer.h"
#include "backup/windows/saved_files_view.h"
#include "testsupport/await.h"
#include "testsupport/control.h"
#include "testsupport/scripted_dialogs.h"
#include "testsupport/shown_text.h"
#include "testsupport/tab_order.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace ombrix;
using namespace shared;

namespace {

// Tests the saved-files view Elencofile inside a Form1 window. It covers the view's colours and
// read-only state, and the CR LF text that prependEntry, appendLine and replaceList build
// together. It also covers a flood of a hundred thousand entries, line selection and copying, the
// context menu, and how the vertical scroll bar answers new entries and notes. Each test makes its
// own Form1 and reads the view back through ListText, which gives the view's whole text. Tests
// that click, drag or scroll show the window and wait until it is exposed, so the points they aim
// at land on laid-out lines.
template <typename T> T* Child(const QWidget& form, const char* name) {
    return Control<T>(&form, name);
}

QString ListText(const Form1& form) {
    return Child<SavedFilesView>(form, "Elencofile")->text();
}

qsizetype LineCount(const Form1& form) {
    // One more than the number of CR LF pairs, so a text that ends in CR LF counts an empty last
    // line: "a\r\n" gives 2, and the empty text gives 1.
    return ListText(form).count(QStringLiteral("\r\n")) + 1;
}

} // namespace

class ElencofileTest : public QObject {
    Q_OBJECT
  private slots:
    void elencofileLooksLikeTheDesign();
    void elencofileEdits_data();
    void elencofileEdits();
    void elencofileTakesAHundredThousandEntries();
    void elencofileKeepsEveryCharacterOfAPiece();
    void elencofileLinesAreSelectedAndCopied();
    void elencofileOffersCopiaInItsMenu();
    void elencofileKeepsScrolledLinesInView();
    void elencofileBringsANoteIntoSight_data();
    void elencofileBringsANoteIntoSight();
};

void ElencofileTest::elencofileLooksLikeTheDesign() {
    Form1 form;
    SavedFilesView* list = Control<SavedFilesView>(&form, "Elencofile");
    QCOMPARE(list->objectName(), QStringLiteral("Elencofile"));
    // The design colours: text in green (0, 192, 0) on a black base, with the vertical scroll bar
    // shown even when nothing overflows.
    QCOMPARE(list->palette().color(QPalette::Text), QColor(0, 192, 0));
    QCOMPARE(list->palette().color(QPalette::Base), QColor(Qt::black));
    QCOMPARE(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(ListText(form), QString());
    // The operator cannot type into it.
    list->setFocus();
    // Typing into the focused view must leave its text empty: only the Form1 calls change it.
    QTest::keyClicks(list, QStringLiteral("abc"));
    QCOMPARE(ListText(form), QString());
}

void ElencofileTest::elencofileEdits_data() {
    // The first character of a step picks the Form1 call and the rest is its argument; the loop in
    // elencofileEdits sends any other first character to replaceList.
    QTest::addColumn<QStringList>("steps"); // "+x" prepend, "=x" append, "!x" replace
    QTest::addColumn<QString>("text");
    QTest::newRow("one entry") << QStringList{"+a.jpg"} << "a.jpg\r\n";
    // Each prepended entry goes on top and ends with its own CR LF, so the last entry given is the
    // first line.
    QTest::newRow("newest first") << QStringList{"+a", "+b", "+c"} << "c\r\nb\r\na\r\n";
    // appendLine puts a CR LF before its text, and that follows the entries' own trailing CR LF,
    // so an empty line parts the entries from the answer; the answer itself gets no trailing CR
    // LF.
    QTest::newRow("answer at the bottom")
        << QStringList{"+a", "+b", "=Copie cancellate"} << "b\r\na\r\n\r\nCopie cancellate";
    QTest::newRow("answer of several lines")
        << QStringList{"+a", "=uno\r\ndue"} << "a\r\n\r\nuno\r\ndue";
    // replaceList drops everything shown, the appended answer too, and its text takes the place of
    // the list as given.
    QTest::newRow("failure text replaces all")
        << QStringList{"+a", "=ok", "!Salvataggio Fallito.\r\nEseguire il comando."}
        << "Salvataggio Fallito.\r\nEseguire il comando.";
    // An entry prepended after a replace still goes on top with its CR LF, above the replaced text
    // left as it was.
    QTest::newRow("entries on top of a replaced text")
        << QStringList{"!x\r\ny", "+e"} << "e\r\nx\r\ny";
    // Even on an empty view the appended line is preceded by CR LF, so the text starts with an
    // empty line.
    QTest::newRow("append to empty") << QStringList{"=r"} << "\r\nr";
    QTest::newRow("characters kept") << QStringList{"+a\u00a0b è.jpg"} << "a\u00a0b è.jpg\r\n";
    // A second run's entries go on top of the whole earlier text, not after the earlier answer at
    // the bottom.
    QTest::newRow("a later run on top of the earlier")
        << QStringList{"+a", "=ok", "+a"} << "a\r\na\r\n\r\nok";
    QTest::newRow("a piece of several lines on top")
        << QStringList{"+a", "+x\r\ny"} << "x\r\ny\r\na\r\n";
    QTest::newRow("characters beyond the first plane")
        << QStringList{"+\U0001F600.jpg", "+b"} << "b\r\n\U0001F600.jpg\r\n";
    // Each line alone: half a pair at a line's end never joins the next line's first unit.
    QTest::newRow("half a surrogate pair")
        << QStringList{"+a" + QString(QChar(0xD83D)), "+" + QString(QChar(0xDE00)) + "b"}
        << QStringLiteral(u"\uFFFDb\r\na\uFFFD\r\n");
    // 700,000 copies of a character that takes two UTF-8 bytes give 1,400,000 bytes. The row
    // checks that such a line comes back whole, between its two neighbours.
    const QString wide(700'000, QChar(0x00e8)); // 1.4 MB of UTF-8: longer than a block
    QTest::newRow("a line longer than a block")
        << QStringList{"+a", "+" + wide, "+b"} << "b\r\n" + wide + "\r\na\r\n";
}

void ElencofileTest::elencofileEdits() {
    QFETCH(QStringList, steps);
    QFETCH(QString, text);
    Form1 form;
    for (const QString& step : steps) {
        // mid(1) drops the marker and keeps the rest of the step, CR LF pairs included, as the
        // argument.
        const QString line = step.mid(1);
        if (step.startsWith(QLatin1Char('+')))
            form.prependEntry(line);
        else if (step.startsWith(QLatin1Char('=')))
            form.appendLine(line);
        else
            form.replaceList(line);
    }
    QCOMPARE(ListText(form), text);
}

void ElencofileTest::elencofileTakesAHundredThousandEntries() {
    Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    constexpr int kEntries = 100'000;
    for (int i = 0; i < kEntries; ++i) {
        form.prependEntry(QStringLiteral("cartella/file_%1.jpg").arg(i));
        // Every thousandth entry lets queued events run, so paints and scroll updates happen
        // during the flood instead of only after it.
        if (i % 1000 == 0)
            QCoreApplication::processEvents(); // as the run does while it waits
    }
    form.appendLine(QStringLiteral("fatto"));
    // Each of the 100,000 entries ends in CR LF and appendLine adds one more before "fatto":
    // 100,001 pairs, so 100,002 lines.
    QCOMPARE(LineCount(form), kEntries + 2);
    const QString text = ListText(form);
    // Newest first: entry 99999, prepended last, opens the text, and entry 0 closes the list just
    // above the empty line and the answer.
    QVERIFY(text.startsWith(QStringLiteral("cartella/file_99999.jpg\r\ncartella/file_99998.jpg")));
    QVERIFY(text.endsWith(QStringLiteral("cartella/file_0.jpg\r\n\r\nfatto")));
}

void ElencofileTest::elencofileKeepsEveryCharacterOfAPiece() {
    Form1 form;
    // Only CR LF parts lines: a lone line feed or carriage return stays in its line.
    form.prependEntry(QStringLiteral("a\nb"));
    form.prependEntry(QStringLiteral("c\rd"));
    form.appendLine(QStringLiteral("uno\r\n\r\ndue"));
    // A lone CR or LF stays inside its entry, and the empty line inside the appended text is kept
    // as it was given.
    QCOMPARE(ListText(form), QStringLiteral("c\rd\r\na\nb\r\n\r\nuno\r\n\r\ndue"));
    // The expected text holds five CR LF pairs; the lone CR and LF are not counted, so LineCount
    // gives 6.
    QCOMPARE(LineCount(form), 6);
}

namespace {

// The view's point at the middle of its line `row`, counted from the top of the view.
QPoint LinePoint(SavedFilesView* view, int row) {
    // The point sits 20 pixels in, at the middle of the row's height below 4 pixels at the top.
    // With a font 16 pixels high, row 1 gives y = 4 + 16 + 8 = 28.
    const int height = QFontMetrics(view->font()).height();
    return QPoint(20, 4 + row * height + height / 2);
}

} // namespace

void ElencofileTest::elencofileLinesAreSelectedAndCopied() {
    Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Prepended from e to a, so a.jpg is row 0 and e.jpg row 4.
    for (const char* line : {"e.jpg", "d.jpg", "c.jpg", "b.jpg", "a.jpg"})
        form.prependEntry(QString::fromLatin1(line));
    SavedFilesView* list = Control<SavedFilesView>(&form, "Elencofile");
    QWidget* lines = list->viewport();
    // One click on row 1 selects that whole line, and selectedText gives it without its CR LF.
    QTest::mouseClick(lines, Qt::LeftButton, {}, LinePoint(list, 1));
    QCOMPARE(list->selectedText(), QStringLiteral("b.jpg"));
    // A shift click extends the selection from row 1 down to row 3, both included, joined with CR
    // LF.
    QTest::mouseClick(lines, Qt::LeftButton, Qt::ShiftModifier, LinePoint(list, 3));
    QCOMPARE(list->selectedText(), QStringLiteral("b.jpg\r\nc.jpg\r\nd.jpg"));
    // Ctrl+C copies the selection, CR LF joins and all, to the clipboard.
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("b.jpg\r\nc.jpg\r\nd.jpg"));
    // Dragged upwards from the last line.
    QTest::mousePress(lines, Qt::LeftButton, {}, LinePoint(list, 4));
    // The move is built by hand so that it carries the left button as held while the pointer goes
    // from row 4 to row 2.
    QMouseEvent move(QEvent::MouseMove, LinePoint(list, 2), list->mapToGlobal(LinePoint(list, 2)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(lines, &move);
    QTest::mouseRelease(lines, Qt::LeftButton, {}, LinePoint(list, 2));
    // A drag upwards still gives the lines in top-down order, rows 2 to 4.
    QCOMPARE(list->selectedText(), QStringLiteral("c.jpg\r\nd.jpg\r\ne.jpg"));
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A selects the whole text, the trailing CR LF of the last entry too.
    QCOMPARE(list->selectedText(), ListText(form));
    // Nothing of this is an edit.
    QCOMPARE(ListText(form), QStringLiteral("a.jpg\r\nb.jpg\r\nc.jpg\r\nd.jpg\r\ne.jpg\r\n"));
}

void ElencofileTest::elencofileOffersCopiaInItsMenu() {
    Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.prependEntry(QStringLiteral("b.jpg"));
    form.prependEntry(QStringLiteral("a.jpg"));
    SavedFilesView* list = Control<SavedFilesView>(&form, "Elencofile");
    // Row 1 is b.jpg, the line the menu's copy must put on the clipboard.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, LinePoint(list, 1));
    // The clipboard is cleared first, so the check at the end proves that the menu's action
    // copied.
    QGuiApplication::clipboard()->clear();
    // Collects each action's text from the shown menu, with " (off)" added to any disabled one, so
    // the comparison also proves that both actions are enabled.
    QStringList offered;
    // The menu is modal: it is read and answered once it shows.
    QTimer::singleShot(0, [&] {
        // The timer fires inside the menu's own event loop, once the menu is the active popup; a
        // null menu here fails the test.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction* action : menu->actions())
            offered << action->text() + (action->isEnabled() ? "" : " (off)");
        // The first action, Copia, is triggered before the menu is closed, so the copy happens on
        // the selected line b.jpg.
        menu->actions().first()->trigger();
        menu->close();
    });
    // sendEvent returns only once the menu shown for this event has closed, so offered and the
    // clipboard are filled before the checks below.
    QContextMenuEvent event(QContextMenuEvent::Mouse, LinePoint(list, 1),
                            list->viewport()->mapToGlobal(LinePoint(list, 1)));
    QCoreApplication::sendEvent(list->viewport(), &event);
    QCOMPARE(offered, (QStringList{"Copia", "Seleziona tutto"}));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("b.jpg"));
}

void ElencofileTest::elencofileKeepsScrolledLinesInView() {
    Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // A hundred entries overflow the view, so the scroll bar gets a range to work on.
    for (int i = 0; i < 100; ++i)
        form.prependEntry(QStringLiteral("f%1.jpg").arg(i));
    // The scroll bars follow once a frame.
    QScrollBar* bar = Control<SavedFilesView>(&form, "Elencofile")->verticalScrollBar();
    // The scroll bar is updated once a frame, so the maximum is polled until the range is there.
    QTRY_VERIFY(bar->maximum() > 50);
    // At the top, the newest line shows; scrolled away, the lines looked at stay.
    const int lines = bar->maximum();
    // With the view at the top, one new line raises the maximum by one while the value stays 0, so
    // the newest line stays in sight.
    form.prependEntry(QStringLiteral("f100.jpg"));
    QTRY_COMPARE(bar->maximum(), lines + 1);
    QCOMPARE(bar->value(), 0);
    // With the view scrolled to 10, two new lines above push the value to 12, so the same lines
    // stay in view.
    bar->setValue(10);
    form.prependEntry(QStringLiteral("f101.jpg"));
    form.prependEntry(QStringLiteral("f102.jpg"));
    QTRY_COMPARE(bar->maximum(), lines + 3);
    QCOMPARE(bar->value(), 12);
}

void ElencofileTest::elencofileBringsANoteIntoSight_data() {
    QTest::addColumn<QString>("note");
    QTest::addColumn<int>("scrolledTo"); // where the operator left the view
    // Each of the two notes is tried with the view at the top and scrolled to 40, four rows in
    // all.
    for (const char* note : {"list changed", "clearing refused"}) {
        QTest::addRow("%s, the view at the top", note) << note << 0;
        QTest::addRow("%s, the view scrolled to the middle", note) << note << 40;
    }
}

// Below a hundred entries, a note that the run ended short of what it shows would be out of
// sight: the view moves down to it, wherever the operator left it.
void ElencofileTest::elencofileBringsANoteIntoSight() {
    QFETCH(QString, note);
    QFETCH(int, scrolledTo);
    Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (int i = 0; i < 100; ++i)
        form.prependEntry(QStringLiteral("f%1.jpg").arg(i));
    // The appended answer sits below the hundred entries, at the bottom of the text.
    form.appendLine(QStringLiteral("Copie cancellate dal server."));
    QScrollBar* bar = Control<SavedFilesView>(&form, "Elencofile")->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 50);
    bar->setValue(scrolledTo);
    // The text of the note column picks the Form1 call that adds the note; the second takes an
    // address and a status code.
    if (note == u"list changed")
        form.noteListChanged();
    else
        form.noteClearingRefused(QUrl(QStringLiteral("http://quor.example/x.php")), 503);
    // After the note the view ends at the bottom. The second check shows it really moved from
    // where it was left, from 0 and from 40 alike.
    QTRY_COMPARE(bar->value(), bar->maximum());
    QVERIFY(bar->value() > scrolledTo);
}

QTEST_MAIN(ElencofileTest)
#include "elencofile_test.moc"
