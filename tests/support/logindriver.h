#pragma once

// Drives the program's login dialog the way a cashier does, as a queued
// answer of a ModalResponder: user name, Enter, password, Enter, and the
// two-factor code when one is given.

#include <QString>

namespace Tillora::UI::Dialogs {
class LoginDialog;
}

namespace Tillora::Test {

class ModalResponder;

// Types into a login dialog that is showing.
void logInThrough(UI::Dialogs::LoginDialog *dialog, const QString &username, const QString &password,
                  const QString &twoFactorCode = QString());

void answerLoginWith(ModalResponder &responder, const QString &username, const QString &password,
                     const QString &twoFactorCode = QString());

} // namespace Tillora::Test
