// The backup window on its own: its design values, its pacing of paints and the two
// behaviours that are not the run.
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

// Tests Form1 on its own: the names, texts, fonts, colours, sizes and placement of its controls,
// and the tab order. It covers the progress bar, made of barra inside the Shape1 outline with perc
// above, and the RepaintPacer that holds paints to one per frame. It also covers the Salva and
// Cambia Directory buttons and closing the window. The buttons are checked through QSignalSpy on
// saveClicked and changeFolderRequested, with the form's fields unchanged afterwards.
// ScriptedDialogs is queried for whether and how the program ended. kCredit is the text Label4
// must show.
const QString kCredit =
    QStringLiteral("Software di Backup per il software Q.U.O.R. realizzato da:");

template <typename T> T* Child(const QWidget& form, const char* name) {
    return Control<T>(&form, name);
}

QString ListText(const Form1& form) {
    return Child<SavedFilesView>(form, "Elencofile")->text();
}

// Counts the paint events of a widget and keeps the text it last painted.
class PaintCounter : public QObject {
  public:
    // Installed as an event filter on the box, so each paint is counted before the box handles it.
    explicit PaintCounter(QLineEdit* box) : box_(box) { box->installEventFilter(this); }
    int paints = 0;
    QString lastPainted;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            // The text is read at paint time, so lastPainted is what the box last put on screen,
            // not what it holds now.
            lastPainted = box_->text();
        }
        // Returning false lets every paint go on to the box.
        return false;
    }

  private:
    QLineEdit* box_;
};

} // namespace

class Form1Test : public QObject {
    Q_OBJECT
  private slots:
    void showsTheDesignedWindow();
    void controlsHoldTheirDesignValues_data();
    void controlsHoldTheirDesignValues();
    void theRightColumnRunsTopToBottom();
    void everyControlFitsAndIsReadable();
    void theProgressBarIsOneRectangle();
    void paintsAtMostOnceAFrame();
    void salvaStartsNothingYet();
    void cambiaDirectoryOnlyHides();
    void closingTheWindowEndsTheProgram();
};

void Form1Test::showsTheDesignedWindow() {
    Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Form1"));
    // The design size is 615 by 288 pixels, with a white window background.
    QCOMPARE(form.size(), QSize(615, 288));
    QCOMPARE(form.palette().color(QPalette::Window), QColor(Qt::white));
    auto* heading = Child<QLabel>(form, "Label3");
    QVERIFY(heading->font().bold());
    QCOMPARE(heading->font().family(), QStringLiteral("Arial"));
    // The heading is Arial bold at 14.25 points, in dark blue (0, 0, 128).
    QCOMPARE(heading->font().pointSizeF(), 14.25);
    QCOMPARE(heading->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    QCOMPARE(Child<QLabel>(form, "Picture1")->size(), QSize(299, 182));
    QVERIFY(Child<QLabel>(form, "Picture2"));
    QVERIFY(Child<QLabel>(form, "Label4")->alignment() & Qt::AlignHCenter);

    // Command3 first in the tab order, with the focus; the hidden Stato is no stop.
    QCOMPARE(QApplication::focusWidget(), Control<QPushButton>(&form, "Command3"));
    // Tab stops from Command3 run through Text1, Command1, Attuale and Elencofile; the hidden
    // Stato is no stop.
    const QList<QWidget*> order{
        Control<QPushButton>(&form, "Command3"), Control<QLineEdit>(&form, "Text1"),
        Control<QPushButton>(&form, "Command1"), Control<QLineEdit>(&form, "Attuale"),
        Control<SavedFilesView>(&form, "Elencofile")};
    // TabStops walks the focus chain from Command3 and must give exactly this list.
    QCOMPARE(TabStops(Control<QPushButton>(&form, "Command3")), order);
}

void Form1Test::controlsHoldTheirDesignValues_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("Stato") << "Stato"
                           << "0";
    QTest::newRow("Text1") << "Text1"
                           << "Text1";
    QTest::newRow("Command1") << "Command1"
                              << "Cambia Directory";
    QTest::newRow("Attuale") << "Attuale"
                             << "";
    QTest::newRow("Command3") << "Command3"
                              << "Salva";
    QTest::newRow("Label4") << "Label4" << kCredit;
    QTest::newRow("Label3") << "Label3"
                            << "SALVATAGGIO";
    QTest::newRow("Label2") << "Label2"
                            << "I file saranno salvati nell seguente directory";
    QTest::newRow("Label1") << "Label1"
                            << "File Salvati";
    QTest::newRow("perc") << "perc"
                          << "0%";
}

void Form1Test::controlsHoldTheirDesignValues() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    Form1 form;
    const QList<QWidget*> found = form.findChildren<QWidget*>(name);
    // Exactly one widget has each design name.
    QCOMPARE(found.size(), 1);
    QCOMPARE(ShownText(found[0]), text);
    // Of all the named controls only Stato is hidden.
    QCOMPARE(found[0]->isHidden(), name == QStringLiteral("Stato"));
}

void Form1Test::theRightColumnRunsTopToBottom() {
    Form1 form;
    // The right column from top to bottom; each control shares Command3's left edge.
    const char* column[] = {"Label3",     "Label2",  "Text1",  "Label1",
                            "Elencofile", "Attuale", "Shape1", "Command3"};
    const int left = Control<QPushButton>(&form, "Command3")->x();
    // Starting below zero lets the first control's top, at 0 or lower down, pass.
    int bottom = -1;
    for (const char* name : column) {
        const QRect place = Child<QWidget>(form, name)->geometry();
        QCOMPARE(place.left(), left);
        // Each top lies strictly below the bottom of the one before, so no two controls in the
        // column overlap.
        QVERIFY2(place.top() > bottom, name);
        bottom = place.bottom();
    }
    // Command1 to the right of Text1 in its row, the row as wide as the column.
    const QRect text1 = Control<QLineEdit>(&form, "Text1")->geometry();
    const QRect command1 = Control<QPushButton>(&form, "Command1")->geometry();
    // Command1 sits to the right of Text1, covers Text1's height, and ends at the column's right
    // edge.
    QVERIFY(command1.left() > text1.right());
    QVERIFY(command1.top() <= text1.top() && command1.bottom() >= text1.bottom());
    QCOMPARE(command1.right(), Control<QPushButton>(&form, "Command3")->geometry().right());
    for (const char* name : {"Label2", "Elencofile", "Attuale", "Shape1"})
        QCOMPARE(Child<QWidget>(form, name)->width(),
                 Control<QPushButton>(&form, "Command3")->width());
    // The left part: Picture1, then Label4, then Picture2, all left of the column.
    const QRect picture1 = Child<QWidget>(form, "Picture1")->geometry();
    const QRect label4 = Child<QWidget>(form, "Label4")->geometry();
    const QRect picture2 = Child<QWidget>(form, "Picture2")->geometry();
    QVERIFY(picture1.bottom() < label4.top() && label4.bottom() < picture2.top());
    for (const QRect& place : {picture1, label4, picture2})
        QVERIFY(place.right() < left);
}

void Form1Test::everyControlFitsAndIsReadable() {
    Form1 form;
    for (QWidget* child : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QString name = child->objectName();
        // Every direct child lies wholly inside the form.
        QVERIFY2(form.rect().contains(child->geometry()), qPrintable(name));
        const QString text = ShownText(child);
        if (text.isEmpty() || name == QStringLiteral("Label4"))
            continue; // the credit line wraps on two lines, as in the other windows
        const QSize needed = child->sizeHint();
        // The height the control asks for may exceed its given height by at most two pixels.
        QVERIFY2(needed.height() <= child->height() + 2, qPrintable(name));
        // The shown text must be strictly narrower than the control, so none of it is cut.
        QVERIFY2(child->fontMetrics().horizontalAdvance(text) < child->width(), qPrintable(name));
    }
    auto* credit = Child<QLabel>(form, "Label4");
    // The credit label wraps; the height it needs at its own width must fit its given height.
    QVERIFY(credit->heightForWidth(credit->width()) <= credit->height());
}

void Form1Test::theProgressBarIsOneRectangle() {
    Form1 form;
    QCOMPARE(Control<QFrame>(&form, "barra")->objectName(), QStringLiteral("barra"));
    QCOMPARE(Control<QFrame>(&form, "Shape1")->objectName(), QStringLiteral("Shape1"));
    QCOMPARE(Control<QLabel>(&form, "perc")->objectName(), QStringLiteral("perc"));
    // barra starts with exactly the Shape1 rectangle, and perc is centred over it.
    QCOMPARE(Control<QFrame>(&form, "barra")->geometry(),
             Control<QFrame>(&form, "Shape1")->geometry());
    QCOMPARE(Control<QLabel>(&form, "perc")->geometry().center(),
             Control<QFrame>(&form, "Shape1")->geometry().center());
    QVERIFY(Control<QLabel>(&form, "perc")->alignment() & Qt::AlignHCenter);
    QVERIFY(Control<QLabel>(&form, "perc")->alignment() & Qt::AlignVCenter);
    // perc drawn above both, on a transparent background.
    const QObjectList order = form.children();
    // Later siblings are drawn above earlier ones, so perc, made after barra and Shape1, is drawn
    // above both.
    QVERIFY(order.indexOf(Control<QLabel>(&form, "perc")) >
            order.indexOf(Control<QFrame>(&form, "barra")));
    QVERIFY(order.indexOf(Control<QLabel>(&form, "perc")) >
            order.indexOf(Control<QFrame>(&form, "Shape1")));
    QVERIFY(!Control<QLabel>(&form, "perc")->autoFillBackground());
    // barra opaque dark green; Shape1 an outline.
    QVERIFY(Control<QFrame>(&form, "barra")->autoFillBackground());
    QCOMPARE(Control<QFrame>(&form, "barra")->palette().color(QPalette::Window), QColor(0, 64, 0));
    QCOMPARE(Control<QFrame>(&form, "Shape1")->frameShape(), QFrame::Box);
    QVERIFY(!Control<QFrame>(&form, "Shape1")->autoFillBackground());

    // Only the width moves, past the frame too; the last width given, at the next turn of the
    // event loop or when the run asks for what is held back.
    const QRect frame = Control<QFrame>(&form, "Shape1")->geometry();
    form.setBarWidth(frame.width() / 4);
    form.setBarWidth(frame.width() / 2);
    QCoreApplication::processEvents();
    QCOMPARE(Control<QFrame>(&form, "barra")->geometry(),
             QRect(frame.topLeft(), QSize(frame.width() / 2, frame.height())));
    // A width past the frame is kept: 300 for a 200-wide frame. showHeldBack applies it at once,
    // with no turn of the event loop, while Shape1 keeps its rectangle.
    form.setBarWidth(frame.width() * 3 / 2);
    form.showHeldBack();
    QCOMPARE(Control<QFrame>(&form, "barra")->width(), frame.width() * 3 / 2);
    QCOMPARE(Control<QFrame>(&form, "Shape1")->geometry(), frame);
}

// The pacer Form1 makes for itself, on a window of the test's with a clock of its own: each
// change takes a millisecond of it, whatever the machine's load.
void Form1Test::paintsAtMostOnceAFrame() {
    QWidget window;
    auto* attuale = new QLineEdit(&window);
    // The test's clock starts at its epoch and moves only where the loop below adds to it.
    std::chrono::steady_clock::time_point now{};
    // The window is the pacer's parent, so the pacer lives and dies with it.
    new RepaintPacer(&window, [&] { return now; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PaintCounter counter(attuale);
    // Paints before the loop, from the window being shown, are left out of the count.
    const int before = counter.paints;
    // A run's pace: a change, then the event loop turns while a file comes.
    constexpr int kChanges = 3000;
    for (int i = 0; i < kChanges; ++i) {
        attuale->setText(QStringLiteral("Stò salvando: f%1").arg(i));
        QCoreApplication::processEvents();
        // One millisecond per change, so the three thousand changes span three thousand
        // milliseconds of the test's clock.
        now += std::chrono::milliseconds(1);
    }
    // One paint per frame over the span, with two to spare for the frames at the start and the
    // end. A 20 ms frame would give 150 + 2 = 152.
    const int frames = kChanges / kFrame.count() + 2;
    QVERIFY2(counter.paints - before <= frames,
             qPrintable(QStringLiteral("%1 paints in %2 frames").arg(counter.paints).arg(frames)));
    // What changed last is painted once its frame is over, without any further change.
    now += kFrame;
    // TurnUntil turns the event loop until the last text, for change 2999, has been painted.
    TurnUntil([&] { return counter.lastPainted == QStringLiteral("Stò salvando: f2999"); });
}

void Form1Test::salvaStartsNothingYet() {
    Form1 form;
    // Salva emits saveClicked once and changes nothing: Stato, the button's text and perc keep
    // their design values and the window stays open.
    QSignalSpy clicks(&form, &Form1::saveClicked);
    form.show();
    QTest::mouseClick(Control<QPushButton>(&form, "Command3"), Qt::LeftButton);
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(Control<QLineEdit>(&form, "Stato")->text(), QStringLiteral("0"));
    QCOMPARE(Control<QPushButton>(&form, "Command3")->text(), QStringLiteral("Salva"));
    QCOMPARE(Control<QLabel>(&form, "perc")->text(), QStringLiteral("0%"));
    QVERIFY(form.isVisible());
}

void Form1Test::cambiaDirectoryOnlyHides() {
    ScriptedDialogs dialogs;
    Form1 form;
    // Cambia Directory emits changeFolderRequested once and hides the window. The folder text,
    // Stato, Attuale and the list keep what they held, and the program does not end.
    QSignalSpy back(&form, &Form1::changeFolderRequested);
    form.show();
    form.setFolderText(QStringLiteral("/dati"));
    Control<QLineEdit>(&form, "Stato")->setText(QStringLiteral("1"));
    Control<QLineEdit>(&form, "Attuale")->setText(QStringLiteral("Stò salvando: a.jpg"));
    form.prependEntry(QStringLiteral("a.jpg"));
    QTest::mouseClick(Control<QPushButton>(&form, "Command1"), Qt::LeftButton);
    QCOMPARE(back.size(), 1);
    QVERIFY(!form.isVisible());
    QCOMPARE(Control<QLineEdit>(&form, "Text1")->text(), QStringLiteral("/dati"));
    QCOMPARE(Control<QLineEdit>(&form, "Stato")->text(), QStringLiteral("1"));
    QCOMPARE(Control<QLineEdit>(&form, "Attuale")->text(), QStringLiteral("Stò salvando: a.jpg"));
    QCOMPARE(ListText(form), QStringLiteral("a.jpg\r\n"));
    QVERIFY(!dialogs.ended());
}

void Form1Test::closingTheWindowEndsTheProgram() {
    ScriptedDialogs dialogs;
    Form1 form;
    form.show();
    // Closing the window ends the program once, with status 0.
    form.close();
    QCOMPARE(dialogs.endStatuses, QList<int>{0});
}

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
