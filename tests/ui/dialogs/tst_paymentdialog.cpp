/*
 * Drives the payment dialog of a till as a cashier would, with keys, clicks and typed digits, and
 * checks what it shows, how it ends and what it hands on for recording. Each test builds its own
 * Fixture, which puts one dialog on screen with a scripted terminal service, and then reads the
 * dialog through object names and getters. Boxes the dialog opens are answered by a ModalResponder
 * that gets its answers before the action that opens them. Terminal replies come from a script set
 * on the service beforehand or from signals the test emits on it. A LogCapture has to exist before
 * the step whose messages it checks.
 */
#include "ui/dialogs/paymentdialog.h"

#include "support/activeelsewhere.h"
#include "support/faketerminalpaymentservice.h"
#include "support/logcapture.h"
#include "support/modalresponder.h"
#include "support/programlook.h"
#include "support/textfit.h"
#include "support/typetext.h"
#include "ui/common/currencyspinbox.h"

#include <QComboBox>
#include <QDir>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QWindow>
#include <QtTest>

#include <memory>

using Tillora::Test::FakeTerminalPaymentService;
using Tillora::Test::LogCapture;
using Tillora::Test::ModalResponder;
using Tillora::UI::Widgets::CurrencySpinBox;
using Tillora::UI::Widgets::PaymentDialog;
using State = PaymentDialog::TerminalState;

namespace {

// Builds one method record in the map form the dialog reads. An omitted type or cash flag leaves
// its key out of the map, so method(8, "Transfer") holds id and name alone; the rows for methods
// without a type depend on that.
QVariantMap method(int id, const QString &name, const QVariant &type = QVariant(), const QVariant &cashCount = QVariant())
{
    QVariantMap record{{"id", id}, {"name", name}};
    if (type.isValid())
        record.insert("type", type);
    // Asking isValid() and not the value keeps an explicit false in the record: method(7, "Tunai",
    // "cash", false) carries is_cash_count = false, while method(8, "Transfer") has no such key.
    if (cashCount.isValid())
        record.insert("is_cash_count", cashCount);
    return record;
}

// The store's methods: cash, two BCA methods served by one terminal, and a
// Mandiri card whose terminal is configured but not connected.
QVariantList storeMethods()
{
    // Tests rely on the ids here: Cash is 1 and Debit Lain is 5. Debit Lain matches neither bank
    // the Fixture sets up, so it stands for a card payment with no terminal behind it, where the
    // card number is typed by hand.
    return {method(1, "Cash", "cash", true), method(2, "Debit BCA", "bank", false),
            method(3, "QRIS BCA", "bank", false), method(4, "Kredit Mandiri", "bank", false),
            method(5, "Debit Lain", "bank", false)};
}

// Id of the connected profile. Once a request call has returned, a reply has to carry this id to
// be taken as the dialog's own, and the expected log lines spell it out as bca-1.
const QString kBca = QStringLiteral("bca-1");

// One dialog on screen, active, with a scripted terminal service. The dialog
// is made non-modal so that the boxes it opens are the active modal windows.
class Fixture
{
public:
    // Takes the cart total before rounding; the dialog works out the due from it. With withService
    // false the dialog gets a null service, the case of a till without terminals.
    explicit Fixture(double cartTotal, const QString &methodName = QStringLiteral("Cash"),
                     const QVariantList &methods = storeMethods(), bool withService = true)
    {
        // The profiles are added before the dialog is made, so its first layout already finds
        // them. BCA is connected and MANDIRI is not, which is why Debit BCA offers the terminal
        // button while Kredit Mandiri falls back to manual entry.
        edc.addProfile(kBca, QStringLiteral("BCA"), true);
        edc.addProfile(QStringLiteral("mdr-1"), QStringLiteral("MANDIRI"), false);
        dialog = std::make_unique<PaymentDialog>(cartTotal, methods, nullptr, withService ? &edc : nullptr);
        dialog->setWindowModality(Qt::NonModal);
        dialog->show();
        // Nothing else gives it the keys on an X server without a window manager.
        dialog->activateWindow();
        // The outcome is only stored, because a QVERIFY placed here would return from the
        // constructor and let the test run on. Tests that depend on the active window start with
        // QVERIFY(f.active).
        active = QTest::qWaitForWindowActive(dialog.get());
        select(methodName);
    }

    // Looks a child up by object name, so the strings used throughout these tests must match the
    // names set in the dialog. A name that is not found gives null.
    template<typename T>
    T *get(const char *name) const
    {
        return dialog->findChild<T *>(QLatin1String(name));
    }
    QComboBox *combo() const { return get<QComboBox>("methodCombo"); }
    CurrencySpinBox *amount() const { return get<CurrencySpinBox>("amountField"); }
    QLineEdit *card() const { return get<QLineEdit>("cardNumberField"); }
    QLineEdit *response() const { return get<QLineEdit>("responseCodeField"); }
    QPushButton *pay() const { return get<QPushButton>("payButton"); }
    QPushButton *edcButton() const { return get<QPushButton>("edcButton"); }
    QLabel *label(const char *name) const { return get<QLabel>(name); }
    // isVisibleTo() asks whether the widget would be visible if the dialog were, so the answer
    // stays useful after the dialog has closed; closedDialogHearsNoAnswer needs that. A widget
    // that is not found counts as not shown.
    bool shown(const char *name) const
    {
        QWidget *w = get<QWidget>(name);
        return w && w->isVisibleTo(dialog.get());
    }
    // Gives the text only while the label is shown, so one comparison covers both: an empty result
    // means the label is hidden, missing or blank.
    QString bannerText(const char *name) const
    {
        QLabel *l = label(name);
        return l && l->isVisibleTo(dialog.get()) ? l->text() : QString();
    }

    // Picks a method by its exact name. An empty or unknown name makes findText return -1 and
    // leaves the dialog's own choice in place, which methodList uses to see which method comes
    // first.
    void select(const QString &name)
    {
        const int at = combo()->findText(name);
        if (at >= 0)
            combo()->setCurrentIndex(at);
    }
    // Types an amount into the amount field as the cashier does.
    void typeAmount(const QString &digits)
    {
        amount()->setFocus();
        // Selecting the text first makes the new digits replace the due already shown; otherwise
        // 50000 would be typed into the middle or the end of it.
        amount()->selectAll();
        Tillora::Test::typeText(amount(), digits);
    }
    // Keys one after another to the focused widget: "Tab F7 Ctrl+E", "type:20000".
    void press(const QString &keys)
    {
        // Steps are separated by spaces, so text after "type:" cannot hold a space itself. The
        // steps run strictly in order and each acts on whatever the one before it left behind.
        for (const QString &step : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (step.startsWith(QLatin1String("type:"))) {
                // The focus is looked up again for each typing step, because an earlier Tab or
                // Ctrl+D in the same string moves it. In "Ctrl+D type:500 F5" the 500 lands in the
                // additional charge for that reason.
                QWidget *target = QApplication::focusWidget();
                Tillora::Test::typeText(target ? target : dialog.get(), step.mid(5));
                continue;
            }
            // A key sequence can hold several combinations; a step is one of them, so only the
            // first is taken. "Ctrl+E" is split here into the key E and the Ctrl modifier.
            const QKeyCombination combination = QKeySequence::fromString(step, QKeySequence::PortableText)[0];
            key(combination.key(), combination.keyboardModifiers());
        }
    }
    // A key as the cashier presses it. Window shortcuts need the dialog to be
    // the active window again after a box it opened has closed.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // A dialog that has already closed is not activated again. For a visible one this also
        // means that key() ends an inactive state, so the tests about inactive windows send their
        // keys with QTest directly.
        if (dialog->isVisible() && !dialog->isActiveWindow()) {
            dialog->activateWindow();
            // A failed activation is only warned about: the helper cannot end the calling test,
            // and the key is still sent, so the test's own checks decide.
            if (!QTest::qWaitForWindowActive(dialog.get()))
                qWarning("payment dialog did not become active again");
        }
        // The key goes to the widget that really has the focus, as a keyboard's would. When no
        // widget of the application has it, the dialog itself receives the key.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog.get();
        QTest::keyClick(target, k, mods);
    }
    // One way out of the dialog: "esc", "cancel", "split" (Ctrl+S) or "close".
    void leave(const QString &way)
    {
        // Esc and Ctrl+S pass through key() and so depend on the focus and the active window; the
        // Cancel click and close() reach the dialog directly. Split ends with result 100, the
        // other ways with 0.
        if (way == QLatin1String("esc"))
            key(Qt::Key_Escape);
        else if (way == QLatin1String("cancel"))
            get<QPushButton>("cancelButton")->click();
        else if (way == QLatin1String("split"))
            key(Qt::Key_S, Qt::ControlModifier);
        else
            dialog->close();
    }
    // Pay with Enter from the focused field; the dialog finished when it is hidden.
    bool finished() const { return !dialog->isVisible(); }

    // The dialog holds a plain pointer to this service. Members are destroyed in reverse order of
    // declaration, so keeping edc above dialog means the dialog goes first and does not outlive
    // the service it points to.
    FakeTerminalPaymentService edc;
    std::unique_ptr<PaymentDialog> dialog;
    bool active = false;
};

// Returns the entries in list order, so a single comparison with a QStringList checks the names,
// their order and that nothing extra is in the list.
QStringList comboTexts(QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.append(combo->itemText(i));
    return texts;
}

// Matches an unbroken run of sixteen digits anywhere in a text. A masked number such as
// 411111******1234 does not match, so finding a match means a whole card number got through.
const QRegularExpression kSixteenDigits(QStringLiteral("\\d{16}"));

} // namespace

// QtTest runs the private slots as tests and calls the slot with the same name plus _data first to
// get the rows. A row's values are read with QFETCH under the column names, so both spellings and
// types have to agree. No state passes between tests or rows, since each run makes a new dialog
// and service.
class TestPaymentDialog : public QObject
{
    Q_OBJECT
private slots:
    // ------------------------------------------------------------ method list and amounts

    void methodList_data()
    {
        // The rows cover two rules: which record counts as cash, and that a cash method moves to
        // the front while the others keep their order. With QRIS, Cash, Debit BCA as input the
        // list reads Cash, QRIS, Debit BCA.
        QTest::addColumn<QVariantList>("methods");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("firstId");
        QTest::addColumn<bool>("firstIsCash");
        QTest::newRow("cash first, then the rest in list order")
            << QVariantList{method(3, "QRIS", "bank"), method(1, "Cash", "cash", true), method(2, "Debit BCA", "bank")}
            << QStringList{"Cash", "QRIS", "Debit BCA"} << 1 << true;
        // The type alone decides here: the flag is present and false, yet Tunai comes first and
        // gets a change row.
        QTest::newRow("type cash without the flag is cash")
            << QVariantList{method(2, "Debit BCA", "bank"), method(7, "Tunai", "cash", false)}
            << QStringList{"Tunai", "Debit BCA"} << 7 << true;
        QTest::newRow("no type is not cash")
            << QVariantList{method(8, "Transfer"), method(1, "Cash", "cash", true)}
            << QStringList{"Cash", "Transfer"} << 1 << true;
        QTest::newRow("only a method without type: not cash")
            << QVariantList{method(8, "Transfer")} << QStringList{"Transfer"} << 8 << false;
        QTest::newRow("empty list gives Cash with id 1") << QVariantList{} << QStringList{"Cash"} << 1 << true;
        // Id 0 is enough to drop a record, and so is an empty name; entries that hold no map are
        // skipped. Nothing usable is left, so the result is the same fallback Cash with id 1 as
        // for an empty list.
        QTest::newRow("records without id or name and non-maps give Cash")
            << QVariantList{method(0, "Nol"), method(4, ""), QVariant(5), QVariant("Cash")} << QStringList{"Cash"} << 1
            << true;
    }
    void methodList()
    {
        QFETCH(QVariantList, methods);
        QFETCH(QStringList, names);
        QFETCH(int, firstId);
        QFETCH(bool, firstIsCash);
        // The null method name keeps the Fixture from selecting anything, so the id checked below
        // belongs to the method the dialog chose on its own.
        Fixture f(10000, QString(), methods);
        QCOMPARE(comboTexts(f.combo()), names);
        QCOMPARE(f.dialog->paymentMethodId(), firstId);
        // Whether the change row is shown serves as the outward sign that the dialog treats the
        // method as cash.
        QCOMPARE(f.shown("changeRow"), firstIsCash);
    }

    void amounts_data()
    {
        // Cash dues are rounded up to the next hundred Rupiah, other methods to the next whole
        // Rupiah. The label and paymentAmount() are checked separately, since the fallback row
        // shows a total of 47.250 with an amount of 0.
        QTest::addColumn<QVariantList>("methods");
        QTest::addColumn<double>("cartTotal");
        QTest::addColumn<QString>("methodName");
        QTest::addColumn<QString>("totalText");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("changeText"); // empty: change hidden
        // 47250 is no multiple of 100, so cash goes up to 47300. The amount field starts with that
        // rounded due, which leaves a change of 0.
        QTest::newRow("47.250 cash") << storeMethods() << 47250.0 << "Cash" << "Total: Rp 47.300" << 47300.0
                                     << "Change: Rp 0";
        QTest::newRow("47.250 card fixed") << storeMethods() << 47250.0 << "Debit Lain" << "Total: Rp 47.250"
                                           << 47250.0 << "";
        // The fraction matters for both kinds: 47300.40 is above 47300, so cash goes a full step
        // up to 47400 and a card payment to 47301.
        QTest::newRow("47.300,40 cash") << storeMethods() << 47300.40 << "Cash" << "Total: Rp 47.400" << 47400.0
                                        << "Change: Rp 0";
        QTest::newRow("47.300,40 card") << storeMethods() << 47300.40 << "Debit Lain" << "Total: Rp 47.301"
                                        << 47301.0 << "";
        // As a double, 86000 * 0.55 comes out a tiny fraction above 47300. A bare round-up would
        // turn that into 47400 for cash and 47301 by card, so these two rows require the rounding
        // to ignore such noise.
        QTest::newRow("86.000 less 45 % cash") << storeMethods() << 86000 * 0.55 << "Cash" << "Total: Rp 47.300"
                                               << 47300.0 << "Change: Rp 0";
        QTest::newRow("86.000 less 45 % card") << storeMethods() << 86000 * 0.55 << "Debit Lain"
                                               << "Total: Rp 47.300" << 47300.0 << "";
        // A negative total means the customer gets money back. The 5000 appears in the total line
        // under another caption and again as change, while the amount to pay is 0.
        QTest::newRow("vouchers exceed the goods") << storeMethods() << -5000.0 << "Cash"
                                                   << "Kembalian Voucher: Rp 5.000" << 0.0 << "Change: Rp 5.000";
        // Without a configured method the fallback Cash is not rounded: 47250 stays 47250, unlike
        // the first row. Its amount starts at 0 and no negative change is shown.
        QTest::newRow("fallback Cash keeps the unrounded total") << QVariantList{} << 47250.0 << "Cash"
                                                                 << "Total: Rp 47.250" << 0.0 << "Change: Rp 0";
    }
    void amounts()
    {
        QFETCH(QVariantList, methods);
        QFETCH(double, cartTotal);
        QFETCH(QString, methodName);
        QFETCH(QString, totalText);
        QFETCH(double, amount);
        QFETCH(QString, changeText);
        Fixture f(cartTotal, methodName, methods);
        // Confirms that the requested method is really in force, because select() passes over an
        // unknown name without a word.
        QCOMPARE(f.combo()->currentText(), methodName);
        QCOMPARE(f.label("totalLabel")->text(), totalText);
        QCOMPARE(f.dialog->paymentAmount(), amount);
        QCOMPARE(f.shown("changeRow"), !changeText.isEmpty());
        if (!changeText.isEmpty())
            QCOMPARE(f.label("changeLabel")->text(), changeText);
    }

    // The due shown is no money handed over: the first cash key replaces it
    // with the customer's note, the next ones add notes; Ctrl+E puts the due
    // back. The cashier gets there with F2 and Tab.
    void cashKeysCountTheNotes_data()
    {
        // With a due of 4000 each row can be checked by hand. The keys add 5000, 10000, 20000,
        // 50000 and 100000 from F3 to F7, so pressing all five gives 185000 and a change of
        // 181000.
        QTest::addColumn<QString>("methodName");
        QTest::addColumn<QString>("keys");   // after Tab from the method list
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("change"); // empty: no change line
        QTest::newRow("F7 once: the customer's 100.000") << "Cash" << "F7" << 100000.0 << "Change: Rp 96.000";
        QTest::newRow("F6 F6: two 50.000 notes") << "Cash" << "F6 F6" << 100000.0 << "Change: Rp 96.000";
        QTest::newRow("F4 F3: 10.000 and 5.000") << "Cash" << "F4 F3" << 15000.0 << "Change: Rp 11.000";
        QTest::newRow("F3 to F7: one note each") << "Cash" << "F3 F4 F5 F6 F7" << 185000.0 << "Change: Rp 181.000";
        // Typed money counts as handed over, so the key adds to it: 20000 + 5000 = 25000, less the
        // due of 4000 leaves 21000. Only the due that the dialog filled in itself is replaced.
        QTest::newRow("typed 20000, then F3") << "Cash" << "type:20000 F3" << 25000.0 << "Change: Rp 21.000";
        QTest::newRow("Ctrl+E after F7: the due again") << "Cash" << "F7 Ctrl+E" << 4000.0 << "Change: Rp 0";
        // After Ctrl+E the field holds the due again, so the next note replaces it. Adding would
        // give 104000 here.
        QTest::newRow("F7 after Ctrl+E: the note, not the due and a note")
            << "Cash" << "F7 Ctrl+E F7" << 100000.0 << "Change: Rp 96.000";
        // The charge raises the due to 4500, and the dialog's own figure is still replaced by the
        // first note: 20000 - 4500 = 15500.
        QTest::newRow("F5 over due and charge: the note") << "Cash" << "Ctrl+D type:500 F5" << 20000.0
                                                          << "Change: Rp 15.500";
        // A card payment has to match the total exactly, so a note key must leave the 4000 as it
        // is, and there is no change line.
        QTest::newRow("F6 does nothing by card") << "Debit Lain" << "F6" << 4000.0 << "";
    }
    void cashKeysCountTheNotes()
    {
        QFETCH(QString, methodName);
        QFETCH(QString, keys);
        QFETCH(double, amount);
        QFETCH(QString, change);
        Fixture f(4000, methodName);
        QVERIFY(f.active);
        f.press(QStringLiteral("Tab ") + keys);
        QCOMPARE(f.dialog->paymentAmount(), amount);
        QCOMPARE(f.shown("changeRow"), !change.isEmpty());
        if (change.isEmpty())
            return;
        QCOMPARE(f.label("changeLabel")->text(), change);
        // What the keys gave is paid, without a question.
        ModalResponder responder;
        // Paying right after the keys shows that their amount counts as entered by the cashier.
        // The responder has no answers queued, since no box is expected.
        f.pay()->click();
        QTRY_VERIFY(f.finished());
        QCOMPARE(f.dialog->result(), int(QDialog::Accepted));
        QCOMPARE(f.dialog->paymentAmount(), amount);
    }

    // The dialog's keys work wherever the focus is: under the X11 key
    // bindings a line edit would take Ctrl+E as "end of line".
    void dialogKeysFromEveryField_data()
    {
        // The test starts from a typed 20000 on a due of 4000, so the two kinds of key can be told
        // apart: Ctrl+E and Ctrl+0 go back to 4000, while note keys add to the 20000.
        QTest::addColumn<QString>("focus"); // amount, charge (after Ctrl+D), methods, pay
        QTest::addColumn<QString>("keys");
        QTest::addColumn<double>("amount");
        QTest::addColumn<int>("result"); // -1: the dialog stays
        QTest::newRow("Ctrl+E in the amount field") << "amount" << "Ctrl+E" << 4000.0 << -1;
        QTest::newRow("Ctrl+0 in the amount field") << "amount" << "Ctrl+0" << 4000.0 << -1;
        QTest::newRow("Ctrl+E in the additional charge") << "charge" << "Ctrl+E" << 4000.0 << -1;
        QTest::newRow("Ctrl+E on the method list") << "methods" << "Ctrl+E" << 4000.0 << -1;
        QTest::newRow("Ctrl+E on Pay") << "pay" << "Ctrl+E" << 4000.0 << -1;
        QTest::newRow("F3 in the amount field") << "amount" << "F3" << 25000.0 << -1;
        // The note is added to the amount and not to the charge that has the focus: 20000 + 100000
        // = 120000, with the due still at 4000.
        QTest::newRow("F7 in the additional charge") << "charge" << "F7" << 120000.0 << -1;
        // Leaving for split payment ends with result 100 and keeps the amount typed so far, so the
        // caller can still read 20000 from the closed dialog.
        QTest::newRow("Ctrl+S in the amount field") << "amount" << "Ctrl+S" << 20000.0 << 100;
        QTest::newRow("Ctrl+S in the additional charge") << "charge" << "Ctrl+S" << 20000.0 << 100;
    }
    void dialogKeysFromEveryField()
    {
        QFETCH(QString, focus);
        QFETCH(QString, keys);
        QFETCH(double, amount);
        QFETCH(int, result);
        Fixture f(4000, "Cash");
        QVERIFY(f.active);
        f.press("Tab type:20000");
        // Checks the starting point first; otherwise a row expecting 4000 could pass because the
        // 20000 never arrived in the field.
        QCOMPARE(f.dialog->paymentAmount(), 20000.0);
        if (focus == QLatin1String("charge")) {
            f.press("Ctrl+D");
            QCOMPARE(f.dialog->focusWidget(), f.get<QWidget>("additionalChargeField"));
        } else if (focus == QLatin1String("methods")) {
            f.combo()->setFocus();
        } else if (focus == QLatin1String("pay")) {
            f.pay()->setFocus();
        }
        // The spy is attached only after the focus has been moved, so a signal it records comes
        // from the keys under test.
        QSignalSpy finished(f.dialog.get(), &QDialog::finished);
        f.press(keys);
        QCOMPARE(f.dialog->paymentAmount(), amount);
        if (result < 0) {
            QVERIFY(finished.isEmpty());
            // The expected change is built with the dialog's own formatter, so this checks the
            // subtraction and not the grouping. For F3 it is 25000 - 4000 = 21000.
            QCOMPARE(f.label("changeLabel")->text(),
                     QStringLiteral("Change: Rp %1").arg(PaymentDialog::formatRupiah(amount - 4000)));
        } else {
            QCOMPARE(finished.size(), 1);
            QCOMPARE(finished.at(0).at(0).toInt(), result);
        }
    }

    void paymentPromotion()
    {
        Fixture f(50000, "Debit Lain");
        QVERIFY(f.active);
        QSignalSpy selected(f.dialog.get(), &PaymentDialog::paymentMethodSelected);
        // The first argument is a method id, here 5 for Debit Lain, and the second the discount in
        // Rupiah. The due falls from 50000 to 45000 and the amount field follows.
        f.dialog->applyPaymentPromoDiscount(5, 5000);
        QCOMPARE(f.dialog->paymentAmount(), 45000.0);
        const QString rich = f.label("totalLabel")->text();
        // While a discount applies, the label is rich text with the old total struck through
        // before the new one. Only parts of it are matched, so the exact styling may change
        // without breaking the test.
        QVERIFY2(rich.contains("line-through") && rich.contains("Rp 50.000</span>") &&
                     rich.contains("Total: Rp 45.000"),
                 qPrintable(rich));

        // Ctrl+E puts the undiscounted total back into the field; Pay refuses it.
        f.key(Qt::Key_E, Qt::ControlModifier);
        // The field now holds 5000 more than the discounted due. A card payment gives no change,
        // so the dialog has to refuse it and stay open.
        QCOMPARE(f.dialog->paymentAmount(), 50000.0);
        ModalResponder responder;
        responder.pressButton("OK");
        f.key(Qt::Key_Return);
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Pembayaran Berlebih"));
        QCOMPARE(responder.last().text,
                 QStringLiteral("Pembayaran non-tunai harus sama persis dengan total (Rp 45.000). Tidak ada kembalian."));
        QVERIFY(!f.finished());

        f.dialog->removePaymentPromoDiscount(0);
        // With the discount gone the label is plain text again and the amount is back at the full
        // total, without a key being pressed.
        QCOMPARE(f.label("totalLabel")->text(), QStringLiteral("Total: Rp 50.000"));
        QCOMPARE(f.dialog->paymentAmount(), 50000.0);

        // A method change drops a discount recorded for another method and
        // reports the amount read before the drop.
        f.dialog->applyPaymentPromoDiscount(5, 5000);
        f.select("Cash");
        QCOMPARE(selected.size(), 1);
        // The signal carries the new method's id and the amount. 45000 is still the discounted
        // figure, although the label read below already shows the full 50000.
        QCOMPARE(selected.at(0).at(0).toInt(), 1);
        QCOMPARE(selected.at(0).at(1).toDouble(), 45000.0);
        QCOMPARE(f.label("totalLabel")->text(), QStringLiteral("Total: Rp 50.000"));
    }

    // ------------------------------------------------------------ acceptance

    void acceptanceBoxes_data()
    {
        // An empty title means the row expects no box. An empty text means the box is checked by
        // its title alone, which keeps rows short where the wording is covered elsewhere.
        QTest::addColumn<double>("cartTotal");
        QTest::addColumn<QString>("methodName");
        QTest::addColumn<QString>("charge");  // typed after Ctrl+D, empty: none
        QTest::addColumn<QString>("amount");  // typed, empty: not typed
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("answer");  // button pressed in the box
        QTest::addColumn<QString>("title");   // empty: no box
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // The field shows 47300, but nobody typed it. For cash the dialog treats that as nothing
        // received and asks, so that a stray Enter does not book a sale as paid.
        QTest::newRow("cash amount never typed") << 47300.0 << "Cash" << "" << "" << "" << "OK"
                                                 << "Nominal Belum Diinput" << "Bayar Rp 0?" << false;
        // The smallest possible shortfall: 47300 - 47299 = 1 Rupiah is already refused, with both
        // amounts and the difference named in the text.
        QTest::newRow("cash one Rupiah short")
            << 47300.0 << "Cash" << "" << "47299" << "" << "OK" << "Pembayaran Kurang"
            << "Jumlah pembayaran (Rp 47.299) lebih kecil dari total tagihan (Rp 47.300). Kurang Rp 1.\n\n"
               "Naikkan nominal, atau gunakan Split Payment untuk pembayaran sebagian."
            << false;
        QTest::newRow("cash exact") << 47300.0 << "Cash" << "" << "47300" << "" << "" << "" << "" << true;
        // Half of 10000 is 5000, so 5001 is the first charge that asks and 5000 does not. The
        // amount typed is total plus charge, 15001, so that no shortfall box can get in the way.
        QTest::newRow("charge above half of the total asks, No stays")
            << 10000.0 << "Cash" << "5001" << "15001" << "" << "No" << "Konfirmasi Additional Charge"
            << "Additional Charge: Rp 5.001\nTotal Cart:        Rp 10.000\n\nAdditional charge melebihi 50% dari total "
               "cart. Yakin nominal ini benar?\n\nKlik 'Yes' untuk lanjut, 'No' untuk koreksi."
            << false;
        QTest::newRow("charge above half, Yes goes on") << 10000.0 << "Cash" << "5001" << "15001" << "" << "Yes"
                                                        << "Konfirmasi Additional Charge" << "" << true;
        QTest::newRow("charge of exactly half does not ask") << 10000.0 << "Cash" << "5000" << "15000" << "" << ""
                                                             << "" << "" << true;
        // The due is 10000 + 500 = 10500, so the 10000 that would cover the cart alone is short.
        QTest::newRow("charge counts in the due") << 10000.0 << "Cash" << "500" << "10000" << "" << "OK"
                                                  << "Pembayaran Kurang" << "" << false;
        // Separators are not counted: this entry has 4 + 4 + 4 + 3 = 15 digits and is refused,
        // while the next row's 16 digits in the same grouping pass.
        QTest::newRow("fifteen digits refused") << 47250.0 << "Debit Lain" << "" << "" << "4111-1111-1111-123" << "OK"
                                                << "Validation Error"
                                                << "Nomor kartu wajib 16 digit angka untuk transaksi tanpa EDC."
                                                << false;
        QTest::newRow("sixteen digits in groups pass") << 47250.0 << "Debit Lain" << "" << "" << "4111-1111-1111-1234"
                                                       << "" << "" << "" << true;
        QTest::newRow("disconnected terminal: manual card entry") << 47250.0 << "Kredit Mandiri" << "" << ""
                                                                  << "4111111111111234" << "" << "" << "" << true;
    }
    void acceptanceBoxes()
    {
        QFETCH(double, cartTotal);
        QFETCH(QString, methodName);
        QFETCH(QString, charge);
        QFETCH(QString, amount);
        QFETCH(QString, card);
        QFETCH(QString, answer);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        Fixture f(cartTotal, methodName);
        QVERIFY(f.active);
        if (!charge.isEmpty()) {
            // Ctrl+D opens the way to the additional charge, and the focus check makes sure the
            // digits typed next go there. The charge comes before the amount, as the amount has to
            // cover it.
            f.key(Qt::Key_D, Qt::ControlModifier);
            QVERIFY(f.get<QWidget>("additionalChargeField")->hasFocus());
            QTest::keyClicks(f.get<QWidget>("additionalChargeField"), charge);
        }
        if (!amount.isEmpty())
            f.typeAmount(amount);
        if (!card.isEmpty()) {
            f.card()->setFocus();
            QTest::keyClicks(f.card(), card);
        }
        // The answer is queued before Enter is sent, because a box that runs its own event loop
        // holds up the key press that opened it until it is answered.
        ModalResponder responder;
        if (!title.isEmpty())
            responder.pressButton(answer);
        f.key(Qt::Key_Return);
        if (!title.isEmpty()) {
            QVERIFY(responder.waitForShown(1));
            // The first box is checked and not the last, so a second one coming up after the
            // answer cannot stand in for it.
            QCOMPARE(responder.shown().first().title, title);
            if (!text.isEmpty())
                QCOMPARE(responder.shown().first().text, text);
        }
        QTRY_COMPARE(f.finished(), accepted);
        if (accepted) {
            QCOMPARE(f.dialog->result(), int(QDialog::Accepted));
        } else {
            QVERIFY(f.dialog->isVisible());
        }
        // Applies to refused rows as well: even while the dialog stays open for correction,
        // cardNumber() must not hand out sixteen digits in a row.
        if (!card.isEmpty())
            QVERIFY2(!f.dialog->cardNumber().contains(kSixteenDigits), qPrintable(f.dialog->cardNumber()));
    }

    void notTypedBoxSaysWhy()
    {
        Fixture f(47300, "Cash");
        QVERIFY(f.active);
        // Ctrl+E with the method list focused fills the due but is no typing.
        f.key(Qt::Key_E, Qt::ControlModifier);
        // Moves the focus away from the amount field, so that Pay cannot take a visit to the field
        // as an entry. Ctrl+E on the due already shown changes nothing and therefore counts for
        // nothing.
        f.combo()->setFocus();
        ModalResponder responder;
        responder.pressButton("OK");
        f.pay()->click();
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().informativeText,
                 QStringLiteral("Anda belum mengetik jumlah uang yang diterima.\n\nKetik dulu nominalnya di kolom Bayar — "
                                "JANGAN tekan Enter berturut-turut sebelum input.\n\nKalau pelanggan benar-benar bayar "
                                "Rp 0, gunakan tombol Cancel lalu batalkan transaksi."));
        QCOMPARE(responder.last().buttons, QStringList{"OK"});
        // After the box the focus is in the amount field, so the cashier can type the amount at
        // once. focusWidget() of the dialog is used because it also holds while the window is not
        // active.
        QCOMPARE(f.dialog->focusWidget(), static_cast<QWidget *>(f.amount()));
    }

    // F2, then the amount and Enter at once: the dialog opens with the method
    // list focused, and the digits typed there are the cash handed over. For
    // cash they go to the amount field as if typed there (the separators it
    // takes too); for other methods they stay with the list. Enter with
    // nothing typed still asks. Keys go to the window, as the keyboard's do.
    void digitsOnTheMethodListAreTheAmount_data()
    {
        // The amount column is what paymentAmount() reports at the end. Where the digits did not
        // count it stays at the due: 47300 for the card row and for Enter alone.
        QTest::addColumn<QString>("methodName");
        QTest::addColumn<bool>("inactive"); // no window manager: the dialog is not the active window
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("title"); // the box after Enter; empty: none
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("amount");
        QTest::newRow("cash: typed amount is paid") << "Cash" << false << "50000" << "" << true << 50000.0;
        QTest::newRow("cash, inactive window: typed amount is paid") << "Cash" << true << "50000" << "" << true
                                                                     << 50000.0;
        QTest::newRow("cash: grouped with its separators") << "Cash" << false << "50.000" << "" << true << 50000.0;
        QTest::newRow("cash: keypad digits") << "Cash" << false << "keypad:100000" << "" << true << 100000.0;
        // 40000 is above zero and was typed, so the box has to be the one for a shortfall and not
        // the one for a missing entry. This shows that the digits arrived as an entry.
        QTest::newRow("cash: short amount is refused as short")
            << "Cash" << false << "40000" << "Pembayaran Kurang" << false << 40000.0;
        QTest::newRow("cash: Enter alone still asks") << "Cash" << false << "" << "Nominal Belum Diinput" << false
                                                      << 47300.0;
        QTest::newRow("card: digits stay with the list")
            << "Debit Lain" << false << "50000" << "Validation Error" << false << 47300.0;
    }
    void digitsOnTheMethodListAreTheAmount()
    {
        QFETCH(QString, methodName);
        QFETCH(bool, inactive);
        QFETCH(QString, typed);
        QFETCH(QString, title);
        QFETCH(bool, accepted);
        QFETCH(double, amount);
        Fixture f(47300, methodName);
        QVERIFY(f.active);
        // Held by pointer because only the inactive row needs it; it has to live until the end of
        // the test, as the other window must stay active while the digits are typed.
        std::unique_ptr<Tillora::Test::ActiveElsewhere> elsewhere;
        if (inactive) {
            elsewhere = std::make_unique<Tillora::Test::ActiveElsewhere>();
            QVERIFY(elsewhere->isActive());
            QVERIFY(!f.dialog->isActiveWindow());
        }
        // The method list has the first focus, and keeps it until a digit comes.
        QCOMPARE(f.dialog->focusWidget(), static_cast<QWidget *>(f.combo()));
        // Remembered to show at the end that the digits did not make the list jump to another
        // method.
        const QString method = f.combo()->currentText();

        QWindow *window = f.dialog->windowHandle();
        // The prefix "keypad:" is seven characters long, hence mid(7). The rest is sent with the
        // keypad modifier, which is how Qt marks digits from the numeric block.
        const bool keypad = typed.startsWith(QLatin1String("keypad:"));
        for (const QChar c : keypad ? typed.mid(7) : typed)
            QTest::keyClick(window, c.toLatin1(), keypad ? Qt::KeypadModifier : Qt::NoModifier);
        ModalResponder responder;
        if (!title.isEmpty())
            responder.pressButton("OK");
        // Like the digits, Enter goes to the window and not to a widget, so the dialog's own focus
        // handling decides who gets it. f.key() would activate the dialog first and undo the
        // inactive row.
        QTest::keyClick(window, Qt::Key_Return);

        if (!title.isEmpty()) {
            QVERIFY(responder.waitForShown(1));
            QCOMPARE(responder.last().title, title);
        }
        QTRY_COMPARE(f.finished(), accepted);
        // Counting the boxes catches an extra one that the title check would miss, and a box in
        // rows that expect none.
        QCOMPARE(responder.shown().size(), title.isEmpty() ? 0 : 1);
        QCOMPARE(f.dialog->paymentAmount(), amount);
        QCOMPARE(f.combo()->currentText(), method);
    }

    // The box that asks for the amount names the Cancel button as it reads.
    void notTypedBoxNamesTheCancelButtonAsItReads_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("named");
        QTest::newRow("English") << "en" << "gunakan tombol Cancel lalu batalkan transaksi.";
        QTest::newRow("Indonesian") << "id" << "gunakan tombol Batal lalu batalkan transaksi.";
    }
    void notTypedBoxNamesTheCancelButtonAsItReads()
    {
        QFETCH(QString, language);
        QFETCH(QString, named);
        // The look is set up before the dialog is made and, being declared first, is torn down
        // after it, so the dialog spends its whole life in the chosen language.
        Tillora::Test::ProgramLook look(language);
        QVERIFY(look.isComplete());
        Fixture f(47300, "Cash");
        QVERIFY(f.active);
        // Takes the third word of the expected sentence, counted from 0 as section 2: "Cancel" in
        // English and "Batal" in Indonesian. Comparing it with the button ties both texts
        // together, so that renaming only one of them fails here.
        QVERIFY2(f.get<QPushButton>("cancelButton")->text().startsWith(named.section(QLatin1Char(' '), 2, 2)),
                 qPrintable(f.get<QPushButton>("cancelButton")->text()));
        ModalResponder responder;
        responder.pressButton("OK");
        f.pay()->click();
        QVERIFY(responder.waitForShown(1));
        QVERIFY2(responder.last().informativeText.endsWith(named), qPrintable(responder.last().informativeText));
    }

    // Without a window manager the dialog may never become the active window:
    // the keys still reach the amount field, and what the cashier gives there
    // is what is paid. Pay without any entry still asks.
    void typedCashCountsInAnInactiveWindow_data()
    {
        // The last two rows mark the border: Enter pressed inside the amount field accepts the
        // 47300 shown there, while the Pay button without an entry asks first.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enter"); // Enter in the amount field; else the Pay button
        QTest::addColumn<QString>("title"); // the box that comes up; empty: none
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("amount");
        QTest::newRow("typed amount is paid") << "50000" << true << "" << true << 50000.0;
        QTest::newRow("typed amount, then Pay") << "50000" << false << "" << true << 50000.0;
        QTest::newRow("typed short amount is refused as short")
            << "40000" << true << "Pembayaran Kurang" << false << 40000.0;
        QTest::newRow("Enter in the field takes the due shown") << "" << true << "" << true << 47300.0;
        QTest::newRow("Pay without an entry still asks") << "" << false << "Nominal Belum Diinput" << false << 47300.0;
    }
    void typedCashCountsInAnInactiveWindow()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enter);
        QFETCH(QString, title);
        QFETCH(bool, accepted);
        QFETCH(double, amount);
        Fixture f(47300, "Cash");
        QVERIFY(f.active);
        // Made after the dialog, so that the other window takes the active state away from it.
        // Keys below go straight to the widgets, since f.key() would activate the dialog again.
        Tillora::Test::ActiveElsewhere elsewhere;
        QVERIFY(elsewhere.isActive());
        QVERIFY(!f.dialog->isActiveWindow());

        // Tab from the method list into the amount field; the window has no
        // focus to give it.
        QCOMPARE(f.dialog->focusWidget(), static_cast<QWidget *>(f.combo()));
        QTest::keyClick(f.combo(), Qt::Key_Tab);
        QCOMPARE(f.dialog->focusWidget(), static_cast<QWidget *>(f.amount()));
        // The dialog remembers the amount field as its focus child, yet hasFocus() is false
        // because the window is not active. Code that relied on hasFocus() to recognise typing
        // would miss the entry in this state.
        QVERIFY(!f.amount()->hasFocus());
        ModalResponder responder;
        if (!title.isEmpty())
            responder.pressButton("OK");
        QTest::keyClicks(f.amount(), typed);
        if (enter)
            QTest::keyClick(f.amount(), Qt::Key_Return);
        else
            f.pay()->click();

        if (!title.isEmpty()) {
            QVERIFY(responder.waitForShown(1));
            QCOMPARE(responder.last().title, title);
        }
        QTRY_COMPARE(f.finished(), accepted);
        QCOMPARE(responder.shown().size(), title.isEmpty() ? 0 : 1);
        if (accepted)
            QCOMPARE(f.dialog->result(), int(QDialog::Accepted));
        // Refused rows are checked too: 40000 stays in the field for correction, and without an
        // entry the due of 47300 stays.
        QCOMPARE(f.dialog->paymentAmount(), amount);
    }

    // A cash key or Ctrl+E that changes the amount gives it, wherever the
    // focus is; Ctrl+E on the due already shown gives nothing.
    void amountKeysCountAsEntered_data()
    {
        // Key and modifiers are stored as int, because plain integers need no further type
        // registration to travel in a test data column.
        QTest::addColumn<double>("discount"); // payment promotion recorded first
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("amount");
        QTest::newRow("F7 gives a note") << 0.0 << int(Qt::Key_F7) << int(Qt::NoModifier) << true << 100000.0;
        // The discount makes the due 42300, so Ctrl+E changes the amount to 47300 and that counts
        // as an entry. In the next row the field already shows 47300, nothing changes, and Pay
        // asks.
        QTest::newRow("Ctrl+E back to the undiscounted total")
            << 5000.0 << int(Qt::Key_E) << int(Qt::ControlModifier) << true << 47300.0;
        QTest::newRow("Ctrl+E on the due shown") << 0.0 << int(Qt::Key_E) << int(Qt::ControlModifier) << false << 47300.0;
    }
    void amountKeysCountAsEntered()
    {
        QFETCH(double, discount);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, accepted);
        QFETCH(double, amount);
        Fixture f(47300, "Cash");
        QVERIFY(f.active);
        // Id 1 is Cash, the method selected here, so the discount applies to the payment under
        // test.
        if (discount > 0)
            f.dialog->applyPaymentPromoDiscount(1, discount);
        f.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.dialog->paymentAmount(), amount);
        // With the focus on the method list, only the key press before it can have marked the
        // amount as entered.
        f.combo()->setFocus();
        ModalResponder responder;
        if (!accepted)
            responder.pressButton("OK");
        f.pay()->click();
        QTRY_COMPARE(f.finished(), accepted);
        if (accepted) {
            QVERIFY2(responder.shown().isEmpty(), qPrintable(responder.last().title));
            QCOMPARE(f.dialog->paymentAmount(), amount);
        } else {
            QVERIFY(responder.waitForShown(1));
            QCOMPARE(responder.last().title, QStringLiteral("Nominal Belum Diinput"));
        }
    }

    // A total that is no number is never shown as an amount or paid.
    void nonFiniteTotalIsRefused_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("method");
        QTest::newRow("not a number, cash") << qQNaN() << "Cash";
        QTest::newRow("infinite, cash") << qInf() << "Cash";
        QTest::newRow("not a number, card") << qQNaN() << "Debit Lain";
    }
    void nonFiniteTotalIsRefused()
    {
        QFETCH(double, total);
        QFETCH(QString, method);
        Fixture f(total, method);
        QVERIFY(f.active);
        // The label is read once before and once after the attempt to pay, so a typed amount
        // cannot bring a number back into the total line.
        QCOMPARE(f.label("totalLabel")->text(), QStringLiteral("Total: tidak valid"));
        f.typeAmount("50000");
        // Amount, card number and response code are filled in for each method, so that no other
        // check has a reason to refuse and the box must be about the total.
        f.card()->setText("4111111111111111");
        f.response()->setText("00");
        ModalResponder responder;
        responder.pressButton("OK");
        f.pay()->click();
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Total Tidak Valid"));
        QVERIFY(!f.finished());
        QCOMPARE(f.label("totalLabel")->text(), QStringLiteral("Total: tidak valid"));
    }

    // What the amount field cannot take is kept for correction and refused
    // with its reason, on Enter and on Pay; no change is shown from it and no
    // cash key counts from it.
    void refusedAmountStopsPay_data()
    {
        // The expected reasons are beginnings and not whole sentences. The column for the kept
        // text matters most in the row with 14 digits, where the field takes 11 and refuses those
        // as too much.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept"); // in the field, as typed
        QTest::addColumn<QString>("reason");
        const QString notDigits = QStringLiteral("is not an amount: type only the digits 0 to 9");
        QTest::newRow("3500.5") << "3500.5" << "3500.5" << "\"3500.5\" is not an amount: \".\" only";
        QTest::newRow("14 digits: the field stops at the 11 of its longest amount")
            << "12345678901234" << "12345678901" << "Rp 12.345.678.901 is more than this field takes";
        QTest::newRow("-10000") << "-10000" << "-10000" << "\"-10000\" is not an amount: it cannot be negative.";
        QTest::newRow("1e5") << "1e5" << "1e5" << "\"1e5\" " + notDigits;
        QTest::newRow("a letter among digits") << "2O000" << "2O000" << "\"2O000\" " + notDigits;
        QTest::newRow("nan") << "nan" << "nan" << "\"nan\" " + notDigits;
        QTest::newRow("inf") << "inf" << "inf" << "\"inf\" " + notDigits;
        QTest::newRow("fullwidth digits") << "２００００" << "２００００" << "\"２００００\" " + notDigits;
    }
    void refusedAmountStopsPay()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, reason);
        Fixture f(3500, "Cash");
        QVERIFY(f.active);
        f.typeAmount(typed);
        // The text must stand as typed, so the cashier can see and correct it. Reading 3500.5 as
        // 35005 or 2O000 as 2 would book a wrong amount.
        QCOMPARE(f.amount()->text(), kept);
        QCOMPARE(f.label("changeLabel")->text(), QStringLiteral("Change: -"));
        QVERIFY(f.shown("amountRefusalLabel"));
        QVERIFY2(f.label("amountRefusalLabel")->text().startsWith(reason), qPrintable(f.label("amountRefusalLabel")->text()));

        // Enter and a cash key leave it for correction.
        f.key(Qt::Key_Return);
        // F3 would normally add 5000. On a refused text there is no number to add to, so the text,
        // the reason and the missing change have to stay as they were.
        f.key(Qt::Key_F3);
        QVERIFY(!f.finished());
        QCOMPARE(f.amount()->text(), kept);
        QVERIFY2(f.amount()->lastRefusal().startsWith(reason), qPrintable(f.amount()->lastRefusal()));
        QCOMPARE(f.label("changeLabel")->text(), QStringLiteral("Change: -"));

        ModalResponder responder;
        responder.pressButton("OK");
        f.pay()->click();
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Jumlah Tidak Valid"));
        // The reason in the box starts with the same words as the label under the field, so the
        // cashier reads one explanation in both places.
        QVERIFY2(responder.last().text.startsWith(reason), qPrintable(responder.last().text));
        QVERIFY(!f.finished());
        // Nothing of it was taken: not 35005, not 10000 or 15, not the digits before the refused ones.
        // The box takes the focus and the field empties; on an X server without a window manager
        // the focus may stay, and with it the refused text.
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QCOMPARE(f.amount()->value(), 0.0);
        else
            QVERIFY(f.amount()->value() == 0.0 || !f.amount()->pendingRefusal().isEmpty());
        // Shows that a refusal leaves nothing behind: a proper 5000 on the due of 3500 gives 1500
        // change, hides the reason and can be paid.
        f.typeAmount("5000");
        QCOMPARE(f.label("changeLabel")->text(), QStringLiteral("Change: Rp 1.500"));
        QVERIFY(!f.shown("amountRefusalLabel"));
        f.key(Qt::Key_Return);
        QTRY_VERIFY(f.finished());
        QCOMPARE(f.dialog->paymentAmount(), 5000.0);
    }

    // In Indonesian, with the program's fonts and on the screen it runs on
    // (1024x768 and 1366x768 under Xvfb: TILLORA_XCB_SCREEN), the change line
    // and a refusal's reason show whole. With TILLORA_SCREENSHOTS set each
    // state is saved there.
    void changeAndRefusalShowWhole_data()
    {
        // The due is 47300, so 100000 leaves 52700. The refused rows show a dash for the change
        // and add a second line of text, which makes the dialog taller and is the harder case for
        // fitting.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("reason"); // start; empty: none shown
        QTest::newRow("change") << "100000" << "Kembalian: Rp 52.700" << "";
        QTest::newRow("letter") << "5O000" << "Kembalian: -" << "\"5O000\" bukan jumlah uang: ketik hanya angka";
        QTest::newRow("over the maximum") << "99999999999" << "Kembalian: -" << "Rp 99.999.999.999 melebihi batas";
        QTest::newRow("negative") << "-50000" << "Kembalian: -" << "\"-50000\" bukan jumlah uang: tidak boleh negatif.";
    }
    void changeAndRefusalShowWhole()
    {
        QFETCH(QString, typed);
        QFETCH(QString, change);
        QFETCH(QString, reason);
        Tillora::Test::ProgramLook look;
        QVERIFY(look.isComplete());
        Fixture f(47300, "Cash");
        QVERIFY(f.active);
        f.press(QStringLiteral("Tab type:") + typed);
        QCOMPARE(f.label("changeLabel")->text(), change);
        QCOMPARE(f.shown("amountRefusalLabel"), !reason.isEmpty());
        if (!reason.isEmpty())
            QVERIFY2(f.label("amountRefusalLabel")->text().startsWith(reason), qPrintable(f.label("amountRefusalLabel")->text()));
        // Text changes only schedule a new layout; it has to be carried out before the labels are
        // measured, or the old sizes would be judged.
        QCoreApplication::processEvents();
        // An empty result means that no text is cut off. The reason label is measured in each row,
        // also when it is hidden.
        QCOMPARE(Tillora::Test::cutText(f.label("changeLabel")), QString());
        QCOMPARE(Tillora::Test::cutText(f.label("amountRefusalLabel")), QString());
        // The available area leaves out panels and task bars, so the dialog with its frame has to
        // fit in the space a window can really use.
        const QSize screen = f.dialog->screen()->availableGeometry().size();
        QVERIFY2(f.dialog->frameGeometry().width() <= screen.width() && f.dialog->frameGeometry().height() <= screen.height(),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4").arg(f.dialog->frameGeometry().width())
                                .arg(f.dialog->frameGeometry().height()).arg(screen.width()).arg(screen.height())));
        const QString folder = qEnvironmentVariable("TILLORA_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        // From here on pictures are saved. Platform, row and full screen size are part of the
        // name, so runs on several screens do not overwrite each other, as in
        // payment-xcb-over-the-maximum-1024x768.png.
        QDir().mkpath(folder);
        const QSize whole = f.dialog->screen()->geometry().size();
        const QString file = QStringLiteral("%1/payment-%2-%3-%4x%5.png")
                                 .arg(folder, QGuiApplication::platformName(), QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')))
                                 .arg(whole.width()).arg(whole.height());
        QVERIFY2(f.dialog->grab().save(file), qPrintable(file));
    }

    // A sale whose promotions could not be checked opens with a warning line
    // under the total: whole on the screen, in Indonesian, and gone when the
    // owner takes it back. With TILLORA_SCREENSHOTS set it is saved there.
    void promotionWarningShowsWhole_data()
    {
        QTest::addColumn<QString>("methodName");
        QTest::newRow("cash") << "Cash";
        QTest::newRow("card") << "Debit Lain";
    }
    void promotionWarningShowsWhole()
    {
        QFETCH(QString, methodName);
        Tillora::Test::ProgramLook look;
        QVERIFY(look.isComplete());
        Fixture f(47300, methodName);
        QVERIFY(f.active);
        // A dialog opens without the line; only the owner's call brings it up. The check keeps the
        // later one from passing on a label that was there all along.
        QVERIFY(!f.shown("promotionWarning"));
        f.dialog->setPromotionWarning(QStringLiteral("Promo tidak terverifikasi"),
                                      QStringLiteral("Diskon promo barang terakhir mungkin belum dihitung: cek "
                                                     "harga promo sebelum menyelesaikan transaksi."));
        QVERIFY(f.shown("promotionWarning"));
        const QString text = f.label("promotionWarning")->text();
        // The title is passed in mixed case and expected in capitals, while the explanation keeps
        // its wording.
        QVERIFY2(text.contains(QStringLiteral("PROMO TIDAK TERVERIFIKASI")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("cek harga promo sebelum menyelesaikan transaksi.")), qPrintable(text));
        QCoreApplication::processEvents();
        QCOMPARE(Tillora::Test::cutText(f.label("promotionWarning")), QString());
        // The total sits right above the warning, so it is measured as well: the new line must not
        // take its room.
        QCOMPARE(Tillora::Test::cutText(f.label("totalLabel")), QString());
        const QSize screen = f.dialog->screen()->availableGeometry().size();
        QVERIFY2(f.dialog->frameGeometry().width() <= screen.width() && f.dialog->frameGeometry().height() <= screen.height(),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4").arg(f.dialog->frameGeometry().width())
                                .arg(f.dialog->frameGeometry().height()).arg(screen.width()).arg(screen.height())));
        if (const QString folder = qEnvironmentVariable("TILLORA_SCREENSHOTS"); !folder.isEmpty()) {
            QDir().mkpath(folder);
            const QSize whole = f.dialog->screen()->geometry().size();
            const QString file = QStringLiteral("%1/payment-promotion-warning-%2-%3-%4x%5.png")
                                     .arg(folder, QGuiApplication::platformName(), QString::fromLatin1(QTest::currentDataTag()))
                                     .arg(whole.width()).arg(whole.height());
            QVERIFY2(f.dialog->grab().save(file), qPrintable(file));
        }
        // Empty texts are the way to take the warning back; the label then has to be hidden and
        // not merely blank.
        f.dialog->setPromotionWarning(QString(), QString());
        QVERIFY(!f.shown("promotionWarning"));
    }

    void cashPaymentAccepted()
    {
        Fixture f(47300, "Cash");
        QVERIFY(f.active);
        f.typeAmount("50000");
        // 50000 - 47300 = 2700. The change is there while typing, before Enter, as the cashier
        // needs it to count out the money.
        QCOMPARE(f.label("changeLabel")->text(), QStringLiteral("Change: Rp 2.700"));
        f.key(Qt::Key_Return);
        QTRY_VERIFY(f.finished());
        QCOMPARE(f.dialog->result(), 1);
        QCOMPARE(f.dialog->paymentAmount(), 50000.0);
        QCOMPARE(f.dialog->paymentMethodId(), 1);
        QCOMPARE(f.dialog->additionalCharge(), 0.0);
    }

    // ------------------------------------------------------------ keys

    void resultKeys_data()
    {
        // The codes are what the caller gets from the dialog: 100 sends it on to split payment, 0
        // means cancelled, and 1 is kept for an accepted payment.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("result");
        QTest::newRow("Ctrl+S asks for split payment") << int(Qt::Key_S) << int(Qt::ControlModifier) << 100;
        QTest::newRow("Esc cancels") << int(Qt::Key_Escape) << int(Qt::NoModifier) << 0;
    }
    void resultKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, result);
        Fixture f(47300, "Cash");
        QVERIFY(f.active);
        QSignalSpy finished(f.dialog.get(), &QDialog::finished);
        f.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Exactly one signal is expected, so a way out that finished the dialog twice would show
        // up here.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), result);
    }

    void f2IsConsumed()
    {
        Fixture f(47300, "Cash");
        // The event is sent to the dialog itself, past the focus widget, so no active window is
        // needed. QDialog ignores keys it has no use for, so an accepted event shows that the
        // dialog took F2 and did not pass it on.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
        QCoreApplication::sendEvent(f.dialog.get(), &press);
        QVERIFY(press.isAccepted());
        QVERIFY(f.dialog->isVisible());
    }

    void ctrlUpDownMoveThroughMethods()
    {
        Fixture f(47300, "Cash");
        QVERIFY(f.active);
        // Typing leaves the focus in the amount field, the place where an arrow key could step the
        // value instead of moving through the methods.
        f.typeAmount("47300");
        f.key(Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(f.combo()->currentText(), QStringLiteral("Cash")); // nothing above the first
        QCOMPARE(f.dialog->paymentAmount(), 47300.0);               // and no step of the amount
        f.key(Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(f.combo()->currentText(), QStringLiteral("Debit BCA"));
    }

    void enterIsSwallowedWhilePayIsDisabled()
    {
        // A connected terminal: Pay waits for it.
        Fixture f(47250, "Debit BCA");
        QVERIFY(f.active);
        // For a connected terminal Pay stays disabled until there is an approval or a failure, so
        // a payment cannot be booked before the terminal has been asked.
        QVERIFY(!f.pay()->isEnabled());
        f.card()->setFocus();
        ModalResponder responder; // any box would fail the test
        f.key(Qt::Key_Return);
        QVERIFY(f.dialog->isVisible());
        QVERIFY(responder.shown().isEmpty());
        QVERIFY(f.edc.requests().isEmpty());
    }

    // ------------------------------------------------------------ terminal layout

    void terminalFieldTable_data()
    {
        // Three cases drive the layout: cash shows no card fields, a connected terminal shows its
        // button and locks Pay, and a card without a usable terminal shows both manual fields and
        // leaves Pay enabled.
        QTest::addColumn<QString>("methodName");
        QTest::addColumn<bool>("cardRow");
        QTest::addColumn<QString>("cardLabel");
        QTest::addColumn<bool>("responseRow");
        QTest::addColumn<QString>("button"); // empty: hidden
        QTest::addColumn<bool>("payEnabled");
        QTest::addColumn<QString>("offline");
        QTest::newRow("cash") << "Cash" << false << "" << false << "" << true << "";
        QTest::newRow("card, terminal connected") << "Debit BCA" << true << "Card Number" << true << "&EDC Payment"
                                                  << false << "";
        QTest::newRow("QRIS, terminal connected") << "QRIS BCA" << false << "" << false << "&Generate QRIS" << false
                                                  << "";
        // The offline text appears only where a terminal is set up but not reachable. Debit Lain
        // below has the same manual fields and no text, as there is nothing to reconnect.
        QTest::newRow("card, terminal not connected")
            << "Kredit Mandiri" << true << "Nomor kartu (16 digit)" << true << "" << true
            << "EDC MANDIRI tidak terhubung — masukkan kode approval manual.";
        QTest::newRow("card, no terminal at all") << "Debit Lain" << true << "Nomor kartu (16 digit)" << true << ""
                                                  << true << "";
    }
    void terminalFieldTable()
    {
        QFETCH(QString, methodName);
        QFETCH(bool, cardRow);
        QFETCH(QString, cardLabel);
        QFETCH(bool, responseRow);
        QFETCH(QString, button);
        QFETCH(bool, payEnabled);
        QFETCH(QString, offline);
        Fixture f(47250, methodName);
        QCOMPARE(f.shown("cardNumberRow"), cardRow);
        if (cardRow)
            QCOMPARE(f.label("cardNumberLabel")->text(), cardLabel);
        QCOMPARE(f.shown("responseCodeRow"), responseRow);
        // An expected button text doubles as the sign that the button is shown; an empty one means
        // it must be hidden.
        QCOMPARE(f.shown("edcButton"), !button.isEmpty());
        if (!button.isEmpty())
            QCOMPARE(f.edcButton()->text(), button);
        QCOMPARE(f.pay()->isEnabled(), payEnabled);
        QCOMPARE(f.bannerText("edcOfflineBanner"), offline);
    }

    void withoutServiceNoTerminal()
    {
        Fixture f(47250, "Debit BCA", storeMethods(), false);
        QVERIFY(!f.shown("edcButton"));
        QVERIFY(f.pay()->isEnabled());
        // Both slots are called directly, although there is no button to reach them. They have to
        // return without touching the null service or the state.
        f.dialog->onEdcPaymentClicked();
        f.dialog->onEdcPaymentFailed(kBca, "x");
        QCOMPARE(f.dialog->terminalState(), State::Idle);
    }

    // ------------------------------------------------------------ terminal flow

    void cardApproval()
    {
        LogCapture log;
        Fixture f(47250, "Debit BCA");
        QVERIFY(f.active);
        // The arguments are profile id, approval code, RRN and amount. The amount equals the due
        // on purpose, since an approval for another amount is turned down.
        auto result = FakeTerminalPaymentService::approval(kBca, "A1", "123456789012", 47250);
        result.ackFromEdc = 0x06;
        result.cardNumber = "4111111111111234";
        // The name contains markup on purpose: the getter must return it unchanged for the record,
        // while the banner, which is rich text, must show it escaped.
        result.cardholderName = "BUDI <SANTOSO>";
        result.invoiceNumber = "000123";
        result.rawRequest = QByteArray("\x02\xAB", 2);
        f.edc.approveLater(result);

        // Alt+E is the mnemonic of the button's "&EDC Payment" text, so the key works only while
        // the button is shown under that caption.
        f.key(Qt::Key_E, Qt::AltModifier);
        QCOMPARE(f.edc.requests().size(), 1);
        QCOMPARE(f.edc.requests().at(0).methodName, QStringLiteral("Debit BCA"));
        QCOMPARE(f.edc.requests().at(0).amount, 47250LL);
        QCOMPARE(f.edc.requests().at(0).isQris, false);
        QCOMPARE(f.dialog->terminalState(), State::Waiting);
        QCOMPARE(f.bannerText("edcWaitBanner"),
                 QStringLiteral("EDC sedang memproses... jangan cabut kabel. Esc untuk batal."));
        QCOMPARE(f.edcButton()->text(), QStringLiteral("Menunggu EDC..."));
        QVERIFY(!f.pay()->isEnabled());
        // The method is locked during the wait; changing it would leave the running request
        // belonging to a method that is no longer selected.
        QVERIFY(!f.combo()->isEnabled());

        QTRY_COMPARE(f.dialog->terminalState(), State::Approved);
        QCOMPARE(f.dialog->edcApprovalCode(), QStringLiteral("A1"));
        QCOMPARE(f.dialog->edcRrn(), QStringLiteral("123456789012"));
        QCOMPARE(f.dialog->edcTraceNumber(), QStringLiteral("000123"));
        QCOMPARE(f.dialog->edcCardholderName(), QStringLiteral("BUDI <SANTOSO>"));
        // Raw bytes come out as lower-case hex, so 0x02 0xAB reads 02ab and the single byte 0x06
        // reads 06. An acknowledgement that did not arrive gives an empty string and not 00.
        QCOMPARE(f.dialog->edcRawRequest(), QStringLiteral("02ab"));
        QCOMPARE(f.dialog->edcAckFromEdc(), QStringLiteral("06"));
        QCOMPARE(f.dialog->edcAckFromEcr(), QString());
        QCOMPARE(f.edcButton()->text(), QStringLiteral("EDC: Approved"));
        QVERIFY(!f.edcButton()->isEnabled());
        QVERIFY(f.pay()->isEnabled());
        // The focus moves to Pay, so the Enter sent below completes the sale without a mouse.
        QVERIFY(f.pay()->hasFocus());
        QVERIFY(!f.combo()->isEnabled());
        // Card number and response code now come from the terminal and can no longer be edited,
        // which keeps the record in line with what was approved.
        QVERIFY(f.card()->isReadOnly());
        // The mask keeps the first six and the last four digits and puts six stars between them.
        QCOMPARE(f.dialog->cardNumber(), QStringLiteral("411111******1234"));
        QCOMPARE(f.dialog->responseCode(), QStringLiteral("00"));
        QVERIFY(!f.shown("edcWaitBanner"));
        const QString success = f.bannerText("edcSuccessBanner");
        QVERIFY2(success.contains("RRN / Ref ID: <b>123456789012</b>") && success.contains("Approval: <b>A1</b>") &&
                     success.contains("Holder: BUDI &lt;SANTOSO&gt;") && success.contains("Card: 411111******1234"),
                 qPrintable(success));

        f.key(Qt::Key_Return);
        QTRY_VERIFY(f.finished());
        QCOMPARE(f.dialog->result(), 1);
        QCOMPARE(f.dialog->paymentAmount(), 47250.0);
        QVERIFY2(!log.text().contains(kSixteenDigits), qPrintable(log.text()));
    }

    void amountChargedIsAmountRecorded_data()
    {
        // The terminal is asked in whole Rupiah, rounded up as for other card payments, and the
        // same figure must be recorded. 47300.90 becomes 47301 in both places.
        QTest::addColumn<double>("cartTotal");
        QTest::addColumn<long long>("asked");
        QTest::newRow("47.300,90 asks 47.301") << 47300.90 << 47301LL;
        QTest::newRow("86.000 less 45 % asks 47.300") << 86000 * 0.55 << 47300LL;
        QTest::newRow("1 Rupiah") << 1.0 << 1LL;
    }
    void amountChargedIsAmountRecorded()
    {
        QFETCH(double, cartTotal);
        QFETCH(long long, asked);
        Fixture f(cartTotal, "Debit BCA");
        QVERIFY(f.active);
        f.edc.approveLater(FakeTerminalPaymentService::approval(kBca, "A1", "R1", asked));
        f.dialog->onEdcPaymentClicked();
        QCOMPARE(f.edc.requests().at(0).amount, asked);
        QTRY_COMPARE(f.dialog->terminalState(), State::Approved);
        QCOMPARE(f.dialog->paymentAmount(), double(asked));
    }

    void approvalOfAnotherAmountIsNotTaken()
    {
        LogCapture log;
        Fixture f(47250, "Debit BCA");
        // The terminal approves 47000 where 47250 was asked. Booking it as paid would leave 250
        // open, so the state becomes Failed, both amounts are named and no approval code is kept.
        f.edc.approveLater(FakeTerminalPaymentService::approval(kBca, "A1", "R9", 47000));
        f.dialog->onEdcPaymentClicked();
        QTRY_COMPARE(f.dialog->terminalState(), State::Failed);
        const QString banner = f.bannerText("edcErrorBanner");
        QVERIFY2(banner.contains("Rp 47.000") && banner.contains("Rp 47.250"), qPrintable(banner));
        QVERIFY(f.dialog->edcApprovalCode().isEmpty());
        QVERIFY(log.text().contains(QRegularExpression("WARN.*47\\.000 differs from the Rp 47\\.250")));
    }

    void invalidAmount_data()
    {
        QTest::addColumn<double>("cartTotal");
        // 0.9 would round up to 1 but is refused all the same; one whole Rupiah is the least that
        // goes to the terminal, as amountChargedIsAmountRecorded shows.
        QTest::newRow("0,9") << 0.9;
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative cart total") << -5000.0;
    }
    void invalidAmount()
    {
        QFETCH(double, cartTotal);
        Fixture f(cartTotal, "Debit BCA");
        QVERIFY(f.active);
        ModalResponder responder;
        responder.pressButton("OK");
        f.key(Qt::Key_E, Qt::AltModifier);
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("EDC Payment"));
        QCOMPARE(responder.last().text, QStringLiteral("Invalid amount"));
        // The refusal comes before anything is sent, so the state stays Idle and the cashier can
        // go on with another method.
        QVERIFY(f.edc.requests().isEmpty());
        QCOMPARE(f.dialog->terminalState(), State::Idle);
    }

    void blankApprovalCodeThenQrisStatus()
    {
        Fixture f(30000, "QRIS BCA");
        QVERIFY(f.active);
        // The approval code is a single space. It must count as missing, so the reply ends in
        // Failed although it carries an RRN and the right amount.
        f.edc.approveLater(FakeTerminalPaymentService::approval(kBca, " ", "RRN000000777", 30000));
        f.key(Qt::Key_G, Qt::AltModifier); // the "&Generate QRIS" button
        QTRY_COMPARE(f.edc.requests().size(), 1);
        QCOMPARE(f.edc.requests().at(0).isQris, true);
        QTRY_COMPARE(f.dialog->terminalState(), State::Failed);
        QVERIFY(f.bannerText("edcErrorBanner")
                    .startsWith("EDC reply tanpa Approval Code (RespCode &quot;00&quot;, RRN &quot;RRN000000777&quot;)"));
        // The getter is empty, yet the dialog still keeps the RRN for the status inquiry further
        // down. The two must not be mixed up: a failed payment has no RRN to record.
        QVERIFY(f.dialog->edcRrn().isEmpty()); // results never outlive a failure
        QVERIFY(f.shown("qrisStatusButton"));
        QVERIFY(f.shown("responseCodeRow")); // the manual fallback, QRIS too
        QCOMPARE(f.edcButton()->text(), QStringLiteral("&EDC Payment Retry  (Alt+E)"));

        // The status inquiry sends the kept RRN without asking and takes an
        // approval without approval code.
        f.edc.stayQuiet();
        f.key(Qt::Key_C, Qt::AltModifier);
        QTRY_COMPARE(f.edc.inquiries().size(), 1);
        QCOMPARE(f.edc.inquiries().at(0).profileId, kBca);
        QCOMPARE(f.edc.inquiries().at(0).reference, QStringLiteral("RRN000000777"));
        QCOMPARE(f.dialog->terminalState(), State::Inquiring);
        QCOMPARE(f.edcButton()->text(), QStringLiteral("Cek Inquiry QRIS..."));
        QVERIFY(!f.pay()->isEnabled());
        emit f.edc.paymentCompleted(FakeTerminalPaymentService::approval(kBca, "", "RRN000000777", 30000));
        // An empty approval code is enough here, unlike in the first reply: the answer to an
        // inquiry about a known RRN may confirm the payment without one.
        QCOMPARE(f.dialog->terminalState(), State::Approved);
        QCOMPARE(f.dialog->edcRrn(), QStringLiteral("RRN000000777"));
    }

    void qrisStatusAsksForTheReference_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("warning"); // empty: none
        QTest::addColumn<QString>("sent");    // empty: no inquiry
        // Blanks around the entry are trimmed before the length is checked: what is left has
        // exactly twelve characters, the longest allowed. Thirteen are refused.
        QTest::newRow("typed and accepted") << "  ABC123456789 " << true << "" << "ABC123456789";
        QTest::newRow("cancelled") << "ABC" << false << "" << "";
        QTest::newRow("left empty") << "   " << true << "" << "";
        QTest::newRow("thirteen characters refused") << "1234567890123" << true << "RRN harus 1 sampai 12 huruf atau angka."
                                                     << "";
        QTest::newRow("separators refused") << "12-34" << true << "RRN harus 1 sampai 12 huruf atau angka." << "";
    }
    void qrisStatusAsksForTheReference()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accept);
        QFETCH(QString, warning);
        QFETCH(QString, sent);
        Fixture f(30000, "QRIS BCA");
        QVERIFY(f.active);
        // The failure is reported from inside the request call and brings no RRN, so the state can
        // be compared at once and the inquiry has nothing to start from but the cashier's input.
        f.edc.failBeforeReturn(kBca, "EDC Declined: 05 - Do Not Honor");
        f.dialog->onEdcPaymentClicked();
        QCOMPARE(f.dialog->terminalState(), State::Failed);

        ModalResponder responder;
        responder.fillInput(typed, accept);
        if (!warning.isEmpty())
            responder.pressButton("OK");
        f.key(Qt::Key_C, Qt::AltModifier);
        // A refused entry opens a second box with the warning after the input box, so two have to
        // come up in those rows.
        QVERIFY(responder.waitForShown(warning.isEmpty() ? 1 : 2));
        QCOMPARE(responder.shown().at(0).title, QStringLiteral("Cek Status QRIS — input manual"));
        QVERIFY(responder.shown().at(0).text.startsWith("RRN tidak ditemukan di sesi ini.\n"));
        if (!warning.isEmpty())
            QCOMPARE(responder.shown().at(1).text, warning);
        if (sent.isEmpty()) {
            QVERIFY(f.edc.inquiries().isEmpty());
            // Cancelling, an empty entry and a refused one all leave the failed payment as it was,
            // so the cashier can try again.
            QCOMPARE(f.dialog->terminalState(), State::Failed);
        } else {
            QCOMPARE(f.edc.inquiries().size(), 1);
            QCOMPARE(f.edc.inquiries().at(0).reference, sent);
            QCOMPARE(f.dialog->terminalState(), State::Inquiring);
        }
    }

    void qrisReferenceKeptOnlyForItsMethod()
    {
        Fixture f(30000, "QRIS BCA");
        QVERIFY(f.active);
        f.edc.approveLater(FakeTerminalPaymentService::approval(kBca, "", "RRN1", 30000));
        f.dialog->onEdcPaymentClicked();
        QTRY_COMPARE(f.dialog->terminalState(), State::Failed);
        // Changing away and back is enough to drop the kept RRN, even though the same method is
        // selected again. Otherwise an inquiry could ask about an earlier payment.
        f.select("Debit BCA");
        f.select("QRIS BCA");
        f.edc.failBeforeReturn(kBca, "EDC Declined: 05 - Do Not Honor");
        f.dialog->onEdcPaymentClicked();
        ModalResponder responder;
        responder.fillInput("", false);
        f.dialog->onInquiryQrisClicked();
        QVERIFY(responder.waitForShown(1)); // asked: the old RRN went with the method change
        QVERIFY(f.edc.inquiries().isEmpty());
    }

    void escDuringWait()
    {
        LogCapture log;
        Fixture f(47250, "Debit BCA");
        QVERIFY(f.active);
        // Without an answer from the service the dialog stays in the wait, so both presses of Esc
        // meet the same state.
        f.edc.stayQuiet();
        f.key(Qt::Key_E, Qt::AltModifier);
        QSignalSpy finished(f.dialog.get(), &QDialog::finished);
        f.key(Qt::Key_Escape);
        QCOMPARE(finished.size(), 0);
        QVERIFY(f.bannerText("edcErrorBanner").startsWith("EDC masih menunggu kartu/QR. Tekan Esc lagi untuk batal paksa"));
        // The first Esc only adds the warning; the wait itself goes on and its banner stays.
        QVERIFY(f.shown("edcWaitBanner"));
        f.key(Qt::Key_Escape);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
        // The log has to name method, profile and amount, because the terminal may still complete
        // the payment after the dialog has gone.
        QVERIFY(log.text().contains(
            QRegularExpression("WARN.*PaymentDialog::done - Leaving while the terminal request is in flight: method Debit "
                               "BCA, profile bca-1, amount Rp 47.250")));
    }

    void leavingWhileWaitingTakesTwoPresses_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("result");
        QTest::newRow("Cancel button") << "cancel" << 0;
        QTest::newRow("Ctrl+S") << "split" << 100;
        QTest::newRow("closing the window") << "close" << 0;
    }
    void leavingWhileWaitingTakesTwoPresses()
    {
        QFETCH(QString, way);
        QFETCH(int, result);
        Fixture f(47250, "Debit BCA");
        QVERIFY(f.active);
        f.edc.stayQuiet();
        f.dialog->onEdcPaymentClicked();
        QSignalSpy finished(f.dialog.get(), &QDialog::finished);
        // The first attempt has to be stopped on each way out, including the window's close
        // button, which does not pass through the Cancel button.
        f.leave(way);
        QCOMPARE(finished.size(), 0);
        QVERIFY(f.dialog->isVisible());
        QVERIFY(!f.bannerText("edcErrorBanner").isEmpty());
        f.leave(way);
        QCOMPARE(finished.size(), 1);
        // The second attempt keeps its own meaning: Ctrl+S still ends with 100 and is not turned
        // into a plain cancel.
        QCOMPARE(finished.at(0).at(0).toInt(), result);
    }

    void leavingAfterApprovalAsks_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("result");
        QTest::newRow("Esc") << "esc" << 0;
        QTest::newRow("Cancel button") << "cancel" << 0;
        QTest::newRow("Ctrl+S") << "split" << 100;
        QTest::newRow("closing the window") << "close" << 0;
    }
    void leavingAfterApprovalAsks()
    {
        QFETCH(QString, way);
        QFETCH(int, result);
        LogCapture log;
        Fixture f(47250, "Debit BCA");
        QVERIFY(f.active);
        f.edc.approveLater(FakeTerminalPaymentService::approval(kBca, "A1", "123456789012", 47250));
        f.dialog->onEdcPaymentClicked();
        QTRY_COMPARE(f.dialog->terminalState(), State::Approved);
        QSignalSpy finished(f.dialog.get(), &QDialog::finished);
        ModalResponder responder;
        // The answers are used in order, one box each: No keeps the dialog open after the first
        // attempt, Yes lets the second one through.
        responder.pressButton("No").pressButton("Yes");
        f.leave(way);
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Pembayaran EDC Sudah Disetujui"));
        // The money has already been taken at this point, so the question must mention the void
        // that the cashier has to make on the terminal.
        QVERIFY(responder.last().text.contains("void"));
        QCOMPARE(finished.size(), 0);
        QVERIFY(f.dialog->isVisible());
        f.leave(way);
        QVERIFY(responder.waitForShown(2));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), result);
        // Leaving drops the results with the dialog, so RRN and approval code must be in the log
        // for the payment to be found again.
        QVERIFY(log.text().contains(QRegularExpression(
            "WARN.*Leaving after an approved terminal payment.*method Debit BCA, profile bca-1, amount Rp 47\\.250, RRN "
            "123456789012, approval code A1")));
    }

    void payAfterApprovalNeedsNoQuestion()
    {
        Fixture f(47250, "Debit BCA");
        QVERIFY(f.active);
        f.edc.approveLater(FakeTerminalPaymentService::approval(kBca, "A1", "R1", 47250));
        f.dialog->onEdcPaymentClicked();
        QTRY_COMPARE(f.dialog->terminalState(), State::Approved);
        ModalResponder responder;
        f.pay()->click();
        // Checked without waiting: a question would have held up the close, and no answer is
        // queued for one.
        QVERIFY(f.finished());
        QCOMPARE(f.dialog->result(), 1);
    }

    void statusChangesAreStickyWhileBusyOrApproved_data()
    {
        QTest::addColumn<QString>("stateName");
        QTest::newRow("waiting") << "waiting";
        QTest::newRow("inquiring") << "inquiring";
        QTest::newRow("approved") << "approved";
    }
    void statusChangesAreStickyWhileBusyOrApproved()
    {
        QFETCH(QString, stateName);
        Fixture f(30000, "QRIS BCA");
        QVERIFY(f.active);
        if (stateName == QLatin1String("inquiring")) {
            // The payment fails inside the call, which opens the status inquiry; the following
            // stayQuiet() leaves that inquiry unanswered, so the dialog remains in Inquiring.
            f.edc.failBeforeReturn(kBca, "EDC Declined: 05 - Do Not Honor").stayQuiet();
            f.dialog->onEdcPaymentClicked();
            ModalResponder responder;
            responder.fillInput("RRN5");
            f.dialog->onInquiryQrisClicked();
            QVERIFY(responder.waitForShown(1));
        } else if (stateName == QLatin1String("approved")) {
            f.edc.approveLater(FakeTerminalPaymentService::approval(kBca, "A1", "R1", 30000));
            f.dialog->onEdcPaymentClicked();
            QTRY_COMPARE(f.dialog->terminalState(), State::Approved);
        } else {
            f.edc.stayQuiet();
            f.dialog->onEdcPaymentClicked();
        }
        // The state is recorded and compared with itself, so one loop serves all three states
        // although they differ in button text and in whether Pay is enabled.
        const QString buttonText = f.edcButton()->text();
        const bool payEnabled = f.pay()->isEnabled();
        const bool responseShown = f.shown("responseCodeRow");
        // Disconnected is the dangerous one: laying out again for it would unlock manual entry
        // while a request is open or after an approval. Connected comes last and must not offer
        // the button for a second request.
        for (auto status : {FakeTerminalPaymentService::Disconnected, FakeTerminalPaymentService::Detecting,
                            FakeTerminalPaymentService::Connected}) {
            f.edc.emitStatus(kBca, status);
            QCOMPARE(f.edcButton()->text(), buttonText);
            QVERIFY(!f.edcButton()->isEnabled());
            QCOMPARE(f.pay()->isEnabled(), payEnabled);
            QVERIFY(!f.combo()->isEnabled());
            QCOMPARE(f.shown("responseCodeRow"), responseShown);
            QCOMPARE(f.shown("edcButton"), true);
        }
        // Alt+E sends nothing more, whatever the state.
        const int requests = int(f.edc.requests().size());
        f.key(Qt::Key_E, Qt::AltModifier);
        QCOMPARE(int(f.edc.requests().size()), requests);
    }

    void statusChangeWhenIdleLaysOutAgain()
    {
        Fixture f(47250, "Debit BCA");
        QVERIFY(f.shown("edcButton"));
        // In the idle state the layout follows the connection both ways: losing it gives the
        // manual fields and enables Pay, getting it back locks Pay again until the terminal has
        // answered.
        f.edc.setConnected(kBca, false);
        QVERIFY(!f.shown("edcButton"));
        QVERIFY(f.pay()->isEnabled());
        QCOMPARE(f.label("cardNumberLabel")->text(), QStringLiteral("Nomor kartu (16 digit)"));
        QCOMPARE(f.bannerText("edcOfflineBanner"), QStringLiteral("EDC BCA tidak terhubung — masukkan kode approval manual."));
        f.edc.setConnected(kBca, true);
        QVERIFY(f.shown("edcButton"));
        QVERIFY(!f.pay()->isEnabled());
    }

    void repliesThatAreNotOurs_data()
    {
        // Outside a request call only a reply with the profile id of the running request is taken.
        // While idle even the right id does not help, since nothing was asked.
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<QString>("kind"); // approval or failure
        QTest::addColumn<QString>("profileId");
        QTest::newRow("approval of another profile during a wait") << true << "approval" << "bri-2";
        QTest::newRow("failure of another profile during a wait") << true << "failure" << "bri-2";
        QTest::newRow("failure with an empty id after the call returned") << true << "failure" << "";
        QTest::newRow("approval with an empty id during a wait") << true << "approval" << "";
        QTest::newRow("approval while idle") << false << "approval" << "bca-1";
        QTest::newRow("failure while idle") << false << "failure" << "bca-1";
    }
    void repliesThatAreNotOurs()
    {
        QFETCH(bool, waiting);
        QFETCH(QString, kind);
        QFETCH(QString, profileId);
        LogCapture log;
        Fixture f(47250, "Debit BCA");
        QVERIFY(f.active);
        if (waiting) {
            f.edc.stayQuiet();
            f.dialog->onEdcPaymentClicked();
        }
        const State before = f.dialog->terminalState();
        if (kind == QLatin1String("approval")) {
            auto result = FakeTerminalPaymentService::approval(profileId, "Z9", "999", 47250);
            // A whole card number is put in so the log check below has something to find if the
            // warning about the unmatched reply wrote it out.
            result.cardNumber = "5500000000000004";
            emit f.edc.paymentCompleted(result);
        } else {
            emit f.edc.paymentFailed(profileId, "EDC Declined: 51 - Insufficient Funds");
        }
        QCOMPARE(f.dialog->terminalState(), before);
        QCOMPARE(f.dialog->isTerminalRequestPending(), waiting);
        QVERIFY(f.dialog->edcApprovalCode().isEmpty());
        QVERIFY(log.text().contains(QRegularExpression("WARN.*Unmatched terminal result")));
        QVERIFY2(!log.text().contains(kSixteenDigits), qPrintable(log.text()));
        // During a wait the cashier is told about the stray reply, but the wait goes on. While
        // idle it is only logged, and Pay stays disabled just because Debit BCA has a connected
        // terminal.
        if (waiting) {
            QVERIFY(f.shown("edcWaitBanner"));
            QVERIFY(f.shown("edcErrorBanner"));
            QVERIFY(!f.pay()->isEnabled());
            // Our own reply still ends the wait afterwards.
            emit f.edc.paymentCompleted(FakeTerminalPaymentService::approval(kBca, "A1", "R1", 47250));
            QCOMPARE(f.dialog->terminalState(), State::Approved);
        } else {
            QVERIFY(!f.shown("edcErrorBanner"));
            QVERIFY(!f.pay()->isEnabled());
        }
    }

    // A closed dialog hears no terminal answer, however it was left: after Ctrl+S
    // the split dialog's rows send their own requests, and only the asker may hear the reply.
    void closedDialogHearsNoAnswer_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("result");
        QTest::newRow("Ctrl+S") << "split" << 100;
        QTest::newRow("Esc") << "esc" << 0;
        QTest::newRow("Cancel button") << "cancel" << 0;
        QTest::newRow("closing the window") << "close" << 0;
        QTest::newRow("paid in cash") << "pay" << 1;
    }
    void closedDialogHearsNoAnswer()
    {
        QFETCH(QString, way);
        QFETCH(int, result);
        // Uses the default method, Cash, so no terminal request is open and each way out works at
        // the first attempt.
        Fixture f(47300);
        QVERIFY(f.active);
        QSignalSpy finished(f.dialog.get(), &QDialog::finished);
        if (way == QLatin1String("pay")) {
            f.typeAmount("50000");
            f.key(Qt::Key_Return);
        } else {
            f.leave(way);
        }
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), result);

        // Started only after the dialog has closed, so the log holds nothing but what the late
        // replies cause.
        LogCapture log;
        auto approval = FakeTerminalPaymentService::approval(kBca, "Z9", "999000111222", 47250);
        approval.cardNumber = "5500000000000004";
        emit f.edc.paymentCompleted(approval);
        emit f.edc.paymentFailed(kBca, "EDC Declined: 51 - Insufficient Funds");
        emit f.edc.paymentFailed(QString(), "Failed to connect to EDC");
        // The missing warning is the point: a dialog that still listened would log these replies
        // as unmatched even if it ignored them otherwise.
        QVERIFY2(!log.contains("Unmatched terminal result"), qPrintable(log.text()));
        QCOMPARE(f.dialog->terminalState(), State::Idle);
        QVERIFY(f.dialog->edcApprovalCode().isEmpty());
        QVERIFY(!f.shown("edcErrorBanner"));
    }

    void failureInsideTheCallIsTakenWhateverItsId_data()
    {
        QTest::addColumn<QString>("methodName");
        QTest::addColumn<QString>("profileId");
        QTest::addColumn<QString>("error");
        // A failure reported while the request call is still running can only belong to that
        // request, so an empty id is accepted. The same empty id after the call has returned is
        // turned down in repliesThatAreNotOurs.
        QTest::newRow("connect error with the profile id") << "Debit BCA" << "bca-1" << "Failed to connect to EDC: EDC BCA";
        QTest::newRow("error with an empty id") << "Debit BCA" << "" << "Unknown bank: XYZ";
    }
    void failureInsideTheCallIsTakenWhateverItsId()
    {
        QFETCH(QString, methodName);
        QFETCH(QString, profileId);
        QFETCH(QString, error);
        Fixture f(47250, methodName);
        f.edc.failBeforeReturn(profileId, error);
        f.dialog->onEdcPaymentClicked();
        QCOMPARE(f.dialog->terminalState(), State::Failed);
        QVERIFY(f.bannerText("edcErrorBanner").startsWith(error.toHtmlEscaped()));
        QVERIFY(!f.shown("edcWaitBanner"));
        // After a failure Pay and the method list are usable again, so the cashier can retry,
        // enter a code by hand or change the method.
        QVERIFY(f.pay()->isEnabled());
        QVERIFY(f.combo()->isEnabled());
    }

    void errorBannerEscapesHtml()
    {
        Fixture f(47250, "Debit BCA");
        f.edc.failBeforeReturn(kBca, "<b>EDC</b> & co");
        f.dialog->onEdcPaymentClicked();
        // Text from the terminal is escaped, while the line break after it is the dialog's own
        // markup and has to stay real.
        QVERIFY(f.bannerText("edcErrorBanner").startsWith("&lt;b&gt;EDC&lt;/b&gt; &amp; co<br/>"));
    }

    void payAfterDeclineOnConnectedTerminal_data()
    {
        QTest::addColumn<QString>("methodName");
        QTest::addColumn<QString>("responseCode");
        QTest::addColumn<QString>("answer"); // to the question, empty: no question
        QTest::addColumn<bool>("accepted");
        // Without a code there is nothing to record, so the box only explains. With a code the
        // cashier is asked, and only Yes accepts the payment without an approval.
        QTest::newRow("card, no code typed: explained, not accepted") << "Debit BCA" << "" << "" << false;
        QTest::newRow("card, code typed, No") << "Debit BCA" << "00" << "No" << false;
        QTest::newRow("card, code typed, Yes") << "Debit BCA" << "00" << "Yes" << true;
        QTest::newRow("QRIS, code typed, Yes") << "QRIS BCA" << "123456" << "Yes" << true;
    }
    void payAfterDeclineOnConnectedTerminal()
    {
        QFETCH(QString, methodName);
        QFETCH(QString, responseCode);
        QFETCH(QString, answer);
        QFETCH(bool, accepted);
        LogCapture log;
        Fixture f(47250, methodName);
        QVERIFY(f.active);
        f.edc.failLater(kBca, "EDC Declined: 51 - Insufficient Funds");
        f.dialog->onEdcPaymentClicked();
        QTRY_COMPARE(f.dialog->terminalState(), State::Failed);
        QVERIFY(f.shown("responseCodeRow"));
        QVERIFY(f.response()->isEnabled());
        if (!responseCode.isEmpty()) {
            f.response()->setFocus();
            QTest::keyClicks(f.response(), responseCode);
        }
        ModalResponder responder;
        // The box that explains has an OK button, the question has Yes and No; an empty answer in
        // the row stands for the first kind.
        responder.pressButton(answer.isEmpty() ? QStringLiteral("OK") : answer);
        f.key(Qt::Key_Return);
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, answer.isEmpty() ? QStringLiteral("Pembayaran EDC Belum Disetujui")
                                                          : QStringLiteral("Input Manual Tanpa Approval EDC"));
        QTRY_COMPARE(f.finished(), accepted);
        // The warning must appear exactly when the payment was accepted, so the log neither misses
        // a manual entry nor reports one that was turned back.
        QCOMPARE(log.text().contains(QRegularExpression("WARN.*Accepted without terminal approval")), accepted);
        if (accepted)
            QCOMPARE(f.dialog->responseCode(), responseCode);
    }

    void unknownOutcome_data()
    {
        QTest::addColumn<QString>("settle"); // charged, not charged
        QTest::newRow("charged: codes from the slip") << "charged";
        QTest::newRow("not charged, after a question") << "not charged";
    }
    void unknownOutcome()
    {
        QFETCH(QString, settle);
        LogCapture log;
        Fixture f(47250, "Debit BCA");
        QVERIFY(f.active);
        // The service marks the terminal as unresolved when the failure arrives. That mark makes
        // the outcome unknown: the customer may have been charged although no approval came back.
        f.edc.markUnresolvedOnFailure(kBca).failLater(
            kBca, "Response timeout — outcome unknown: check the EDC's last transaction before charging again");
        f.dialog->onEdcPaymentClicked();
        QTRY_COMPARE(f.dialog->terminalState(), State::Failed);
        QVERIFY(f.dialog->hasUnknownOutcome());
        QVERIFY(f.bannerText("edcErrorBanner").contains("cek transaksi terakhir di EDC"));
        QVERIFY(f.shown("unknownOutcomeRow"));
        // Unlike after a plain decline, Pay stays disabled until the cashier has settled whether
        // the money was taken.
        QVERIFY(!f.pay()->isEnabled());

        // A new request on that terminal is not sent; the dialog says why.
        f.key(Qt::Key_E, Qt::AltModifier);
        // Still one request in total: sending another while the first may have gone through could
        // charge the customer twice.
        QCOMPARE(f.edc.requests().size(), 1);
        QVERIFY(f.bannerText("edcErrorBanner").contains("belum jelas hasilnya"));

        // Whoever keeps the approval hears it while the terminal is still marked.
        QStringList clearedWhenKept{QStringLiteral("not called")};
        // The list starts with a marker text, so an empty list further down proves both that the
        // keeper was called and that nothing had been cleared by then. A keeper that was never
        // called would leave the marker.
        f.dialog->setApprovalKeeper([&] { clearedWhenKept = f.edc.clearedUnresolved(); });
        ModalResponder responder;
        if (settle == QLatin1String("charged")) {
            // Two input boxes follow each other, the approval code first and the RRN second, both
            // read from the terminal's slip.
            responder.fillInput("AP7788").fillInput("RRN445566");
            f.key(Qt::Key_A, Qt::AltModifier);
            QVERIFY(responder.waitForShown(2));
            QTRY_COMPARE(f.dialog->terminalState(), State::Approved);
            QCOMPARE(f.dialog->edcApprovalCode(), QStringLiteral("AP7788"));
            QCOMPARE(f.dialog->edcRrn(), QStringLiteral("RRN445566"));
            QVERIFY(f.pay()->isEnabled());
            QVERIFY(log.text().contains(QRegularExpression("WARN.*settled as charged.*amount Rp 47\\.250, RRN RRN445566, "
                                                           "approval code AP7788")));
            // Keeping the approval before clearing the mark means that a stop between the two
            // leaves the terminal blocked and not a charge without a record.
            QCOMPARE(clearedWhenKept, QStringList());
            f.pay()->click();
            QVERIFY(f.finished());
        } else {
            responder.pressButton("Yes");
            f.key(Qt::Key_T, Qt::AltModifier);
            QVERIFY(responder.waitForShown(1));
            QCOMPARE(responder.last().title, QStringLiteral("Tidak Terdebit"));
            // Settling as not charged takes a Yes, since it opens the terminal for a second
            // charge.
            QTRY_VERIFY(!f.dialog->hasUnknownOutcome());
            QVERIFY(log.text().contains(QRegularExpression("WARN.*settled as not charged")));
            // The terminal takes a new request again.
            f.edc.approveLater(FakeTerminalPaymentService::approval(kBca, "A2", "R2", 47250));
            f.key(Qt::Key_E, Qt::AltModifier);
            QCOMPARE(f.edc.requests().size(), 2);
            QTRY_COMPARE(f.dialog->terminalState(), State::Approved);
        }
        // Either way of settling has to clear the mark, once and for this terminal only.
        QCOMPARE(f.edc.clearedUnresolved(), QStringList{kBca});
    }

    void unknownOutcomeChargedRefusesBadCodes()
    {
        Fixture f(47250, "Debit BCA");
        QVERIFY(f.active);
        // The mark is set before the dialog asks, as if left over from an earlier sale, so the
        // dialog reports the unknown outcome without a request of its own.
        f.edc.setUnresolved(kBca, true);
        f.dialog->onEdcPaymentClicked(); // refused by the dialog before anything is sent
        QVERIFY(f.edc.requests().isEmpty());
        QVERIFY(f.dialog->hasUnknownOutcome());
        ModalResponder responder;
        // The blank inside "AP 77" breaks the rule for codes. The second box is therefore the
        // warning and not the question for the RRN, and the mark on the terminal stays.
        responder.fillInput("AP 77").pressButton("OK");
        f.dialog->onUnknownOutcomeChargedClicked();
        QVERIFY(responder.waitForShown(2));
        QCOMPARE(responder.last().text, QStringLiteral("Approval Code harus 1 sampai 12 huruf atau angka."));
        QVERIFY(f.dialog->hasUnknownOutcome());
        QVERIFY(f.edc.clearedUnresolved().isEmpty());
    }

    void methodChangeClearsTerminalFilledTexts()
    {
        Fixture f(47250, "Debit BCA");
        QVERIFY(f.active);
        f.edc.setUnresolved(kBca, true);
        f.dialog->onEdcPaymentClicked();
        // Settling as charged is used to reach Approved, which fills the response code with 00
        // just as a terminal's reply does.
        ModalResponder responder;
        responder.fillInput("AP1").fillInput("RR1");
        f.dialog->onUnknownOutcomeChargedClicked();
        QVERIFY(responder.waitForShown(2));
        QCOMPARE(f.dialog->terminalState(), State::Approved);
        QCOMPARE(f.dialog->responseCode(), QStringLiteral("00"));
        // The method stays locked after an approval.
        QVERIFY(!f.combo()->isEnabled());
        // Changed programmatically anyway: nothing of the approval travels along.
        f.select("Kredit Mandiri");
        QVERIFY(f.dialog->edcApprovalCode().isEmpty());
        QVERIFY(f.dialog->edcRrn().isEmpty());
        // A code left over from the approval would pass as a manual entry for Kredit Mandiri, so
        // the field has to be empty and open for typing again.
        QVERIFY(f.dialog->responseCode().isEmpty());
        QVERIFY(!f.response()->isReadOnly());
    }

    void typedCardNumberIsMaskedAndNeverLogged()
    {
        LogCapture log;
        Fixture f(47250, "Debit Lain");
        QVERIFY(f.active);
        f.card()->setFocus();
        // The number is typed in groups with blanks; the mask is built from the digits alone, so
        // the result has the same form as one from the terminal.
        QTest::keyClicks(f.card(), "4111 1111 1111 1234");
        f.key(Qt::Key_Return);
        QTRY_VERIFY(f.finished());
        QCOMPARE(f.dialog->cardNumber(), QStringLiteral("411111******1234"));
        QVERIFY(!log.text().contains(kSixteenDigits));
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the class. The class is
// declared in a source file and not in a header, so the moc output has to be included below it for
// Q_OBJECT to link.
QTEST_MAIN(TestPaymentDialog)
#include "tst_paymentdialog.moc"
