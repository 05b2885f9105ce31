/*
 * Draws the saved-file lines itself on a scroll area, painting only the rows from first_ down to
 * the viewport's bottom and taking each one from the SavedLines store. The adding methods and
 * replaceText change lines_ and then call changed. changed shifts the view and the selection for
 * lines put on top, asks for a paint at most once until paintEvent clears paintAsked_, and asks
 * scrollBars_ to recompute the bars at most once a frame. updateScrollBars keeps first_ in range,
 * sets the vertical bar in line indices and sets the horizontal bar from the widest line painted
 * so far. The selection is the row range anchor_..cursor_, with -1 meaning none.
 */
#include "backup/windows/saved_files_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace ombrix {

namespace {

const QColor kGreen{0, 192, 0};
// The blank between the frame and the text, as a text box leaves it.
constexpr qreal kMargin = 4;

} // namespace

SavedFilesView::SavedFilesView(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("Elencofile"));
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::black);
    colours.setColor(QPalette::Text, kGreen);
    setPalette(colours);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    // A drag or wheel on the bar leaves end-following mode. updateScrollBars blocks these signals,
    // so its own moves do not.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        atEnd_ = false; // the operator scrolled
        first_ = value;
        viewport()->update();
    });
    updateScrollBars();
}

void SavedFilesView::prependLine(const QString& line) {
    // prepend returns how many lines the piece became, and changed shifts the view and the
    // selection by that count.
    changed(lines_.prepend(line));
}

void SavedFilesView::appendLine(const QString& line) {
    lines_.append(line);
    changed(0);
}

void SavedFilesView::appendInSight(const QString& line) {
    lines_.append(line);
    atEnd_ = true;
    // The view scrolls now, so the paint that changed asks for already shows the new last line.
    first_ = lastPageFirst();
    changed(0);
}

void SavedFilesView::replaceText(const QString& text) {
    lines_.replace(text);
    atEnd_ = false;
    // The old selection rows mean nothing in the new text, so the selection is dropped together
    // with the scroll position and the widest width.
    anchor_ = cursor_ = -1;
    first_ = 0;
    widest_ = 0;
    changed(0);
}

QString SavedFilesView::text() const {
    return lines_.text();
}

// Lines added above the ones on screen push them down only when the first line is on
// screen: an operator who scrolled away keeps what they look at, selection included.
void SavedFilesView::changed(qsizetype linesAbove) {
    if (linesAbove > 0)
        atEnd_ = false;
    // Example: the view starts at row 5 and one line is prepended, so first_ becomes 6 and the
    // same line stays at the top.
    if (linesAbove > 0 && first_ > 0)
        first_ += linesAbove;
    if (linesAbove > 0 && hasSelection()) {
        anchor_ += linesAbove;
        cursor_ += linesAbove;
    }
    // Once a paint is asked for, the lines that follow before it wait for it too.
    if ((first_ == 0 || linesAbove == 0) && !std::exchange(paintAsked_, true))
        viewport()->update();
    // The bars follow through OnceAFrame, so any number of changes within one frame costs a single
    // updateScrollBars.
    scrollBars_.ask();
}

void SavedFilesView::updateScrollBars() {
    const int shown = wholeLinesShown();
    const qsizetype last = lastPageFirst();
    // A line kept in sight stays so when a horizontal bar comes and takes a line's height.
    first_ = atEnd_ ? last : std::min(first_, last);
    QScrollBar* vertical = verticalScrollBar();
    const QSignalBlocker quiet(vertical); // first_ is already where the bar goes
    // The value is clamped because the bar holds ints while line counts are qsizetype.
    vertical->setRange(0, static_cast<int>(std::min<qsizetype>(last, INT_MAX)));
    vertical->setPageStep(shown);
    vertical->setValue(static_cast<int>(first_));
    QScrollBar* horizontal = horizontalScrollBar();
    const int width = viewport()->width();
    // Example: a widest line of 500, margins of 8 and a viewport of 400 give 108 pixels of
    // horizontal scroll. A text narrower than the viewport gives 0.
    horizontal->setRange(0, std::max(0, widest_ + 2 * int(kMargin) - width));
    horizontal->setPageStep(width);
}

qreal SavedFilesView::lineHeight() const {
    const QFontMetricsF metrics(font());
    // Negative leading is ignored, so rows never overlap.
    return metrics.ascent() + metrics.descent() + std::max<qreal>(0, metrics.leading());
}

qsizetype SavedFilesView::lastPageFirst() const {
    return std::max<qsizetype>(0, lines_.count() - wholeLinesShown());
}

int SavedFilesView::wholeLinesShown() const {
    // At least one line is counted, so a very short viewport still scrolls row by row. Example:
    // height 100 and line height 16 give (100 - 4) / 16 = 6 whole lines.
    return std::max(1, static_cast<int>((viewport()->height() - kMargin) / lineHeight()));
}

qsizetype SavedFilesView::lineAt(QPoint point) const {
    const auto offset = static_cast<qsizetype>(std::floor((point.y() - kMargin) / lineHeight()));
    // The result is clamped to existing rows: a point above the top margin gives first_, and one
    // below the text gives the last line. The store always holds at least one line, so count - 1
    // is never negative.
    return std::clamp<qsizetype>(first_ + std::max<qsizetype>(offset, 0), 0, lines_.count() - 1);
}

void SavedFilesView::paintEvent(QPaintEvent*) {
    // This is cleared first, so a line added after this paint starts asks for a new one.
    paintAsked_ = false;
    QPainter painter(viewport());
    const QFontMetricsF metrics(font());
    const qreal height = lineHeight();
    const qreal left = kMargin - horizontalScrollBar()->value();
    const auto [from, to] = std::minmax(anchor_, cursor_);
    // The width before painting, used afterwards to tell whether any row was wider than all
    // before.
    const int widest = widest_;
    qreal top = kMargin;
    // The loop stops at the viewport's bottom, so a paint costs the rows shown, not the length of
    // the list.
    for (qsizetype row = first_; row < lines_.count() && top < viewport()->height(); ++row) {
        const QString line = lines_.line(row);
        widest_ = std::max(widest_, static_cast<int>(std::ceil(metrics.horizontalAdvance(line))));
        const bool selected = hasSelection() && row >= from && row <= to;
        if (selected)
            painter.fillRect(QRectF(0, top, viewport()->width(), height), palette().highlight());
        painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(QPointF(left, top + metrics.ascent()), line);
        top += height;
    }
    // A wider row makes the horizontal range stale, so it is recomputed in the next frame.
    if (widest_ != widest)
        scrollBars_.ask();
}

void SavedFilesView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void SavedFilesView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const qsizetype row = lineAt(event->position().toPoint());
    const bool within =
        hasSelection() && row >= std::min(anchor_, cursor_) && row <= std::max(anchor_, cursor_);
    if (event->button() == Qt::RightButton && within)
        return; // the context menu copies what is selected
    // Shift extends the selection from the existing anchor; otherwise a click starts a new one-row
    // selection. A right click outside the selection also moves it there, so the menu's copy acts
    // on the clicked row.
    if (!(event->modifiers() & Qt::ShiftModifier) || !hasSelection())
        anchor_ = row;
    cursor_ = row;
    viewport()->update();
}

void SavedFilesView::mouseMoveEvent(QMouseEvent* event) {
    // Only a left drag extends a selection that already exists.
    if (!(event->buttons() & Qt::LeftButton) || !hasSelection())
        return QAbstractScrollArea::mouseMoveEvent(event);
    const QPoint point = event->position().toPoint();
    // A drag above or below the viewport scrolls one line per move event, so the selection can
    // reach rows off screen.
    if (point.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (point.y() > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    cursor_ = lineAt(point);
    viewport()->update();
}

void SavedFilesView::keyPressEvent(QKeyEvent* event) {
    // The start and end keys move the bar, and the bar's valueChanged then moves first_ and leaves
    // end-following mode.
    if (event == QKeySequence::Copy)
        copy();
    else if (event == QKeySequence::SelectAll)
        selectAll();
    else if (event == QKeySequence::MoveToStartOfDocument)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    else if (event == QKeySequence::MoveToEndOfDocument)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    else
        QAbstractScrollArea::keyPressEvent(event);
}

void SavedFilesView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copying = menu.addAction(QStringLiteral("Copia"), this, &SavedFilesView::copy);
    copying->setShortcut(QKeySequence::Copy);
    // Copy is disabled without a selection, while select all is always offered.
    copying->setEnabled(hasSelection());
    QAction* all =
        menu.addAction(QStringLiteral("Seleziona tutto"), this, &SavedFilesView::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    menu.exec(event->globalPos());
}

QString SavedFilesView::selectedText() const {
    if (!hasSelection())
        return QString();
    const auto [from, to] = std::minmax(anchor_, cursor_);
    return lines_.text(from, to);
}

void SavedFilesView::selectAll() {
    anchor_ = 0;
    // The list always has at least one line, so cursor_ is never below 0 here.
    cursor_ = lines_.count() - 1;
    viewport()->update();
}

void SavedFilesView::copy() const {
    if (hasSelection())
        QApplication::clipboard()->setText(selectedText());
}

} // namespace ombrix
