// The manager approval prompt against the development middleware: what it
// refuses before asking, what the middleware refuses, and the ways out.
#include "devmiddleware/devmiddleware.h"
#include "support/logcapture.h"
#include "support/modalresponder.h"
#include "support/testenvironment.h"
#include "ui/dialogs/managerapprovaldialog.h"

#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

using Tillora::DevMiddleware::ScriptedReply;
using Tillora::DevMiddleware::Server;
using Tillora::Test::ModalResponder;
using Tillora::UI::Dialogs::ManagerApprovalDialog;

namespace {
// Used both to script replies and to look up requests in the journal, so the two cannot drift
// apart.
const QString VerifyPath = QStringLiteral("/api/v1/auth/verify-manager");
// Put into the name argument before a call that should be refused. Finding it there afterwards
// shows that the name is written on approval and left alone otherwise.
const QString Untouched = QStringLiteral("untouched");

// Finds a widget by object name and type and gives null if either differs; callers use the result
// unchecked.
template<typename T>
T *child(QWidget *dialog, const char *name)
{
    return dialog->findChild<T *>(QLatin1String(name));
}

// setText() replaces what is there, so a second attempt does not append to the first, and it
// leaves the focus where it was.
void fill(QWidget *dialog, const QString &username, const QString &password)
{
    child<QLineEdit>(dialog, "usernameEdit")->setText(username);
    child<QLineEdit>(dialog, "passwordEdit")->setText(password);
}
} // namespace

// One middleware serves the whole run and is queried from two sides: the dialog's widgets show
// what the user sees, the journal shows what was really sent. Tests that call requestApproval()
// must arm a ModalResponder first, because the call does not return until the dialog has closed.
class TestManagerApprovalDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<Server> m_server;

private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
        m_server = std::make_unique<Server>();
        // A failure in initTestCase() makes Qt Test skip the test functions, so none of them runs
        // without a middleware.
        QVERIFY(Tillora::Test::startMiddleware(*m_server));
    }

    // Runs before each test function and each data row. With an old journal the counts of POSTs
    // would include earlier tests, and a leftover scripted reply would answer the wrong one.
    void init()
    {
        m_server->clearScripts();
        m_server->clearJournal();
    }

    void cleanupTestCase() { m_server.reset(); }

    void refusedBeforeAsking_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("focused");
        QTest::newRow("empty user name") << "" << "spv1-demo" << "Username is required" << "usernameEdit";
        // Blanks count as empty, so the name is trimmed before it is checked and not just before
        // it is sent.
        QTest::newRow("user name of spaces only") << "   " << "spv1-demo" << "Username is required" << "usernameEdit";
        QTest::newRow("empty password") << "spv1" << "" << "Password is required" << "passwordEdit";
    }
    void refusedBeforeAsking()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, error);
        QFETCH(QString, focused);
        ManagerApprovalDialog dialog(QStringLiteral("Clear cart"));
        dialog.show();
        // The focus check below needs an active window, as an inactive one gives the application
        // no focus widget.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        fill(&dialog, username, password);
        QTest::mouseClick(child<QPushButton>(&dialog, "approveButton"), Qt::LeftButton);
        QCOMPARE(child<QLabel>(&dialog, "errorLabel")->text(), error);
        QVERIFY(child<QLabel>(&dialog, "errorLabel")->isVisible());
        // The focus is expected in the field that has to be corrected, ready for typing.
        QCOMPARE(QApplication::focusWidget()->objectName(), focused);
        QVERIFY(m_server->requestsTo(QStringLiteral("POST"), VerifyPath).isEmpty());
        QVERIFY(dialog.isVisible());
    }

    void cashierIsRefusedAndMayTryAgain()
    {
        // Created before the dialog, so that it also sees what is logged while the dialog is built
        // and the request is sent.
        Tillora::Test::LogCapture log;
        ManagerApprovalDialog dialog(QStringLiteral("Remove item from cart"));
        QSignalSpy denied(&dialog, &ManagerApprovalDialog::approvalDenied);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(child<QLabel>(&dialog, "reasonLabel")->text(), QStringLiteral("Remove item from cart"));
        // The blanks around the name matter twice: the request must carry "kasir1", while the
        // field must keep the text as typed.
        fill(&dialog, QStringLiteral("  kasir1 "), QStringLiteral("kasir1-demo"));
        child<QLineEdit>(&dialog, "passwordEdit")->setFocus();
        // Enter in the password field submits, unlike Enter in the user name field. Nothing waits
        // afterwards: the checks below count on the verification being finished when keyClick()
        // returns.
        QTest::keyClick(child<QLineEdit>(&dialog, "passwordEdit"), Qt::Key_Return);

        const auto sent = m_server->requestsTo(QStringLiteral("POST"), VerifyPath);
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.first().header("Authorization").isEmpty()); // its own stack, no bearer
        QCOMPARE(QUrlQuery(QString::fromUtf8(sent.first().body)).queryItemValue(QStringLiteral("username")),
                 QStringLiteral("kasir1")); // trimmed
        QCOMPARE(denied.count(), 1);
        QCOMPARE(child<QLabel>(&dialog, "errorLabel")->text(), QStringLiteral("Manager verification not confirmed"));
        // After a refusal the password is emptied and focused, while the name stays, so another
        // try needs just the password typed again.
        QCOMPARE(child<QLineEdit>(&dialog, "passwordEdit")->text(), QString());
        QVERIFY(child<QLineEdit>(&dialog, "passwordEdit")->hasFocus());
        QCOMPARE(child<QLineEdit>(&dialog, "usernameEdit")->text(), QStringLiteral("  kasir1 "));
        // The button must be back in its idle state, both in text and enabled, or the cashier
        // could not try again.
        QCOMPARE(child<QPushButton>(&dialog, "approveButton")->text(), QStringLiteral("Approve"));
        QVERIFY(child<QPushButton>(&dialog, "approveButton")->isEnabled());
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.isApproved());
        // Checks the whole log captured since before the dialog existed for the password in clear
        // text.
        QVERIFY(!log.contains(QStringLiteral("kasir1-demo")));
    }

    // Both fields are filled with an accepted login, so if Enter submitted from here, a POST would
    // show up in the journal.
    void returnInUserNameOnlyMovesOn()
    {
        ManagerApprovalDialog dialog(QStringLiteral("Clear cart"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto *user = child<QLineEdit>(&dialog, "usernameEdit");
        QVERIFY(user->hasFocus());
        fill(&dialog, QStringLiteral("spv1"), QStringLiteral("spv1-demo"));
        QTest::keyClick(user, Qt::Key_Return);
        QVERIFY(child<QLineEdit>(&dialog, "passwordEdit")->hasFocus());
        QVERIFY(m_server->requestsTo(QStringLiteral("POST"), VerifyPath).isEmpty());
        QVERIFY(dialog.isVisible());
    }

    void requestApprovalResult_data()
    {
        QTest::addColumn<QStringList>("attempts"); // user, password pairs typed in order
        QTest::addColumn<QString>("finish");       // "", "escape" or "cancel" after the attempts
        QTest::addColumn<bool>("approved");
        QTest::addColumn<QString>("managerName");
        QTest::newRow("supervisor accepted") << QStringList{"spv1", "spv1-demo"} << "" << true << "spv1";
        // The first pair is refused and leaves the dialog open, so the second is typed into that
        // same dialog.
        QTest::newRow("admin after a wrong password")
            << QStringList{"admin", "salah", "admin", "admin-demo"} << "" << true << "admin";
        QTest::newRow("escape") << QStringList{} << "escape" << false << Untouched;
        QTest::newRow("cancel after a refusal") << QStringList{"kasir1", "kasir1-demo"} << "cancel" << false << Untouched;
    }
    void requestApprovalResult()
    {
        QFETCH(QStringList, attempts);
        QFETCH(QString, finish);
        QFETCH(bool, approved);
        QFETCH(QString, managerName);
        ModalResponder responder;
        // Registered ahead of requestApproval(), which blocks this function; the lambda then works
        // the dialog from inside that call.
        responder.run([attempts, finish](QWidget *modal) {
            // Steps through the pairs: four strings give i = 0 and 2, an empty list gives no round
            // at all, and an odd string at the end would be ignored.
            for (int i = 0; i + 1 < attempts.size(); i += 2) {
                fill(modal, attempts.at(i), attempts.at(i + 1));
                QTest::mouseClick(child<QPushButton>(modal, "approveButton"), Qt::LeftButton);
                // An accepted pair closes the dialog. The click has returned by then, so the rest
                // must not touch a dialog that is already done.
                if (!modal->isVisible())
                    return;
            }
            if (finish == QLatin1String("escape"))
                QTest::keyClick(child<QLineEdit>(modal, "usernameEdit"), Qt::Key_Escape);
            else if (finish == QLatin1String("cancel"))
                QTest::mouseClick(child<QPushButton>(modal, "cancelButton"), Qt::LeftButton);
        });
        QString name = Untouched;
        QCOMPARE(ManagerApprovalDialog::requestApproval(QStringLiteral("Quit application"), name, nullptr), approved);
        QCOMPARE(name, managerName);
        // A refusal is reported inside the prompt, so even two attempts show one modal window and
        // no message box.
        QCOMPARE(responder.shown().size(), 1);
        QCOMPARE(responder.shown().first().title, QStringLiteral("Manager Approval Required"));
    }

    // The cashier gave up while the middleware was still checking: a late yes
    // must not approve what was cancelled.
    void cancelDuringAVerificationWins()
    {
        ScriptedReply slow;
        // Leaves a wide margin: cancel is pressed after 100 ms, long before the approving answer
        // is due at 600 ms.
        slow.delayMs = 600;
        slow.body = QJsonDocument(QJsonObject{{QStringLiteral("verified"), true},
                                              {QStringLiteral("message"), QStringLiteral("Manager verified")}})
                        .toJson();
        m_server->script(QStringLiteral("POST"), VerifyPath, slow);
        ModalResponder responder;
        responder.run([](QWidget *modal) {
            fill(modal, QStringLiteral("spv1"), QStringLiteral("spv1-demo"));
            auto *cancel = child<QPushButton>(modal, "cancelButton");
            // Must be armed before approve is clicked, since that click returns only when the
            // verification is over. The button is the timer's context, so the lambda does not run
            // should the button be gone by then.
            QTimer::singleShot(100, cancel, [cancel]() {
                QVERIFY(cancel->isEnabled()); // still usable while busy
                QTest::mouseClick(cancel, Qt::LeftButton);
            });
            QTest::mouseClick(child<QPushButton>(modal, "approveButton"), Qt::LeftButton);
        });
        QString name = Untouched;
        QVERIFY(!ManagerApprovalDialog::requestApproval(QStringLiteral("Clear cart"), name, nullptr));
        QCOMPARE(name, Untouched);
        // One request in the journal shows that cancel came during a verification and not before
        // it began.
        QCOMPARE(m_server->requestsTo(QStringLiteral("POST"), VerifyPath).size(), 1);
    }

    void replaceableApprover()
    {
        QString seenReason;
        // The approver takes the place of the dialog: it gets the reason, fills in the name and
        // decides the result. It is set on the class and not on an object, so it would outlive
        // this test; it also refers to the local seenReason and must be taken out before the
        // function returns.
        ManagerApprovalDialog::setApprover([&seenReason](const QString &reason, QString &name, QWidget *) {
            seenReason = reason;
            name = QStringLiteral("stand-in");
            return true;
        });
        QString name;
        QVERIFY(ManagerApprovalDialog::requestApproval(QStringLiteral("Close cashier tab"), name, nullptr));
        QCOMPARE(seenReason, QStringLiteral("Close cashier tab"));
        QCOMPARE(name, QStringLiteral("stand-in"));
        ManagerApprovalDialog::setApprover({});
        // Back to the real dialog.
        ModalResponder responder;
        // Without an approver the prompt must appear again; the responder rejects it, and the
        // count of one shown window proves that it did.
        responder.reject();
        QVERIFY(!ManagerApprovalDialog::requestApproval(QStringLiteral("Close cashier tab"), name, nullptr));
        QCOMPARE(responder.shown().size(), 1);
    }
};

QTEST_MAIN(TestManagerApprovalDialog)
#include "tst_managerapprovaldialog.moc"
