// The login dialog against the development middleware: password page,
// two-factor verification and first set-up, and the ways out of it.
#include "config/configmanager.h"
#include "devmiddleware/devmiddleware.h"
#include "devmiddleware/totp.h"
#include "services/auth/authmanager.h"
#include "services/session/sessionmanager.h"
#include "support/approvalrecorder.h"
#include "support/closedport.h"
#include "support/hostileserver.h"
#include "support/logcapture.h"
#include "support/modalresponder.h"
#include "support/testenvironment.h"
#include "support/testkeys.h"
#include "support/tlsserver.h"
#include "ui/dialogs/logindialog.h"
#include "ui/widgets/loginwidget.h"
#include "ui/widgets/twofactorwidget.h"

#include <QtTest>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <memory>

using Tillora::DevMiddleware::ScriptedReply;
using Tillora::DevMiddleware::Server;
using Tillora::Services::Auth::AuthManager;
using Tillora::UI::Dialogs::LoginDialog;
using Tillora::UI::Widgets::LoginWidget;
using Tillora::UI::Widgets::TwoFactorWidget;
namespace Totp = Tillora::DevMiddleware::Totp;

namespace {
// Codes of users who already have two-factor login go here, first codes during set-up to
// VerifySetupPath. The tests script refusals for both and count the tries.
const QString VerifyPath = QStringLiteral("/api/v1/login/verify-2fa");
const QString VerifySetupPath = QStringLiteral("/api/v1/two-factor/verify-setup");
// Expected when the password is accepted but the session names no machine.
const QString NoMachineText =
    QStringLiteral("Invalid session data: No machine assigned. Please contact administrator.");
} // namespace

// Each test, and each data row, gets its own middleware server and dialog, while AuthManager and
// SessionManager are shared by the whole process and are cleared in cleanup(). The accounts
// differ: kasir1 logs in with the password alone, kasir3 is asked for a code, and kasir2 has to
// set up two-factor login first.
class TestLoginDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<Server> m_server;
    std::unique_ptr<LoginDialog> m_dialog;

    LoginWidget *page() const { return m_dialog->loginWidget(); }
    TwoFactorWidget *codePage() const { return m_dialog->twoFactorWidget(); }

    // Works out the code the server expects: looks up the user's secret, decodes it from base32
    // and uses the server's clock, not the machine's, moved by offsetSeconds. The user has to
    // exist on the server, since the lookup result is used directly.
    QString codeFor(const QString &username, qint64 offsetSeconds = 0) const
    {
        const auto user = m_server->findUserByName(username);
        const QByteArray key = Totp::base32Decode(user->value(QStringLiteral("two_factor_secret")).toString());
        return Totp::code(key, m_server->now().toSecsSinceEpoch() + offsetSeconds);
    }

    // Types into the page as a cashier would and presses Enter in the password field.
    void logIn(const QString &username, const QString &password)
    {
        QTest::keyClicks(page()->usernameEdit(), username);
        QTest::keyClick(page()->usernameEdit(), Qt::Key_Return);
        QTest::keyClicks(page()->passwordEdit(), password);
        // The tests read the outcome right after this call, so the dialog has to finish the
        // request before the key click returns.
        QTest::keyClick(page()->passwordEdit(), Qt::Key_Return);
    }

    void sendCode(const QString &code)
    {
        // The field takes six characters at most, so leftovers would crowd out the end of the new
        // code.
        codePage()->codeInput()->clear();
        QTest::keyClicks(codePage()->codeInput(), code);
        QTest::keyClick(codePage()->codeInput(), Qt::Key_Return);
    }

private slots:
    void initTestCase() { Tillora::Test::useApplicationIdentity(); }

    void init()
    {
        m_server = std::make_unique<Server>();
        QVERIFY(Tillora::Test::startMiddleware(*m_server));
        m_dialog = std::make_unique<LoginDialog>();
        m_dialog->show();
        // Needed for the hasFocus() checks, which hold only in the active window.
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
    }

    void cleanup()
    {
        // The dialog goes first because it reacts to logout() by resetting its pages. The login
        // and the session live in singletons and would otherwise carry over to the next test.
        m_dialog.reset();
        AuthManager::instance()->logout();
        Tillora::Services::Session::SessionManager::instance()->clearSession();
        m_server.reset();
    }

    void enterInUserNameMovesToPassword()
    {
        QTest::keyClicks(page()->usernameEdit(), QStringLiteral("kasir1"));
        QVERIFY(page()->usernameEdit()->hasFocus());
        // Both the page's signal and the server's list of requests are checked, so a login sent by
        // another way than the signal would show as well.
        QSignalSpy requested(page(), &LoginWidget::loginRequested);
        QTest::keyClick(page()->usernameEdit(), Qt::Key_Return);
        QVERIFY(page()->passwordEdit()->hasFocus());
        QCOMPARE(requested.count(), 0);
        QVERIFY(m_server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/login/access-token")).isEmpty());
    }

    void passwordLoginAccepts()
    {
        QSignalSpy success(m_dialog.get(), &LoginDialog::loginSuccess);
        logIn(QStringLiteral("kasir1"), QStringLiteral("kasir1-demo"));
        QCOMPARE(success.count(), 1);
        QCOMPARE(success.first().first().toString(), QString()); // never the token
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        QVERIFY(AuthManager::instance()->isAuthenticated());
        // The temporary token belongs to the step between password and code; a login without that
        // step must leave none.
        QVERIFY(!m_dialog->hasTempToken());
    }

    // A middleware behind a certificate the machine does not trust: the
    // login page says so, and nothing (no password) was sent.
    void refusedCertificateIsNamedOnTheLoginPage()
    {
        const Tillora::Test::TestTls tls = Tillora::Test::makeTestTls(); // its issuer is trusted nowhere
        Tillora::Test::TlsServer server(tls.server);
        // The dialog was built while the first server was configured, so this works only because
        // the address is read when logging in.
        Tillora::Config::ConfigManager::instance()->setBackendUrl(QStringLiteral("https://localhost"));
        Tillora::Config::ConfigManager::instance()->setBackendPort(server.port());
        logIn(QStringLiteral("kasir1"), QStringLiteral("kasir1-demo"));
        QVERIFY(page()->isErrorVisible());
        QCOMPARE(page()->errorText(),
                 QStringLiteral("Secure connection refused: the server's certificate is not issued by a trusted "
                                "authority."));
        QVERIFY(!AuthManager::instance()->isAuthenticated());
        // The client breaks off during the TLS handshake, before HTTP starts.
        QVERIFY(server.requestLines().isEmpty());
        // All of it shows: the dialog grows to hold every line of the box.
        QLabel *box = nullptr;
        for (QLabel *label : page()->findChildren<QLabel *>()) {
            if (label->isVisible() && label->text() == page()->errorText())
                box = label;
        }
        QVERIFY(box);
        // heightForWidth() is the height the wrapped text needs at the label's present width. The
        // dialog may grow only when the layout is next handled, hence the retry.
        QTRY_VERIFY2(box->height() >= box->heightForWidth(box->width()),
                     qPrintable(QStringLiteral("%1 of %2 px").arg(box->height()).arg(box->heightForWidth(box->width()))));
    }

    void refusedLoginShowsTheMiddlewareTextAndRefocusesAnEmptyPassword_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("sessionWithoutMachine");
        QTest::newRow("wrong password") << "kasir1" << "salah" << "Incorrect username or password" << false;
        // The page does not hold back empty fields: the one request expected below goes out for
        // this row too.
        QTest::newRow("empty fields are sent as they are") << "" << "" << "Incorrect username or password" << false;
        // Name and password are right here; the refusal comes from the session in the reply.
        QTest::newRow("user without machine") << "kasir1" << "kasir1-demo" << NoMachineText << true;
    }
    void refusedLoginShowsTheMiddlewareTextAndRefocusesAnEmptyPassword()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, error);
        QFETCH(bool, sessionWithoutMachine);
        if (sessionWithoutMachine) {
            ScriptedReply reply;
            // A reply with a token the server really issued but with machine_id 0, which the
            // client has to refuse by itself. No login may remain from it.
            reply.body = QJsonDocument(QJsonObject{
                {QStringLiteral("access_token"), m_server->issueToken(1)},
                {QStringLiteral("token_type"), QStringLiteral("bearer")},
                {QStringLiteral("session"), QJsonObject{{QStringLiteral("id"), 900}, {QStringLiteral("machine_id"), 0},
                                                        {QStringLiteral("user_id"), 1}, {QStringLiteral("status"), 0}}}})
                             .toJson();
            m_server->script(QStringLiteral("POST"), QStringLiteral("/api/v1/login/access-token"), reply);
        }

        logIn(username, password);
        QCOMPARE(m_server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/login/access-token")).size(), 1);
        QVERIFY(page()->isErrorVisible());
        QCOMPARE(page()->errorText(), error);
        QCOMPARE(page()->username(), username);
        QVERIFY(page()->usernameEdit()->isEnabled()); // no longer busy
        QVERIFY(m_dialog->isVisible());
        QVERIFY(!AuthManager::instance()->isAuthenticated());
        // The next keys the cashier types are the new password.
        QCOMPARE(page()->password(), QString());
        QTRY_VERIFY(page()->passwordEdit()->hasFocus());
        // Sent to whatever has the focus instead of to the password field, which shows where the
        // cashier's typing would land.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("kasir1-demo"));
        QCOMPARE(page()->password(), QStringLiteral("kasir1-demo"));
        QCOMPARE(page()->username(), username);
    }

    // The backend settings need a manager's approval, which only a working
    // middleware can give; a stored backend that cannot must not lock them.
    void backendSettingsApproval_data()
    {
        QTest::addColumn<QString>("backend"); // "middleware", "closed" or an HTTP status of another server
        QTest::addColumn<bool>("approvalAsked");
        QTest::addColumn<QString>("logLine");
        // The recorder refuses the approval, so this row ends with the log line and no
        // configuration dialog.
        QTest::newRow("working middleware: approval asked") << "middleware" << true << "Backend change not approved";
        QTest::newRow("server answering 404 with a page: opens without approval")
            << "404" << false << "Stored backend answers 404 but is no working middleware";
        // A 200 with an HTML page counts as not working: the status code alone does not decide.
        QTest::newRow("server answering 200 with a page: opens without approval")
            << "200" << false << "Stored backend answers 200 but is no working middleware";
        QTest::newRow("nothing listening: opens without approval")
            << "closed" << false << "Stored backend does not answer";
    }
    void backendSettingsApproval()
    {
        QFETCH(QString, backend);
        QFETCH(bool, approvalAsked);
        QFETCH(QString, logLine);
        std::unique_ptr<Tillora::Test::HostileServer> other;
        // For "middleware" neither branch runs and the server from init() stays configured. In the
        // numbered rows the text becomes the status of the page served, 404 or 200.
        if (backend == "closed") {
            Tillora::Test::pointConfigAt(Tillora::Test::closedLoopbackPort());
        } else if (backend != "middleware") {
            other = std::make_unique<Tillora::Test::HostileServer>(Tillora::Test::HostileReply::http(
                backend.toInt(), "<html><body><h1>Not Found</h1></body></html>", "text/html"));
            Tillora::Test::pointConfigAt(other->port());
        }
        // Not modal itself, so the box it opens is the modal window answered.
        m_dialog->hide();
        // A change of modality takes effect only when the window is hidden and shown again.
        m_dialog->setWindowModality(Qt::NonModal);
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
        Tillora::Test::ApprovalRecorder approvals;
        approvals.approve = false;
        Tillora::Test::ModalResponder responder;
        // Set before the click, because the click opens the box. With approval asked and refused
        // there is no box to answer.
        if (!approvalAsked)
            responder.reject(); // the backend configuration dialog
        Tillora::Test::LogCapture log;
        page()->findChild<QPushButton *>(QStringLiteral("settingsButton"))->click();
        QCOMPARE(approvals.reasons, approvalAsked ? QStringList{"Backend configuration"} : QStringList{});
        if (!approvalAsked) {
            QVERIFY(responder.waitForShown(1));
            QCOMPARE(responder.last().className, QStringLiteral("Tillora::UI::Dialogs::ConfigDialog"));
        }
        QVERIFY2(log.contains(logLine), qPrintable(log.text()));
    }

    void wrongCodeIsRetriedWithTheSameToken()
    {
        logIn(QStringLiteral("kasir3"), QStringLiteral("kasir3-demo"));
        QVERIFY(m_dialog->isTwoFactorPageShown());
        QVERIFY(!codePage()->isSetupMode());
        QVERIFY(codePage()->codeInput()->hasFocus());

        // 000000 is wrong unless it happens to be the current code; then 111111 is sent.
        sendCode(QStringLiteral("000000") == codeFor(QStringLiteral("kasir3")) ? QStringLiteral("111111")
                                                                                : QStringLiteral("000000"));
        QCOMPARE(codePage()->errorText(), QStringLiteral("Invalid 2FA Code"));
        QVERIFY(codePage()->isErrorVisible());
        // The refused code is cleared and the token kept, so the next one can be typed straight
        // away.
        QCOMPARE(codePage()->code(), QString());
        QVERIFY(m_dialog->hasTempToken());

        QSignalSpy success(m_dialog.get(), &LoginDialog::loginSuccess);
        sendCode(codeFor(QStringLiteral("kasir3")));
        QCOMPARE(success.count(), 1);
        const auto tries = m_server->requestsTo(QStringLiteral("POST"), VerifyPath);
        QCOMPARE(tries.size(), 2);
        // Both tries must carry the same Authorization header. For the body only the presence or
        // absence of temp_token is compared, not its value.
        QCOMPARE(tries.at(0).header("Authorization"), tries.at(1).header("Authorization"));
        QCOMPARE(tries.at(0).body.contains("temp_token"), tries.at(1).body.contains("temp_token"));
        QVERIFY(AuthManager::instance()->isAuthenticated());
    }

    // A failure that means the temporary token is gone leads back to the
    // login page: no page that only quitting leaves.
    void tokenFailureReturnsToTheLoginPage_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("detail");
        // Each text here means the token is lost and sends the user back, unlike "Invalid 2FA
        // Code", which keeps the code page. The capitals show that case is ignored.
        QTest::newRow("verification, session expired in capitals")
            << "kasir3" << VerifyPath << "SESSION EXPIRED. PLEASE LOGIN AGAIN.";
        QTest::newRow("verification, could not validate") << "kasir3" << VerifyPath << "Could not validate credentials";
        QTest::newRow("setup, invalid token") << "kasir2" << VerifySetupPath << "Invalid token";
        QTest::newRow("setup, not authenticated") << "kasir2" << VerifySetupPath << "Not authenticated";
    }
    void tokenFailureReturnsToTheLoginPage()
    {
        QFETCH(QString, username);
        QFETCH(QString, path);
        QFETCH(QString, detail);
        logIn(username, username + QStringLiteral("-demo"));
        QVERIFY(m_dialog->isTwoFactorPageShown());
        ScriptedReply refusal;
        refusal.status = 401;
        refusal.body = QJsonDocument(QJsonObject{{QStringLiteral("detail"), detail}}).toJson();
        // Scripted for the code step only and after the login, so a temporary token has really
        // been issued when the refusal comes.
        m_server->script(QStringLiteral("POST"), path, refusal);

        sendCode(QStringLiteral("123456"));
        QVERIFY(!m_dialog->isTwoFactorPageShown());
        // The login page shows one fixed text whichever of these details the server sent.
        QCOMPARE(page()->errorText(), QStringLiteral("Invalid 2FA Token"));
        QCOMPARE(page()->username(), username);
        QCOMPARE(page()->password(), QString());
        QVERIFY(page()->usernameEdit()->isEnabled());
        QVERIFY(!m_dialog->hasTempToken());
        QVERIFY(!codePage()->isQRCodeVisible());

        // From there the cashier logs in again.
        m_server->clearScripts();
        // Only the password is typed: the user name is still in its field.
        QTest::keyClicks(page()->passwordEdit(), username + QStringLiteral("-demo"));
        QTest::keyClick(page()->passwordEdit(), Qt::Key_Return);
        QVERIFY(m_dialog->isTwoFactorPageShown());
        QVERIFY(m_dialog->hasTempToken());
    }

    void setupShowsTheQrCodeAndTakesTheNextCodeAfterARefusal()
    {
        // Started before the login so that the log covers the whole way, from the password to the
        // finished set-up.
        Tillora::Test::LogCapture log;
        logIn(QStringLiteral("kasir2"), QStringLiteral("kasir2-demo"));
        QVERIFY(m_dialog->isTwoFactorPageShown());
        QVERIFY(codePage()->isSetupMode());
        QVERIFY(codePage()->isQRCodeVisible());
        auto *title = codePage()->findChild<QLabel *>(QStringLiteral("titleLabel"));
        QCOMPARE(title->text(), QStringLiteral("Setup Two-Factor Authentication"));

        // Kept for both steps: to pick a code that is certainly wrong, then to finish the set-up.
        const QString good = codeFor(QStringLiteral("kasir2"));
        sendCode(good == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000"));
        QCOMPARE(codePage()->errorText(), QStringLiteral("Invalid 2FA Code"));
        QVERIFY(m_dialog->isTwoFactorPageShown());
        QVERIFY(m_dialog->hasTempToken());

        QSignalSpy success(m_dialog.get(), &LoginDialog::loginSuccess);
        sendCode(good);
        QCOMPARE(success.count(), 1);
        QCOMPARE(m_server->requestsTo(QStringLiteral("POST"), VerifySetupPath).size(), 2);
        QVERIFY(AuthManager::instance()->isAuthenticated());

        const QString secret = m_server->findUserByName(QStringLiteral("kasir2"))
                                   ->value(QStringLiteral("two_factor_secret"))
                                   .toString();
        // Three values of this login must stay out of the log: the two-factor secret, the password
        // and the access token.
        QVERIFY(!log.contains(secret));
        QVERIFY(!log.contains(QStringLiteral("kasir2-demo")));
        QVERIFY(!log.contains(Tillora::Config::ConfigManager::instance()->getAccessToken()));
    }

    void qrCodeShowsOnlyForAnImage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");
        // A plain white picture is enough: the page checks for an image, not for a QR pattern in
        // it.
        QImage image(21, 21, QImage::Format_RGB32);
        image.fill(Qt::white);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const QString base64 = QString::fromLatin1(png.toBase64());
        QTest::newRow("bare base64 png") << base64 << true;
        QTest::newRow("png data uri") << QStringLiteral("data:image/png;base64,") + base64 << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("not base64") << QStringLiteral("this is no image!") << false;
        // Decodes without error but is no image, so decoding alone is not enough.
        QTest::newRow("base64 of text") << QString::fromLatin1(QByteArray("not an image").toBase64()) << false;
        // The payload is a good image, yet a data URI has to say ";base64," to be accepted.
        QTest::newRow("data uri without base64") << QStringLiteral("data:image/png,") + base64 << false;
    }
    void qrCodeShowsOnlyForAnImage()
    {
        QFETCH(QString, text);
        QFETCH(bool, shown);
        // true is set-up mode, in which a QR code can show. The page is driven directly, without a
        // login.
        codePage()->setMode(true);
        codePage()->setQRCode(text);
        QCOMPARE(codePage()->isQRCodeVisible(), shown);
        // Leaving set-up mode hides the code even when an image was loaded.
        codePage()->setMode(false);
        QVERIFY(!codePage()->isQRCodeVisible());
    }

    void codeFieldTakesSixCharacters()
    {
        logIn(QStringLiteral("kasir3"), QStringLiteral("kasir3-demo"));
        QTest::keyClicks(codePage()->codeInput(), QStringLiteral("1234567"));
        QCOMPARE(codePage()->code(), QStringLiteral("123456"));
    }

    void logoutResetsToAnEmptyLoginPage()
    {
        logIn(QStringLiteral("kasir2"), QStringLiteral("kasir2-demo"));
        QVERIFY(codePage()->isQRCodeVisible());
        // Leaves a code half typed, so that the empty field below proves a reset.
        QTest::keyClicks(codePage()->codeInput(), QStringLiteral("12"));
        // Called on the manager, not on the dialog, which has to follow by itself and before the
        // call returns.
        AuthManager::instance()->logout();
        QVERIFY(!m_dialog->isTwoFactorPageShown());
        QCOMPARE(page()->username(), QString());
        QCOMPARE(page()->password(), QString());
        QVERIFY(!page()->isErrorVisible());
        QVERIFY(!codePage()->isQRCodeVisible());
        QCOMPARE(codePage()->code(), QString());
        QVERIFY(!m_dialog->hasTempToken());
    }

    void escapeEndsTheEventLoop_data()
    {
        QTest::addColumn<bool>("onCodePage");
        QTest::newRow("login page") << false;
        QTest::newRow("two-factor page") << true;
    }
    void escapeEndsTheEventLoop()
    {
        QFETCH(bool, onCodePage);
        // kasir3 gets as far as the code page and then holds a temporary token, which Escape has
        // to drop.
        if (onCodePage)
            logIn(QStringLiteral("kasir3"), QStringLiteral("kasir3-demo"));
        QCOMPARE(m_dialog->isTwoFactorPageShown(), onCodePage);
        QWidget *focus = onCodePage ? static_cast<QWidget *>(codePage()->codeInput())
                                    : static_cast<QWidget *>(page()->usernameEdit());
        // Queued so that Escape arrives once exec() is running; pressed before it, there would be
        // no loop to end.
        QTimer::singleShot(0, focus, [focus]() { QTest::keyClick(focus, Qt::Key_Escape); });
        bool timedOut = false;
        QTimer::singleShot(5000, this, [&timedOut]() {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        // 0 means that closing the dialog ended the loop; 1 would come from the five-second guard,
        // when Escape did not end it.
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!timedOut);
        QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
        QVERIFY(!m_dialog->hasTempToken());
    }
};

// Generates main() with an application object. The moc include after it is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestLoginDialog)
#include "tst_logindialog.moc"
