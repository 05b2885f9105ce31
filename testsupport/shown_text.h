// The text a control shows: a label's, a button's caption or a text box's content; empty for
// any other widget. Header-only, for the tests and for the window probe preloaded into an
// installed program, which links nothing else of the test kit.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

inline QString ShownText(const QObject* control) {
    if (auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (auto* box = qobject_cast<const QLineEdit*>(control))
        return box->text();
    return {};
}
