/*
 * Types a login into the dialog with simulated keys, either at once or as a step queued on a
 * ModalResponder, which runs it when the dialog appears.
 */
#include "support/logindriver.h"

#include "support/modalresponder.h"
#include "ui/dialogs/logindialog.h"
#include "ui/widgets/loginwidget.h"
#include "ui/widgets/twofactorwidget.h"

#include <QLineEdit>
#include <QTest>

namespace Tillora::Test {

void logInThrough(UI::Dialogs::LoginDialog *dialog, const QString &username, const QString &password,
                  const QString &twoFactorCode)
{
    // Also catches a modal of another type, for which the cast in answerLoginWith() gives null.
    QVERIFY2(dialog, "the modal window is not the login dialog");
    QLineEdit *user = dialog->loginWidget()->usernameEdit();
            QLineEdit *pass = dialog->loginWidget()->passwordEdit();
            user->setFocus();
            QTest::keyClicks(user, username);
            QTest::keyClick(user, Qt::Key_Return);
            QTest::keyClicks(pass, password);
            QTest::keyClick(pass, Qt::Key_Return);
            // The page is checked after Enter on the password, so a code is typed only if that
            // login led to the two-factor page.
            if (!twoFactorCode.isEmpty() && dialog->isTwoFactorPageShown()) {
                QLineEdit *code = dialog->twoFactorWidget()->codeInput();
                QTest::keyClicks(code, twoFactorCode);
                QTest::keyClick(code, Qt::Key_Return);
            }
}

void answerLoginWith(ModalResponder &responder, const QString &username, const QString &password,
                     const QString &twoFactorCode)
{
    // The strings are captured by value because the step runs after this call has returned.
    responder.run(
        [username, password, twoFactorCode](QWidget *modal) {
            logInThrough(qobject_cast<UI::Dialogs::LoginDialog *>(modal), username, password, twoFactorCode);
        },
        QStringLiteral("log in as %1").arg(username));
}

} // namespace Tillora::Test
