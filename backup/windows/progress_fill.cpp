/*
 * Presents ProgressFill to assistive technology as a progress bar whose value is its whole
 * percentage. The constructor installs an accessibility factory once per process, and that factory
 * wraps each ProgressFill in an AccessibleFill. The wrapper answers the value interface from
 * percent() with a range of 0 to 100. setPercent announces each change with a value-change event.
 */
#include "backup/windows/progress_fill.h"

#include <QAccessibleWidget>

namespace ombrix {

namespace {

class AccessibleFill : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit AccessibleFill(ProgressFill* fill)
        : QAccessibleWidget(fill, QAccessible::ProgressBar) {}

    // Only the value interface is added; every other kind is answered as for any widget.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    // Named with the window's heading: the bar is how far the saving is.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return QStringLiteral("Salvataggio");
        if (kind == QAccessible::Value)
            return QString::number(fill()->percent()) + u'%';
        return QAccessibleWidget::text(kind);
    }
    QVariant currentValue() const override { return fill()->percent(); }
    void setCurrentValue(const QVariant& /*value*/) override {} // only the run moves it
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

  private:
    ProgressFill* fill() const { return static_cast<ProgressFill*>(widget()); }
};

QAccessibleInterface* FillAsProgressBar(const QString& /*className*/, QObject* object) {
    auto* fill = qobject_cast<ProgressFill*>(object);
    return fill ? new AccessibleFill(fill) : nullptr;
}

} // namespace

ProgressFill::ProgressFill(QWidget* parent) : QFrame(parent) {
    // The function-local static runs the installation once, however many fills are made. The
    // factory returns null for any other object, so Qt uses its usual interfaces there.
    static const bool installed = [] {
        QAccessible::installFactory(&FillAsProgressBar);
        return true;
    }();
    Q_UNUSED(installed);
}

void ProgressFill::setPercent(int percent) {
    // An unchanged value sends no event, so a screen reader hears only real moves of the shown
    // whole percent.
    if (percent == percent_)
        return;
    percent_ = percent;
    QAccessibleValueChangeEvent changed(this, percent);
    QAccessible::updateAccessibility(&changed);
}

} // namespace ombrix
