/*
 * Drives the voucher dialog with simulated keys and clicks, then judges it by visibility, result
 * code, signal counts and the code it returns. Qt Test calls init() before and cleanup() after
 * every test function, once per data row, so no row sees text or signals left by another. The
 * tests reach the field and the buttons by object name, so those names are part of what the dialog
 * must keep.
 */
#include "ui/dialogs/voucherinputdialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Tillora::UI::Dialogs::VoucherInputDialog;

class TestVoucherInputDialog : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dialog = std::make_unique<VoucherInputDialog>();
        // The spies connect before show(), so a signal emitted while the dialog opens would be
        // counted too.
        m_accepted = std::make_unique<QSignalSpy>(m_dialog.get(), &QDialog::accepted);
        m_rejected = std::make_unique<QSignalSpy>(m_dialog.get(), &QDialog::rejected);
        m_dialog->show();
        // The focus checks need an active window; if this fails, Qt Test skips the test function.
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
    }

    void cleanup()
    {
        m_accepted.reset();
        m_rejected.reset();
        m_dialog.reset();
    }

    void startsEmptyWithOkDisabled()
    {
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Enter Voucher Code"));
        QCOMPARE(input()->text(), QString());
        QVERIFY(!ok()->isEnabled());
        QVERIFY(input()->hasFocus());
    }

    void blankCodeCannotBeAccepted_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        QTest::newRow("spaces") << "   ";
    }
    void blankCodeCannotBeAccepted()
    {
        QFETCH(QString, typed);
        QTest::keyClicks(input(), typed);
        QVERIFY(!ok()->isEnabled());
        // Return and keypad Enter are different key codes, so each is tried. The last click goes
        // to the dialog itself, covering a shortcut that does not pass through the field.
        QTest::keyClick(input(), Qt::Key_Return);
        QTest::keyClick(input(), Qt::Key_Enter);
        QTest::keyClick(input(), Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClick(m_dialog.get(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(m_accepted->count(), 0);
        QCOMPARE(m_rejected->count(), 0);
    }

    void codeIsTrimmedWithItsCaseKept()
    {
        QTest::keyClicks(input(), QStringLiteral("  Ab c1  "));
        QVERIFY(ok()->isEnabled());
        QCOMPARE(m_dialog->voucherCode(), QStringLiteral("Ab c1"));
        // setText() sends no key events, so OK has to follow the text itself, and has to turn off
        // again after being enabled.
        input()->setText(QStringLiteral(" "));
        QVERIFY(!ok()->isEnabled());
    }

    void acceptedOnce_data()
    {
        // QFETCH needs the exact type of the column, so keys and modifiers travel as int and are
        // cast back for keyClick().
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("scanner ends with Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+Shift+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier | Qt::ShiftModifier);
    }
    void acceptedOnce()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QTest::keyClicks(input(), QStringLiteral("VCR-AKTIF-0001"));
        QTest::keyClick(input(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        // Exactly one: a key handled by both the field and a default button could accept twice.
        QCOMPARE(m_accepted->count(), 1);
        QCOMPARE(m_dialog->voucherCode(), QStringLiteral("VCR-AKTIF-0001"));
    }

    void okButtonAccepts()
    {
        // A disabled button ignores clicks, so some text has to come first.
        QTest::keyClicks(input(), QStringLiteral("x"));
        QTest::mouseClick(ok(), Qt::LeftButton);
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    }

    void rejectsWhateverTheFieldHolds_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byEsc");
        QTest::newRow("Esc with a code") << "VCR-1" << true;
        QTest::newRow("Esc with blanks") << "  " << true;
        QTest::newRow("Cancel with a code") << "VCR-1" << false;
    }
    void rejectsWhateverTheFieldHolds()
    {
        QFETCH(QString, typed);
        QFETCH(bool, byEsc);
        QTest::keyClicks(input(), typed);
        if (byEsc)
            QTest::keyClick(input(), Qt::Key_Escape);
        else
            QTest::mouseClick(m_dialog->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QVERIFY(!m_dialog->isVisible());
        // Rejected is 0, which is also the result of a dialog nobody has answered, so the
        // visibility check above is what shows that it closed.
        QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
        QCOMPARE(m_accepted->count(), 0);
    }

    void enterOnCancelDoesNotAccept()
    {
        // Keyboard focus on Cancel: Enter there cancels, as on any focused button.
        QTest::keyClicks(input(), QStringLiteral("VCR-1"));
        auto *cancel = m_dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"));
        // OK is enabled by now, yet one Tab from the field must land on Cancel.
        QTest::keyClick(input(), Qt::Key_Tab);
        QVERIFY(cancel->hasFocus());
        QTest::keyClick(cancel, Qt::Key_Return);
        QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
        QCOMPARE(m_accepted->count(), 0);
    }

    void showStartsFromAnEmptyCode()
    {
        QTest::keyClicks(input(), QStringLiteral("VCR-1"));
        // The same object is shown twice, so the reset has to come from hiding or showing, not
        // from construction.
        m_dialog->hide();
        m_dialog->show();
        QCOMPARE(input()->text(), QString());
        QVERIFY(!ok()->isEnabled());
    }

private:
    QLineEdit *input() const { return m_dialog->findChild<QLineEdit *>(QStringLiteral("codeInput")); }
    QPushButton *ok() const { return m_dialog->findChild<QPushButton *>(QStringLiteral("okButton")); }

    // Declared before the spies so that it is destroyed after them, the order cleanup() also uses.
    std::unique_ptr<VoucherInputDialog> m_dialog;
    std::unique_ptr<QSignalSpy> m_accepted;
    std::unique_ptr<QSignalSpy> m_rejected;
};

QTEST_MAIN(TestVoucherInputDialog)
#include "tst_voucherinputdialog.moc"
