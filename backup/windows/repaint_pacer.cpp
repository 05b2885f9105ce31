#include "backup/windows/repaint_pacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace ombrix {

RepaintPacer::RepaintPacer(QWidget* window, PaceClock clock)
    : QObject(window), window_(window), clock_(std::move(clock)) {
    held_.setSingleShot(true);
    connect(&held_, &QTimer::timeout, this, [this] {
        // Low priority, as the window's own requests are posted.
        QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest),
                                    Qt::LowEventPriority);
    });
    window->installEventFilter(this);
}

bool RepaintPacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::UpdateRequest)
        return false;
    const auto now = Now(clock_);
    const auto since = painted_ ? now - *painted_ : std::chrono::steady_clock::duration(kFrame);
    if (since >= kFrame) {
        painted_ = now;
        return false; // painted now
    }
    // The window keeps what needs painting until the request comes again.
    if (!held_.isActive())
        held_.start(RestOfFrame(since));
    return true;
}

} // namespace ombrix
