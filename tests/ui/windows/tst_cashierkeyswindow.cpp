// Keys of the cashier screen inside the main window: which of the window's,
// the tab groups' and the cashier tab's own keys wins.
#include "support/mainwindowfixture.h"
#include "support/mainwindowpages.h"
#include "support/modalresponder.h"
#include "ui/common/tabwidget.h"
#include "ui/dialogs/managerapprovaldialog.h"
#include "ui/widgets/cashier/cashierwidget.h"
#include "ui/widgets/cashier/itementryfields.h"
#include "ui/windows/mainwindow.h"

#include <QtTest>

#include <QLineEdit>

using Tillora::Test::cashierGroup;
using Tillora::Test::codeField;
using Tillora::Test::ModalResponder;
using Tillora::Test::rootTabs;
using Tillora::UI::Dialogs::ManagerApprovalDialog;
using Tillora::UI::Widgets::CashierWidget;
using Tillora::UI::Widgets::TabWidget;

// Drives the real main window with simulated key presses and checks which widget reacts: the
// transaction tab group, the window's root tabs, the cashier page or an open dialog. Each test
// slot starts from a fresh login with one cashier tab, moves the focus to a code field and sends
// keys there, because the focus decides who sees a key first. Results are read from tab indexes
// and counts, the recorded warnings and the dialogs a ModalResponder answered.
class TestCashierKeysWindow : public QObject, private Tillora::Test::MainWindowFixture
{
    Q_OBJECT

    // Logged in, full screen and active, with the cashier group of one tab.
    TabWidget *startCashierScreen()
    {
        // Failure is reported as null instead of asserted here, since a QVERIFY in a helper would
        // leave only the helper; callers verify the result themselves.
        if (!logInAsCashier())
            return nullptr;
        TabWidget *group = cashierGroup(*m_window);
        if (group && codeField(group))
            codeField(group)->setFocus();
        return group;
    }

    // A second transaction tab through Ctrl+T, as the cashier makes one.
    bool addSecondTab(TabWidget *group)
    {
        // Goes to whatever holds the focus, so startCashierScreen() must have run first.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::ControlModifier);
        // The count alone is not enough: index 1 must also hold a CashierWidget before its code
        // field is used.
        if (!QTest::qWaitFor([group] { return group->count() == 2 && qobject_cast<CashierWidget *>(group->widget(1)); }))
            return false;
        codeField(group)->setFocus();
        return true;
    }

private slots:
    void initTestCase()
    {
        setUpOnce();
    }

    void init()
    {
        // The middleware has to be up before the application starts. A failure returns here, and
        // Qt Test then skips the test function.
        QVERIFY(startMiddlewareEnglish());
        startApplication();
    }

    void cleanup()
    {
        tearDown();
    }

    void tabGroupKeysActOnTheTransactionTabs()
    {
        TabWidget *group = startCashierScreen();
        QVERIFY(group);
        TabWidget *root = rootTabs(*m_window);
        const int rootIndex = root->currentIndex();
        QVERIFY(addSecondTab(group));
        QCOMPARE(group->currentIndex(), 1);

        // Ctrl+T refuses a third tab.
        QTest::keyClick(codeField(group), Qt::Key_T, Qt::ControlModifier);
        // Comparing the whole list also proves that nothing else warned since the start.
        QCOMPARE(m_warnings, QStringList{QStringLiteral("Batas Tab Tercapai")});
        QCOMPARE(group->count(), 2);

        // F8 next and F7 previous, wrapping in a group of two.
        QTest::keyClick(codeField(group), Qt::Key_F8);
        // Index 1 is the last tab, so F8 wraps to 0 and the next press steps to 1. F7 then steps
        // to 0 and wraps to 1. Every press changes the index, so a swallowed key shows at once.
        QCOMPARE(group->currentIndex(), 0);
        QTest::keyClick(codeField(group), Qt::Key_F8);
        QCOMPARE(group->currentIndex(), 1);
        QTest::keyClick(codeField(group), Qt::Key_F7);
        QCOMPARE(group->currentIndex(), 0);
        QTest::keyClick(codeField(group), Qt::Key_F7);
        QCOMPARE(group->currentIndex(), 1);

        // Keys both groups hold go to the transaction tabs; the screen stays.
        QTest::keyClick(codeField(group), Qt::Key_Tab, Qt::ControlModifier);
        // Ctrl+Tab wraps 1 to 0, Alt+2 picks index 1 because its digit counts from one, and
        // Ctrl+PageDown wraps to 0 again.
        QCOMPARE(group->currentIndex(), 0);
        QTest::keyClick(codeField(group), Qt::Key_2, Qt::AltModifier);
        QCOMPARE(group->currentIndex(), 1);
        QTest::keyClick(codeField(group), Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(group->currentIndex(), 0);
        QCOMPARE(root->currentIndex(), rootIndex);
        QCOMPARE(group->count(), 2);
    }

    void ctrlWAsksForApproval()
    {
        TabWidget *group = startCashierScreen();
        QVERIFY(group);
        QVERIFY(addSecondTab(group));
        QStringList reasons;
        bool approve = false;
        // Holds both locals by reference, so setting approve later changes the answer without
        // installing a new approver.
        ManagerApprovalDialog::setApprover([&](const QString &reason, QString &name, QWidget *) {
            reasons << reason;
            name = QStringLiteral("spv1");
            return approve;
        });
        QTest::keyClick(codeField(group), Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(reasons, QStringList{QStringLiteral("Close cashier tab")});
        QCOMPARE(group->count(), 2);

        approve = true;
        codeField(group)->setFocus();
        QTest::keyClick(codeField(group), Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(reasons.size(), 2);
        // The approver is asked during the key press, but the tab may go later, hence the retry
        // here only.
        QTRY_COMPARE(group->count(), 1);
    }

    void ctrlIIsCashInOnTheCashierScreenAndAboutElsewhere()
    {
        TabWidget *group = startCashierScreen();
        QVERIFY(group);
        {
            ModalResponder responder;
            // The answer is set before the key press, so that it is ready when the dialog opens.
            responder.reject();
            QTest::keyClick(codeField(group), Qt::Key_I, Qt::ControlModifier);
            QVERIFY(responder.waitForShown(1));
            QCOMPARE(responder.last().title, QStringLiteral("Cash In"));
            QCOMPARE(responder.last().className, QStringLiteral("Tillora::UI::Dialogs::CashMovementDialog"));
        }
        // Another page of the window: Ctrl+I is About again.
        TabWidget *root = rootTabs(*m_window);
        root->newTab();
        QTRY_VERIFY(!group->isVisible());
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // The new page may leave nothing focused; the window itself then takes the key.
        QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : m_window.get();
        ModalResponder responder;
        responder.accept();
        QTest::keyClick(focus, Qt::Key_I, Qt::ControlModifier);
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("About Tillora"));

        // Back on the cashier screen, cash in once more.
        root->setCurrentWidget(group);
        codeField(group)->setFocus();
        responder.reject();
        QTest::keyClick(codeField(group), Qt::Key_I, Qt::ControlModifier);
        // This responder has already counted the About dialog, so Cash In is its second.
        QVERIFY(responder.waitForShown(2));
        QCOMPARE(responder.last().title, QStringLiteral("Cash In"));
    }

    void keysOfAnOpenDialogStayInTheDialog()
    {
        TabWidget *group = startCashierScreen();
        QVERIFY(group);
        QVERIFY(addSecondTab(group));
        ModalResponder responder;
        // No tab has index -1, so it would reveal a callback that never ran.
        int indexWhileOpen = -1;
        responder.run([&](QWidget *modal) {
            // Three presses, an odd number: leaked keys would move the group 1, 0, 1, 0 and end on
            // another tab, while two would cancel out and hide the leak.
            QTest::keyClick(modal, Qt::Key_F8);
            QTest::keyClick(modal, Qt::Key_F7);
            QTest::keyClick(modal, Qt::Key_F8);
            indexWhileOpen = group->currentIndex();
            qobject_cast<QDialog *>(modal)->accept();
        });
        QTest::keyClick(codeField(group), Qt::Key_F10);
        QCOMPARE(responder.shown().size(), 1);
        QCOMPARE(responder.last().title, QStringLiteral("Help - Keyboard Shortcuts"));
        QCOMPARE(indexWhileOpen, 1);
        // Checked again after closing, in case the keys reached the group late.
        QCOMPARE(group->currentIndex(), 1);
    }
};

QTEST_MAIN(TestCashierKeysWindow)
#include "tst_cashierkeyswindow.moc"
