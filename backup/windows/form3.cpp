/*
 * Builds the login window's column and checks the typed user name and password against the
 * credential file each time "Entra" is pressed. The constructor places the heading, labels, fields
 * and button at fixed heights inside the layout::kLogin column, sets the tab order from user to
 * password to button and puts the focus on the user name. checkLogin reads the credential file,
 * ends the program on a read failure, tells the operator on a mismatch and otherwise hands over
 * through the loggedIn signal.
 */
#include "backup/windows/form3.h"

#include "backup/windows/layout.h"

#include "credentials/credential_file.h"
#include "desktop/controls.h"
#include "desktop/failure_text.h"
#include "desktop/look.h"
#include "shared/text_codec.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ombrix {

using namespace shared;

namespace {

constexpr int kColumnX = layout::kLogin.x;
constexpr int kColumnWidth = layout::kLogin.width;

// Each label is 20 pixels tall and sits right above its field (78 over 98, 136 over 156). index is
// set as a dynamic property on each Label1: 0 for the user name, 1 for the password.
QLabel* FieldLabel(QWidget* window, const QString& text, int index, int y) {
    QLabel* label = controls::Label(window, "Label1", text);
    label->setProperty("index", index);
    label->setGeometry(kColumnX, y, kColumnWidth, 20);
    return label;
}

QLineEdit* Field(QLineEdit* field, int y) {
    field->setGeometry(kColumnX, y, kColumnWidth, 24);
    return field;
}

} // namespace

Form3::Form3(std::filesystem::path programFolder, QWidget* parent)
    : OmbrixWindow(parent), programFolder_(std::move(programFolder)) {
    look::SetUpWindow(this, "Form3", QStringLiteral("Form3"), layout::kWindowWidth,
                      layout::kWindowHeight);
    controls::AddLeftColumn(this, layout::kPicture2Top, "Label2");

    QLabel* heading = look::HeadingLabel(this, "Label3", QStringLiteral("AUTENTIFICAZIONE"));
    heading->setGeometry(kColumnX, 28, kColumnWidth, 30);
    QLabel* userLabel = FieldLabel(this, QStringLiteral("Nome Utente"), 0, 78);
    user_ = Field(controls::TextBox(this, "Nomeutente"), 98);
    userLabel->setBuddy(user_); // names the field for a screen reader
    QLabel* passwordLabel = FieldLabel(this, QStringLiteral("Password"), 1, 136);
    password_ = Field(controls::PasswordBox(this, "Password"), 156);
    passwordLabel->setBuddy(password_);

    enter_ = controls::Button(this, "Command1", QStringLiteral("Entra"));
    enter_->setGeometry(kColumnX, 202, kColumnWidth, 30);
    connect(enter_, &QPushButton::clicked, this, &Form3::checkLogin);

    setTabOrder(user_, password_);
    setTabOrder(password_, enter_);
    user_->setFocus();
}

void Form3::checkLogin() {
    // Read afresh on every press, so a change made meanwhile counts at once.
    const auto read = ReadCredentialFile(programFolder_);
    // A file that cannot be read ends the program instead of counting as a wrong login.
    if (const auto* failure = std::get_if<FileFailure>(&read)) {
        failAndEnd(FailureText(*failure));
        return;
    }
    const auto& stored = std::get<StoredCredentials>(read);
    // Both typed texts go through ToWindows1252 before the comparison, so they are matched against
    // the stored credentials in that encoding.
    if (!CredentialsMatch(stored, ToWindows1252(user_->text()), ToWindows1252(password_->text()))) {
        tell(QStringLiteral("Nome Utente e Password Errati"));
        return;
    }
    handOver(&Form3::loggedIn);
}

} // namespace ombrix
