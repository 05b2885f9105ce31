/*
 * Helpers that create named child widgets on a window, which owns them through Qt parenting, and
 * lay out the shared left column of pictures. Object names come from Latin-1 C strings.
 */
#include "desktop/controls.h"

#include "desktop/look.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace shared {

namespace controls {

QLabel* Label(QWidget* window, const char* name, const QString& text) {
    auto* label = new QLabel(text, window);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLineEdit* TextBox(QWidget* window, const char* name, const QString& text) {
    auto* box = new QLineEdit(text, window);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QLineEdit* PasswordBox(QWidget* window, const char* name) {
    QLineEdit* box = TextBox(window, name);
    box->setEchoMode(QLineEdit::Password);
    // The stylesheet sets the masking character by its Unicode code point.
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    return box;
}

QPushButton* Button(QWidget* window, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, window);
    button->setObjectName(QString::fromLatin1(name));
    // Neither flag is set, so pressing Enter in a text box does not press the button.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

void AddLeftColumn(QWidget* window, int picture2Top, const char* creditName) {
    // Each picture is named with what it reads, for a screen reader: it names the program and
    // its maker, which nothing else on the window says.
    QLabel* picture1 = look::PictureLabel(window, "Picture1", look::Picture1());
    picture1->setAccessibleName(QStringLiteral("Q.U.O.R. copie di sicurezza"));
    picture1->move(8, 8);
    // The credit text appears only when a name is given, under the first picture and as wide as
    // it.
    if (creditName) {
        QLabel* credit =
            Label(window, creditName,
                  QStringLiteral("Software di Backup per il software Q.U.O.R. realizzato da:"));
        credit->setWordWrap(true);
        credit->setAlignment(Qt::AlignCenter);
        credit->setGeometry(8, 192, picture1->width(), 30);
    }
    QLabel* picture2 = look::PictureLabel(window, "Picture2", look::Picture2());
    picture2->setAccessibleName(QStringLiteral("Studio Ombra, software per archivi"));
    // Centred under the first picture: widths 180 and 120 give x = 8 + 30 = 38.
    picture2->move(8 + (picture1->width() - picture2->width()) / 2, picture2Top);
}

} // namespace controls

} // namespace shared
