/*
 * Drives the split payment dialog the way a cashier would, through its combo, buttons and keys,
 * and checks sums, messages, focus and visible geometry. A fixture puts one dialog on screen over
 * a scripted terminal service, so a test decides when an approval or a failure arrives, either by
 * queuing answers beforehand or by emitting the service's signals itself. Answers to message boxes
 * are queued before the action that opens the box. Table-driven tests encode their setup as small
 * text steps, which a helper replays through the same fixture calls. Geometry tests run in the
 * program's own look and first let pending layout finish.
 */
#include "ui/dialogs/multipaymentdialog.h"

#include "support/activeelsewhere.h"
#include "support/faketerminalpaymentservice.h"
#include "support/logcapture.h"
#include "support/modalresponder.h"
#include "support/programlook.h"
#include "support/textfit.h"
#include "ui/common/currencyspinbox.h"
#include "ui/dialogs/paymentlinewidget.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

using Tillora::Models::PaymentLine;
using Tillora::Models::PaymentLines;
using Tillora::Test::FakeTerminalPaymentService;
using Tillora::Test::LogCapture;
using Tillora::Test::ModalResponder;
using Tillora::UI::Widgets::CurrencySpinBox;
using Tillora::UI::Widgets::MultiPaymentDialog;
using Tillora::UI::Widgets::PaymentLineWidget;
using State = PaymentLineWidget::TerminalState;

namespace {

// Builds one payment method in the map form the dialog takes. Type and flag are set apart from
// each other because either one makes a method cash: the tests below use a method of type "cash"
// with the flag false and expect it to behave as the cash row.
QVariantMap method(int id, const QString &name, const QString &type, bool cashCount = false)
{
    return QVariantMap{{"id", id}, {"name", name}, {"type", type}, {"is_cash_count", cashCount}};
}

// Listed out of order on purpose: the combo puts cash first.
QVariantList storeMethods()
{
    return {method(2, "Debit BCA", "bank"), method(1, "Cash", "cash", true), method(3, "QRIS BCA", "bank"),
            method(4, "Debit BNI", "bank"), method(5, "Kartu Lain", "bank")};
}

// Terminal profile ids. Scripted approvals and failures carry one of them, and that is how an
// answer finds the row it belongs to when two rows wait at once.
const QString kBca = QStringLiteral("bca-1");
const QString kBni = QStringLiteral("bni-1");

// One dialog on screen, active, with a scripted terminal service (BCA and
// BNI connected). Made non-modal so that the boxes it opens are the active
// modal windows.
class Fixture
{
public:
    // Profiles are registered before the dialog is built, so it finds both terminals connected
    // from the start. The result of the wait is kept in a field, not checked here: a QVERIFY in a
    // constructor would only leave the constructor, and the test would run on.
    explicit Fixture(double cartTotal, const QVariantList &methods = storeMethods())
    {
        edc.addProfile(kBca, QStringLiteral("BCA"), true);
        edc.addProfile(kBni, QStringLiteral("BNI"), true);
        // The dialog gets no parent, so the unique_ptr is its only owner, and it receives a plain
        // pointer to the fixture's own service.
        dialog = std::make_unique<MultiPaymentDialog>(cartTotal, methods, nullptr, &edc);
        dialog->setWindowModality(Qt::NonModal);
        dialog->show();
        dialog->activateWindow(); // without a window manager (xcb under Xvfb) nothing else does
        active = QTest::qWaitForWindowActive(dialog.get());
    }

    // Looks a child up by object name and type. It returns null when either does not match, and
    // most callers use the result directly, so renaming a widget in the dialog crashes these tests
    // instead of failing them politely.
    template<typename T>
    T *get(const char *name) const
    {
        return dialog->findChild<T *>(QLatin1String(name));
    }
    QComboBox *combo() const { return get<QComboBox>("methodCombo"); }
    QPushButton *pay() const { return get<QPushButton>("payButton"); }
    QString value(const char *name) const { return get<QLabel>(name)->text(); }
    // Asks whether the widget would be visible if the dialog were, so the answer concerns the
    // widget's own hidden state and that of its parents inside the dialog. An unknown name counts
    // as not shown, which means a negated check also passes for a misspelt name.
    bool shown(const char *name) const
    {
        QWidget *w = get<QWidget>(name);
        return w && w->isVisibleTo(dialog.get());
    }
    // An index out of range gives null, not an assertion. Rows are numbered from 0 in list order,
    // and after a deletion the later ones move up.
    PaymentLineWidget *row(int i) const { return dialog->rows().value(i); }
    QList<double> amounts() const
    {
        QList<double> list;
        for (PaymentLineWidget *r : dialog->rows())
            list.append(r->amount());
        return list;
    }

    // Adds a row for a method through the combo and the Add button.
    void add(const QString &name)
    {
        combo()->setCurrentIndex(combo()->findText(name));
        get<QPushButton>("addButton")->click();
    }
    // Sets a row's amount as the cashier types it.
    void setAmount(int i, double amount)
    {
        // Sets the value directly, so it skips the parsing of typed text. Tests about entries the
        // field refuses use type() instead, because only real keystrokes can leave such text
        // behind.
        row(i)->findChild<CurrencySpinBox *>("amountField")->setValue(amount);
    }
    void setCard(int i, const QString &card, const QString &response)
    {
        row(i)->findChild<QLineEdit *>("cardNumberField")->setText(card);
        row(i)->findChild<QLineEdit *>("responseCodeField")->setText(response);
    }
    // A key as the cashier presses it, on the focused widget.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // A message box that has just closed may leave the dialog inactive, and then the
        // application has no focus widget. Activating first makes the key reach the control that
        // holds the dialog's focus. A failure only warns, since a QVERIFY here could not stop the
        // calling test.
        if (dialog->isVisible() && !dialog->isActiveWindow()) {
            dialog->activateWindow();
            if (!QTest::qWaitForWindowActive(dialog.get()))
                qWarning("split dialog did not become active again");
        }
        // Without a focus widget the key goes to the dialog itself, where its own key handling
        // still sees it.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog.get();
        QTest::keyClick(target, k, mods);
    }
    void pressPay() { pay()->click(); }
    CurrencySpinBox *amountField(int i) const { return row(i)->findChild<CurrencySpinBox *>("amountField"); }
    // Text as the cashier types it into the focused widget.
    void type(const QString &text)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog.get();
        QTest::keyClicks(target, text);
    }
    // Both halves are needed: the result alone does not show that the dialog has closed, and a
    // hidden dialog may as well have been cancelled.
    bool accepted() const { return !dialog->isVisible() && dialog->result() == QDialog::Accepted; }

    // Declared before the dialog on purpose. Members are destroyed in reverse order, so the
    // dialog, which holds a pointer to this service, goes first. Swapping the two would leave it
    // with a dangling pointer during its destruction.
    FakeTerminalPaymentService edc;
    std::unique_ptr<MultiPaymentDialog> dialog;
    bool active = false;
};

// Steps of a totals case: "add:<method>" or "set:<row>=<amount>".
void runSteps(Fixture &f, const QStringList &steps)
{
    for (const QString &step : steps) {
        if (step.startsWith("add:")) {
            f.add(step.mid(4));
        } else {
            // Both prefixes are four characters long, so mid(4) drops either. "set:0=20000"
            // becomes "0" and "20000". Only set steps are split at the equals sign, so a method
            // name that contains one passes through an add step unharmed.
            const QStringList parts = step.mid(4).split('=');
            f.setAmount(parts.at(0).toInt(), parts.at(1).toDouble());
        }
    }
}

// Empty when the widget, laid out, lies whole inside the visible part of the payment
// list; otherwise where it is, for the failing check's message.
QString outOfView(MultiPaymentDialog *dialog, QWidget *widget)
{
    // Every pending layout pass and queued call first: a geometry not yet laid out proves nothing.
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::processEvents();
    QWidget *viewport = dialog->findChild<QScrollArea *>(QStringLiteral("rowsArea"))->viewport();
    // Mapped into the viewport's coordinates, so the current scroll position is already included.
    // A row scrolled off above the list gets a negative y.
    const QRect at(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
    if (widget->isVisible() && viewport->rect().contains(at))
        return QString();
    return QStringLiteral("%1 \"%2\" at y %3..%4, the list shows y 0..%5 (dialog %6x%7)")
        .arg(widget->objectName(), widget->property("text").toString())
        .arg(at.top())
        .arg(at.bottom())
        .arg(viewport->height() - 1)
        .arg(dialog->width())
        .arg(dialog->height());
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data fills the table
// for the slot of the same name without the ending. The test function then runs once per table row
// and builds a new fixture each time, so no dialog state passes from one row to the next.
class TestMultiPaymentDialog : public QObject
{
    Q_OBJECT
private slots:
    // With nothing paid, the remaining sum equals the cart total, Pay is shut and the keyboard
    // starts on the method list. Cash is expected at index 0 although storeMethods() gives it
    // second.
    void opensEmpty()
    {
        Fixture f(47250);
        QVERIFY(f.active);
        QCOMPARE(f.combo()->itemText(0), QStringLiteral("Cash"));
        QCOMPARE(f.value("totalLabel"), QStringLiteral("Rp 47.250"));
        QCOMPARE(f.value("paidValue"), QStringLiteral("Rp 0"));
        QCOMPARE(f.value("remainingValue"), QStringLiteral("Rp 47.250"));
        QVERIFY(!f.shown("changeRow"));
        QVERIFY(!f.pay()->isEnabled());
        QVERIFY(f.combo()->hasFocus());
    }

    // The dialog opens 620 px wide on a 1024 as on a 1366 px screen and goes
    // down to 550: at both widths, in Indonesian and English and the
    // program's own style, every caption is whole and neither the method
    // list nor the Add button is squeezed under what it needs.
    void captionsWholeAtItsWidths_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::newRow("Indonesian, as opened") << "id" << 0;
        QTest::newRow("Indonesian, narrowest") << "id" << 550;
        QTest::newRow("English, as opened") << "en" << 0;
        QTest::newRow("English, narrowest") << "en" << 550;
    }
    void captionsWholeAtItsWidths()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        // Created before the dialog, so that language and style are in place when the captions are
        // made, and therefore destroyed after it.
        const Tillora::Test::ProgramLook look(language);
        QVERIFY(look.isComplete());
        // Built without the fixture and without a terminal service, because only the layout is of
        // interest here.
        MultiPaymentDialog dialog(930000, storeMethods());
        dialog.setWindowModality(Qt::NonModal);
        if (width)
            dialog.resize(width, dialog.height());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.width(), width ? width : 620);
        QStringList seen;
        // Hidden labels are passed over: they take no part in the layout, so their geometry says
        // nothing about captions being cut. The texts are collected on the way for the checks that
        // follow.
        for (QLabel *label : dialog.findChildren<QLabel *>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            seen << label->text();
            const QString cut = Tillora::Test::cutText(label);
            QVERIFY2(cut.isEmpty(), qPrintable(cut));
        }
        // Guards against a test that proves too little. If the translation had not been loaded,
        // the Indonesian rows would measure English captions and pass.
        QVERIFY(seen.contains(language == QLatin1String("id") ? QStringLiteral("Tambah Metode Pembayaran")
                                                               : QStringLiteral("Add Payment Method")));
        // The hint names the keys that lead to the method list, to Pay and to the last row's terminal.
        const auto hintLine = std::find_if(seen.cbegin(), seen.cend(), [](const QString &t) { return t.contains("1-9"); });
        // Must come before the iterator is dereferenced: with no label containing "1-9" it is the
        // end of the list.
        QVERIFY(hintLine != seen.cend());
        const QString hint = *hintLine;
        for (const char *key : {"F8", "F9", "Alt+E", "Ctrl+D", "Esc"})
            QVERIFY2(hint.contains(QLatin1String(key)), qPrintable(key + QStringLiteral(" missing: ") + hint));
        QComboBox *combo = dialog.findChild<QComboBox *>(QStringLiteral("methodCombo"));
        auto *add = dialog.findChild<QPushButton *>(QStringLiteral("addButton"));
        // A layout that runs out of room can press a widget below its minimum hint or push it past
        // the dialog's edge, so both are checked. The larger of the explicit minimum and the hint
        // applies, since either may be 0 or unset.
        for (QWidget *w : {static_cast<QWidget *>(combo), static_cast<QWidget *>(add)}) {
            QVERIFY2(w->width() >= std::max(w->minimumWidth(), w->minimumSizeHint().width()),
                     qPrintable(QStringLiteral("%1 is %2 px wide").arg(w->objectName()).arg(w->width())));
            QVERIFY(dialog.rect().contains(QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size())));
        }
        // The button has to get its preferred width as well. The combo is not held to this,
        // because its longest entry may be wider than the room it is given.
        QVERIFY(add->width() >= add->sizeHint().width());
    }

    // Each row gives the cart total, the steps and the figures expected after them. The effective
    // total is what the customer owes once the cash part has been rounded up to the next 100, so
    // it depends on whether there is a cash row and how much is left for it.
    void totals_data()
    {
        QTest::addColumn<double>("cartTotal");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<double>>("rowAmounts");
        QTest::addColumn<double>("effective");
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<QString>("change"); // empty: change row hidden
        QTest::addColumn<bool>("payEnabled");
        QTest::newRow("card row first gets the whole total")
            << 47250.0 << QStringList{"add:Debit BCA"} << QList<double>{47250} << 47250.0 << "Rp 0" << "" << true;
        // Only the part paid in cash is rounded: 47250 less 20000 leaves 27250, which becomes
        // 27300, and the effective total is 20000 + 27300 = 47300.
        QTest::newRow("card 20.000 then cash: cash part rounded up")
            << 47250.0 << QStringList{"add:Debit BCA", "set:0=20000", "add:Cash"} << QList<double>{20000, 27300}
            << 47300.0 << "Rp 0" << "" << true;
        // Without a cash row nothing is rounded, so 47250 - 20000 leaves exactly 27250 open and
        // Pay stays shut.
        QTest::newRow("card 20.000 without cash: paid exactly")
            << 47250.0 << QStringList{"add:Debit BCA", "set:0=20000"} << QList<double>{20000} << 47250.0
            << "Rp 27.250" << "" << false;
        // The card alone exceeds the cart, so no cash part remains to be rounded and the effective
        // total stays 47250. The surplus, 50000 - 47250 = 2750, appears as change although the
        // cash row holds 0.
        QTest::newRow("card 50.000 with cash: nothing left in cash")
            << 47250.0 << QStringList{"add:Cash", "set:0=0", "add:Debit BCA", "set:1=50000"}
            << QList<double>{0, 50000} << 47250.0 << "Rp 0" << "Rp 2.750" << true;
        // In doubles 86000 * 0.55 comes out a tiny fraction above 47300. Rounding up without some
        // tolerance would take that fraction for a started hundred and ask for 47400.
        QTest::newRow("86.000 less 45 %: cash 47.300, not 47.400")
            << 86000 * 0.55 << QStringList{"add:Cash"} << QList<double>{47300} << 47300.0 << "Rp 0" << "" << true;
        // The same fraction on a card row, where the step is one rupiah: a plain ceiling would
        // give 47301.
        QTest::newRow("86.000 less 45 %: card 47.300, not 47.301")
            << 86000 * 0.55 << QStringList{"add:Debit BCA"} << QList<double>{47300} << 47300.0 << "Rp 0" << ""
            << true;
        // Change is counted from the rounded total, 50000 - 47300 = 2700, and not from the cart's
        // 47250.
        QTest::newRow("cash edited above the remaining shows change")
            << 47250.0 << QStringList{"add:Cash", "set:0=50000"} << QList<double>{50000} << 47300.0 << "Rp 0"
            << "Rp 2.700" << true;
        // A cash row makes the rounded total apply even when it pays too little: 47300 - 40000 =
        // 7300 is still open.
        QTest::newRow("cash edited below the remaining")
            << 47250.0 << QStringList{"add:Cash", "set:0=40000"} << QList<double>{40000} << 47300.0 << "Rp 7.300"
            << "" << false;
    }
    // Checks the row amounts first, because every later figure follows from them. A failure there
    // points at the prefill, one further down at the sums.
    void totals()
    {
        QFETCH(double, cartTotal);
        QFETCH(QStringList, steps);
        QFETCH(QList<double>, rowAmounts);
        QFETCH(double, effective);
        QFETCH(QString, remaining);
        QFETCH(QString, change);
        QFETCH(bool, payEnabled);
        Fixture f(cartTotal);
        runSteps(f, steps);
        QCOMPARE(f.amounts(), rowAmounts);
        QCOMPARE(f.dialog->computeEffectiveTotal(), effective);
        QCOMPARE(f.value("remainingValue"), remaining);
        // Visibility and text are checked separately, as a hidden change row may hold a text from
        // an earlier state.
        QCOMPARE(f.shown("changeRow"), !change.isEmpty());
        if (!change.isEmpty())
            QCOMPARE(f.value("changeValue"), change);
        QCOMPARE(f.pay()->isEnabled(), payEnabled);
        QCOMPARE(f.dialog->paymentLines().count(), rowAmounts.size());
    }

    // The limit of one cash row holds whatever the first row's amount is. The cases at 0 matter:
    // with the first row covering the total, an attempt to add would meet the message about a
    // fully paid order instead, and the cash rule would go untested.
    void secondCashRowRefused_data()
    {
        QTest::addColumn<QVariantList>("methods");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("second");
        QTest::newRow("second cash row") << storeMethods() << QStringList{"add:Cash"} << "Cash";
        QTest::newRow("first cash row at 0") << storeMethods() << QStringList{"add:Cash", "set:0=0"} << "Cash";
        // One method is cash by its flag, the other by its type alone. Testing both orders shows
        // that neither marking slips past the rule.
        QTest::newRow("cash by type only after cash by flag")
            << QVariantList{method(1, "Cash", "cash", true), method(6, "Tunai Toko", "cash", false),
                            method(2, "Debit BCA", "bank")}
            << QStringList{"add:Cash", "set:0=0"} << "Tunai Toko";
        QTest::newRow("cash by flag after cash by type only")
            << QVariantList{method(1, "Cash", "cash", true), method(6, "Tunai Toko", "cash", false),
                            method(2, "Debit BCA", "bank")}
            << QStringList{"add:Tunai Toko", "set:0=0"} << "Cash";
    }
    void secondCashRowRefused()
    {
        QFETCH(QVariantList, methods);
        QFETCH(QStringList, steps);
        QFETCH(QString, second);
        Fixture f(47250, methods);
        runSteps(f, steps);
        // The answer is queued before the click, so that it is ready when the box opens. Queued
        // afterwards it could come too late, as a modal box may hold control inside the click
        // until it is closed.
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        f.add(second);
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Error"));
        QCOMPARE(responder.last().text, QStringLiteral("Only one cash payment is allowed per transaction."));
        QCOMPARE(f.dialog->rows().size(), 1);
    }

    // A method that is cash only by its type is the cash row: rounded, flagged.
    void cashByTypeIsTheCashRow()
    {
        Fixture f(47250, {method(6, "Tunai Toko", "cash", false), method(2, "Debit BCA", "bank")});
        f.add("Debit BCA");
        f.setAmount(0, 20000);
        f.add("Tunai Toko");
        QCOMPARE(f.amounts(), (QList<double>{20000, 27300}));
        QVERIFY(f.dialog->hasCashPayment());
        QCOMPARE(f.dialog->computeEffectiveTotal(), 47300.0);
        const PaymentLines lines = f.dialog->paymentLines();
        QVERIFY(lines.at(1).isCashCount);
        QCOMPARE(lines.at(1).paymentType, QStringLiteral("cash"));
    }

    // The card row covers 47250, so adding cash is refused with an information box and the list
    // stays at one row. Once Ctrl+D has removed the card, the full sum is open again and cash is
    // prefilled with 47300.
    void fullyPaidRefusesAddingUntilARowGoes()
    {
        Fixture f(47250);
        f.add("Debit BCA");
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        f.add("Cash");
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Info"));
        QCOMPARE(responder.last().text,
                 QStringLiteral("Order is already fully paid. Remove a payment line to add a different payment method."));
        QCOMPARE(f.dialog->rows().size(), 1);
        f.key(Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(f.dialog->rows().size(), 0);
        f.add("Cash");
        QCOMPARE(f.amounts(), QList<double>{47300});
    }

    void emptyMethodList()
    {
        // Two entries that cannot be used: a method with id 0 and a value that is not a map. Both
        // are left out of the combo, so the list counts as empty and Add reports that instead of
        // adding a row without a method.
        Fixture f(47250, QVariantList{method(0, "Nol", "bank"), QVariant(3)});
        QCOMPARE(f.combo()->count(), 0);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        f.get<QPushButton>("addButton")->click();
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Error"));
        QCOMPARE(responder.last().text, QStringLiteral("No payment methods available."));
    }

    // A discount larger than the cart, 50000 against 47250, stops at 0 and does not become -2750.
    // With nothing to pay, Pay is shut and adding a row is met with an information box.
    void effectiveTotalZero()
    {
        Fixture f(47250);
        f.dialog->applyPaymentPromoDiscount(2, 50000);
        QCOMPARE(f.dialog->computeEffectiveTotal(), 0.0);
        QVERIFY(!f.pay()->isEnabled());
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        f.add("Cash");
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Info"));
        QVERIFY(f.dialog->rows().isEmpty());
    }

    // Discounts are kept per method id. 5000 off 47250 gives 42250; the second call for the same
    // method leaves 45250 and not 40250, so the two are not added up. Removing it brings back the
    // plain total without the struck-out price.
    void promotionDiscount()
    {
        Fixture f(47250);
        f.dialog->applyPaymentPromoDiscount(2, 5000);
        QCOMPARE(f.value("totalLabel"),
                 QStringLiteral("<span style='text-decoration: line-through; color: #999;'>Rp 47.250</span><br>Rp 42.250"));
        QCOMPARE(f.value("remainingValue"), QStringLiteral("Rp 42.250"));
        f.dialog->applyPaymentPromoDiscount(2, 2000); // replaces the earlier one
        QCOMPARE(f.dialog->rawEffectiveTotal(), 45250.0);
        f.dialog->removePaymentPromoDiscount(2);
        QCOMPARE(f.value("totalLabel"), QStringLiteral("Rp 47.250"));
        QCOMPARE(f.value("remainingValue"), QStringLiteral("Rp 47.250"));
    }

    // The selected signal carries the method id and the amount the new row starts with, that is,
    // what was open at that moment: 100000, then 100000 - 30000 = 70000, then 100000 - 30000 -
    // 50000 = 20000. A later edit of a row does not send it again.
    void selectedAndRemovedSignals()
    {
        Fixture f(100000);
        QSignalSpy selected(f.dialog.get(), &MultiPaymentDialog::paymentMethodSelected);
        QSignalSpy removed(f.dialog.get(), &MultiPaymentDialog::paymentPromotionRemoved);
        f.add("Debit BCA");
        f.setAmount(0, 30000);
        f.add("Debit BCA");
        f.setAmount(1, 50000);
        f.add("Cash");
        QCOMPARE(selected.size(), 3);
        QCOMPARE(selected.at(2).at(0).toInt(), 1);
        QCOMPARE(selected.at(2).at(1).toDouble(), 20000.0);
        QCOMPARE(selected.at(0).at(0).toInt(), 2);
        QCOMPARE(selected.at(0).at(1).toDouble(), 100000.0);
        QCOMPARE(selected.at(1).at(1).toDouble(), 70000.0);
        // One of two rows of a method: nothing.
        f.dialog->onPaymentLineDeleteRequested(f.row(0)->uuid());
        QVERIFY(removed.isEmpty());
        // The last one of its method.
        f.dialog->onPaymentLineDeleteRequested(f.row(0)->uuid());
        // The removed signal means that a method is no longer used at all, which is when its
        // promotion ends. Hence it is silent while a second row of the same method remains. Row 0
        // in the second deletion is the former row 1.
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().first().toInt(), 2);
        f.key(Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(removed.size(), 2);
        QCOMPARE(removed.last().first().toInt(), 1);
        QVERIFY(f.dialog->rows().isEmpty());
    }

    // After a refused Pay the line list still holds every row, so deleting
    // a row after it still finds its method.
    void refusedPayKeepsEveryLine()
    {
        Fixture f(47250);
        f.edc.setEnabled(false);
        f.add("Kartu Lain");
        f.setAmount(0, 20000);
        f.add("Debit BCA");
        QSignalSpy removed(f.dialog.get(), &MultiPaymentDialog::paymentPromotionRemoved);
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        f.pressPay();
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().text,
                 QStringLiteral("Baris 1 dari 2 (Kartu Lain): Nomor kartu wajib 16 digit untuk Kartu Lain (EDC tidak "
                                "terhubung)."));
        f.dialog->onPaymentLineDeleteRequested(f.row(1)->uuid());
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().first().toInt(), 2);
    }

    // A digit picks by position in the combo, not by method id. Key 4 does nothing although a
    // method with id 4 exists, because the list has only three entries. Key 2 adds the second
    // entry at once, and the focus moves to its amount, where further digits belong to the entry.
    void quickSelectDigits()
    {
        Fixture f(47250, {method(1, "Cash", "cash", true), method(2, "Debit BCA", "bank"), method(4, "Debit BNI", "bank")});
        f.combo()->setFocus();
        f.key(Qt::Key_4);
        QVERIFY(f.dialog->rows().isEmpty());
        f.key(Qt::Key_2);
        QCOMPARE(f.dialog->rows().size(), 1);
        QCOMPARE(f.row(0)->paymentMethodName(), QStringLiteral("Debit BCA"));
        QVERIFY(f.row(0)->findChild<CurrencySpinBox *>("amountField")->hasFocus());
        // Digits typed into the amount field stay there.
        f.key(Qt::Key_1);
        QCOMPARE(f.dialog->rows().size(), 1);
    }

    // Walks through the keys in one go, so each step depends on the one before. Up from index 0
    // wraps round to 2, the last of three entries, and Down wraps back to 0.
    void methodKeys()
    {
        Fixture f(47250, {method(1, "Cash", "cash", true), method(2, "Debit BCA", "bank"), method(4, "Debit BNI", "bank")});
        f.combo()->setFocus();
        QCOMPARE(f.combo()->currentIndex(), 0);
        f.key(Qt::Key_Up);
        QCOMPARE(f.combo()->currentIndex(), 2);
        f.key(Qt::Key_Down);
        QCOMPARE(f.combo()->currentIndex(), 0);
        f.key(Qt::Key_Down);
        QCOMPARE(f.combo()->currentIndex(), 1);
        // Enter on the combo adds.
        f.combo()->setFocus();
        f.key(Qt::Key_Return);
        QCOMPARE(f.dialog->rows().size(), 1);
        QCOMPARE(f.row(0)->paymentMethodName(), QStringLiteral("Debit BCA"));
        // F9 moves the focus to Pay without pressing it. Ctrl+D then still deletes the last row,
        // so the shortcut works from outside the rows.
        f.key(Qt::Key_F9);
        QVERIFY(f.pay()->hasFocus());
        f.key(Qt::Key_D, Qt::ControlModifier);
        QVERIFY(f.dialog->rows().isEmpty());
        f.combo()->setCurrentIndex(0);
        f.key(Qt::Key_A, Qt::ControlModifier);
        // Lowered to 10000 so that something stays open; otherwise the next add would be refused
        // as fully paid. Ctrl+A and Ctrl+N both add the method selected in the combo.
        f.setAmount(0, 10000);
        f.combo()->setCurrentIndex(1);
        f.key(Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(f.dialog->rows().size(), 2);
        f.pay()->setFocus();
        f.key(Qt::Key_Delete);
        QCOMPARE(f.dialog->rows().size(), 1);
        f.key(Qt::Key_F8);
        // The popup may appear a moment after the key, hence the retrying check.
        QTRY_VERIFY(f.combo()->view()->isVisible());
        f.combo()->hidePopup();
        QVERIFY(f.combo()->hasFocus());
    }

    // A new row takes the focus in its amount field, so one Enter after adding cash is enough to
    // pay. The prefilled 47300 is accepted as it stands.
    void enterInAmountAccepts()
    {
        Fixture f(47250);
        f.add("Cash");
        QVERIFY(f.row(0)->findChild<CurrencySpinBox *>("amountField")->hasFocus());
        f.key(Qt::Key_Return);
        QVERIFY(f.accepted());
        QCOMPARE(f.dialog->paymentLines().at(0).amount, 47300.0);
    }

    void acceptCardAndCash()
    {
        Fixture f(47250);
        // With the terminal service off, the card row is settled by the number and response code
        // typed in by hand.
        f.edc.setEnabled(false);
        f.add("Debit BCA");
        f.setAmount(0, 20000);
        f.setCard(0, "4111 1111 1111 1234", "00");
        f.add("Cash");
        // The fixture shows the dialog non-modal. Qt applies a changed modality only when a window
        // is shown again, so the dialog is hidden before the change and exec() shows it.
        f.dialog->hide();
        f.dialog->setWindowModality(Qt::ApplicationModal);
        // Must be posted before exec(), which does not return until the dialog closes. The click
        // then runs inside the dialog's own event loop.
        QTimer::singleShot(0, f.pay(), &QPushButton::click);
        QCOMPARE(f.dialog->exec(), 1);
        const PaymentLines lines = f.dialog->paymentLines();
        QCOMPARE(lines.count(), 2);
        // 20000 by card plus 27300 in cash. The card number leaves the dialog masked, with the
        // first six and last four digits kept and the spaces gone.
        QCOMPARE(lines.totalAmount(), 47300.0);
        QCOMPARE(lines.at(0).cardNumber, QStringLiteral("411111******1234"));
        QCOMPARE(lines.at(0).responseCode, QStringLiteral("00"));
        QVERIFY(lines.at(1).isCashCount);
        QCOMPARE(lines.at(1).amount, 27300.0);
    }

    // Messages that concern one row begin with its place in the list and its method. The one about
    // non-cash payments exceeding the total concerns the sum, so it names no row.
    void refusedPay_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("response");
        QTest::addColumn<QString>("text");
        // The cash row takes over the whole sum, so the order is covered and the card row's 0 is
        // the only thing left to refuse.
        QTest::newRow("row amount 0") << QStringList{"add:Debit BCA", "set:0=0", "add:Cash"} << ""
                                      << "" << "Baris 1 dari 2 (Debit BCA): Amount must be greater than 0 for Debit BCA.";
        QTest::newRow("row without 16 digits") << QStringList{"add:Debit BCA"} << "1234" << "00"
                                               << "Baris 1 dari 1 (Debit BCA): Nomor kartu wajib 16 digit untuk Debit "
                                                  "BCA (EDC tidak terhubung).";
        QTest::newRow("list: response code missing") << QStringList{"add:Debit BCA"} << "4111111111111234" << ""
                                                     << "Baris 1 dari 1 (Debit BCA): Response code is required for "
                                                        "Debit BCA.";
        QTest::newRow("list: non-cash above the total") << QStringList{"add:Debit BCA", "set:0=50000"}
                                                        << "4111111111111234" << "00"
                                                        << "Non-cash payment cannot exceed order total. Use cash for "
                                                           "the remaining amount.";
    }
    // Calls the check directly, so the result does not hinge on whether the Pay button is enabled
    // for the case at hand. Afterwards the dialog must still be open, or the cashier would lose
    // the entries.
    void refusedPay()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, card);
        QFETCH(QString, response);
        QFETCH(QString, text);
        Fixture f(47250);
        f.edc.setEnabled(false);
        runSteps(f, steps);
        for (int i = 0; i < f.dialog->rows().size(); ++i) {
            if (f.row(i)->paymentMethodName() == "Debit BCA")
                f.setCard(i, card, response);
        }
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        f.dialog->validateAndAccept();
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Validation Error"));
        QCOMPARE(responder.last().text, text);
        QVERIFY(f.dialog->isVisible());
    }

    // A method name from the middleware that looks like markup is shown as written.
    void refusalShowsMarkupLiterally_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("text");
        const QString name = "<b>Debit</b> <img src=x>";
        QTest::newRow("row refusal") << QStringList{"add:" + name, "set:0=0", "add:Cash"} << ""
                                     << "Baris 1 dari 2 (" + name + "): Amount must be greater than 0 for " + name + ".";
        QTest::newRow("list refusal") << QStringList{"add:" + name} << "4111111111111234"
                                      << "Baris 1 dari 1 (" + name + "): Response code is required for " + name + ".";
    }
    void refusalShowsMarkupLiterally()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, card);
        QFETCH(QString, text);
        QVariantList methods = storeMethods();
        methods.append(method(9, "<b>Debit</b> <img src=x>", "bank"));
        Fixture f(47250, methods);
        f.edc.setEnabled(false);
        runSteps(f, steps);
        f.setCard(0, card, QString());
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        f.dialog->validateAndAccept();
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().text, text);
        // The text alone would be equal either way. The format decides whether Qt draws the tags
        // as written or interprets them, so it is checked too.
        QCOMPARE(responder.last().textFormat, Qt::PlainText);
    }

    // ------------------------------------------------------------ terminal rows

    void payWhileARowWaits()
    {
        Fixture f(47250);
        f.add("Debit BCA");
        // Leaves the next request without an answer, so the row goes on waiting until the test
        // emits one itself.
        f.edc.stayQuiet();
        f.row(0)->triggerEdcPayment();
        QVERIFY(f.row(0)->isWaitingForTerminal());
        QVERIFY(f.pay()->isEnabled());
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok).pressStandard(QMessageBox::Ok);
        f.pressPay();
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Menunggu EDC"));
        QVERIFY(f.dialog->isVisible());
        f.row(0)->findChild<CurrencySpinBox *>("amountField")->setFocus();
        f.key(Qt::Key_Return);
        QVERIFY(responder.waitForShown(2));
        QVERIFY(f.dialog->isVisible());
        // Once approved, Pay goes through.
        emit f.edc.paymentCompleted(FakeTerminalPaymentService::approval(kBca, "A1", "123456789012", 47250));
        f.pressPay();
        QVERIFY(f.accepted());
        QCOMPARE(f.dialog->paymentLines().at(0).rrn, QStringLiteral("123456789012"));
    }

    // The banner belongs to the dialog, not to a row: it goes only when the last waiting row has
    // its answer. The profile id in each approval settles one row and leaves the other waiting.
    // The second request is for 47250 - 20000 = 27250.
    void bannerStaysWhileAnyRowWaits()
    {
        Fixture f(47250);
        f.add("Debit BCA");
        f.setAmount(0, 20000);
        f.add("Debit BNI");
        QVERIFY(!f.shown("waitBanner"));
        f.edc.stayQuiet().stayQuiet();
        f.row(0)->triggerEdcPayment();
        f.row(1)->triggerEdcPayment();
        QVERIFY(f.shown("waitBanner"));
        QCOMPARE(f.value("waitBanner"), QStringLiteral("EDC sedang memproses... jangan cabut kabel. Esc untuk batal."));
        emit f.edc.paymentCompleted(FakeTerminalPaymentService::approval(kBca, "A1", "R1", 20000));
        QVERIFY(f.shown("waitBanner"));
        emit f.edc.paymentCompleted(FakeTerminalPaymentService::approval(kBni, "B2", "R2", 27250));
        QVERIFY(!f.shown("waitBanner"));
        QCOMPARE(f.edc.requests().size(), 2);
        QCOMPARE(f.edc.requests().at(1).amount, 27250LL);
    }

    // Three states of a row under deletion. Waiting: refused outright. Approved: a question first,
    // since the customer has been charged. Approved and confirmed: removed, with a log entry that
    // carries the reference number, so the charge can still be traced.
    void deletingTerminalRows()
    {
        Fixture f(47250);
        LogCapture log;
        f.add("Debit BCA");
        f.setAmount(0, 20000);
        f.add("Debit BNI");
        // The script is used up in the order of the requests: the first is approved, the second
        // stays open. The first row must therefore send its request first.
        f.edc.approveLater(FakeTerminalPaymentService::approval(kBca, "A1", "RRN-BCA", 20000)).stayQuiet();
        f.row(0)->triggerEdcPayment();
        QTRY_VERIFY(f.row(0)->isApproved());
        f.row(1)->triggerEdcPayment();
        ModalResponder responder;
        // A waiting row cannot be deleted, by any key.
        responder.pressStandard(QMessageBox::Ok);
        // Ctrl+D aims at the last row, here the waiting one. Ctrl+Backspace further down is sent
        // straight to the first row and concerns that row.
        f.key(Qt::Key_D, Qt::ControlModifier);
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Menunggu EDC"));
        QCOMPARE(f.dialog->rows().size(), 2);
        // An approved row asks first; No keeps it.
        responder.pressStandard(QMessageBox::No);
        QTest::keyClick(f.row(0), Qt::Key_Backspace, Qt::ControlModifier);
        QVERIFY(responder.waitForShown(2));
        QCOMPARE(responder.last().title, QStringLiteral("Pembayaran EDC Sudah Disetujui"));
        QVERIFY(responder.last().text.contains("RRN-BCA"));
        QCOMPARE(f.dialog->rows().size(), 2);
        QVERIFY(!log.contains("abandoned"));
        responder.pressStandard(QMessageBox::Yes);
        f.row(0)->findChild<QPushButton *>("deleteButton")->click();
        QVERIFY(responder.waitForShown(3));
        QCOMPARE(f.dialog->rows().size(), 1);
        QVERIFY(log.contains("Approved terminal payment abandoned (row deleted)"));
        QVERIFY(log.contains("RRN-BCA"));
    }

    void leavingWhileARowWaits_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Esc") << "esc";
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("closing the window") << "close";
    }
    // Leaving takes two attempts while a request is open. The first changes only the banner, the
    // second closes the dialog as rejected and logs the method. The three ways out must behave
    // alike, the window's close button included.
    void leavingWhileARowWaits()
    {
        QFETCH(QString, way);
        Fixture f(47250);
        LogCapture log;
        f.add("Debit BCA");
        f.edc.stayQuiet();
        f.row(0)->triggerEdcPayment();
        // Kept as one function so that the second attempt uses the very same way as the first.
        auto leave = [&] {
            if (way == "esc")
                f.key(Qt::Key_Escape);
            else if (way == "cancel")
                f.get<QPushButton>("cancelButton")->click();
            else
                f.dialog->close();
        };
        leave();
        QVERIFY(f.dialog->isVisible());
        QVERIFY(f.value("waitBanner").contains("Tekan Esc lagi"));
        leave();
        QVERIFY(!f.dialog->isVisible());
        QCOMPARE(f.dialog->result(), int(QDialog::Rejected));
        QVERIFY(log.contains("Leaving while a terminal request waits: method Debit BCA"));
    }

    // With approved rows the dialog asks in a box that lists method and amount of each. No returns
    // to the dialog, Yes leaves, and the log then gets one entry per approved row, here two.
    void leavingWithApprovedRowsAsks()
    {
        Fixture f(47250);
        LogCapture log;
        f.add("Debit BCA");
        f.setAmount(0, 20000);
        f.add("Debit BNI");
        f.edc.approveLater(FakeTerminalPaymentService::approval(kBca, "A1", "RRN-BCA", 20000))
            .approveLater(FakeTerminalPaymentService::approval(kBni, "B2", "RRN-BNI", 27250));
        f.row(0)->triggerEdcPayment();
        f.row(1)->triggerEdcPayment();
        QTRY_VERIFY(f.row(1)->isApproved());
        QVERIFY(f.row(0)->isApproved());
        ModalResponder responder;
        // Two answers for the two attempts: the first Escape meets No, the second Yes.
        responder.pressStandard(QMessageBox::No).pressStandard(QMessageBox::Yes);
        f.key(Qt::Key_Escape);
        QVERIFY(responder.waitForShown(1));
        QVERIFY(f.dialog->isVisible());
        QVERIFY(responder.last().text.contains("Debit BCA: Rp 20.000"));
        QVERIFY(responder.last().text.contains("Debit BNI: Rp 27.250"));
        f.key(Qt::Key_Escape);
        QVERIFY(responder.waitForShown(2));
        QVERIFY(!f.dialog->isVisible());
        QCOMPARE(log.count("Approved terminal payment abandoned (dialog left)"), 2);
    }

    // Setting initial lines replaces the rows already there: the cash row added before is gone and
    // two rows remain. The signal counts 3, once for that first row and once for each line that
    // comes in.
    void setInitialLines()
    {
        Fixture f(47250);
        QSignalSpy selected(f.dialog.get(), &MultiPaymentDialog::paymentMethodSelected);
        f.add("Cash");
        PaymentLines lines;
        lines.addPaymentLine(PaymentLine(2, "Debit BCA", "bank", 20000, false));
        lines.addPaymentLine(PaymentLine(1, "Cash", "cash", 0, true));
        f.dialog->setInitialPaymentLines(lines);
        QCOMPARE(f.dialog->rows().size(), 2);
        // The second row's fallback: the cart total less the lines before it.
        QCOMPARE(f.amounts(), (QList<double>{20000, 27250}));
        QCOMPARE(selected.size(), 3);
        // The row keeps the identifier of the line it came from, so a caller can match what comes
        // back with what it passed in.
        QCOMPARE(f.dialog->paymentLines().at(0).uuid, lines.at(0).uuid);
    }

    // Without a window manager the dialog may never be the active window: Enter
    // on the method list still adds a row, and Enter in the row then pays.
    void enterAddsARowInAnInactiveWindow()
    {
        Fixture f(47250);
        QVERIFY(f.active);
        // Takes the activation away from the dialog. The fixture's key() cannot be used from here
        // on, because it would make the dialog active again; keys go straight to the widget that
        // holds the focus inside the dialog, which a window remembers even while inactive.
        Tillora::Test::ActiveElsewhere elsewhere;
        QVERIFY(elsewhere.isActive());
        QVERIFY(!f.dialog->isActiveWindow());
        QCOMPARE(f.dialog->focusWidget(), static_cast<QWidget *>(f.combo()));
        QCOMPARE(f.combo()->currentText(), QStringLiteral("Cash"));

        ModalResponder responder;
        QTest::keyClick(f.dialog->focusWidget(), Qt::Key_Return);
        QCOMPARE(f.dialog->rows().size(), 1);
        QCOMPARE(f.amounts(), QList<double>{47300});
        QTest::keyClick(f.dialog->focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(f.accepted());
        // Enter must act once per press. A second action from the same key, such as another
        // attempt to add, would run into the fully paid message and show up here as a box.
        QVERIFY2(responder.shown().isEmpty(), qPrintable(responder.last().title));
        QCOMPARE(f.dialog->paymentLines().count(), 1);
    }

    // The cashier sees, without a mouse, the row with the focus and a row whose
    // terminal just answered: its "Bayar EDC" button, green with the approval
    // once given, lies inside the visible part of the payment list, at the size
    // the dialog gets on a 1024x768 and a 1366x768 till screen, in the program's
    // look. With TILLORA_SCREENSHOTS set, the dialog is saved there as drawn.
    void terminalRowStaysInView_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("answer"); // approved, earlier row approved, earlier row failed
        for (const QSize &screen : {QSize(1024, 768), QSize(1366, 768)}) {
            const QString size = QStringLiteral("%1x%2, ").arg(screen.width()).arg(screen.height());
            QTest::newRow(qPrintable(size + "card after a cash row, approved")) << screen << "approved";
            QTest::newRow(qPrintable(size + "first row approved while the last has the focus"))
                << screen << "earlier row approved";
            QTest::newRow(qPrintable(size + "first row refused while the last has the focus"))
                << screen << "earlier row failed";
        }
    }
    void terminalRowStaysInView()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, answer);
        const Tillora::Test::ProgramLook look;
        QVERIFY(look.isComplete());
        Fixture f(47250);
        QVERIFY(f.active);
        // As large as it opens, within the screen less a title bar.
        const QSize size = f.dialog->size().boundedTo(screen - QSize(0, 32));
        f.dialog->resize(size);
        // A window system may apply a resize with some delay, so the size is awaited before
        // anything is measured.
        QTRY_COMPARE(f.dialog->size(), size);

        PaymentLineWidget *asked = nullptr;
        if (answer == "approved") {
            // Cash first (10.000 of it), then the card for the rest: Alt+E pays the last row,
            // and the wait banner then takes room above the list.
            f.add("Cash");
            f.setAmount(0, 10000);
            f.add("Debit BCA");
            asked = f.row(1);
            auto *payButton = asked->findChild<QPushButton *>("edcButton");
            // Checked before the request as well, so that a failure after it can be put down to
            // the banner, which shrinks the list.
            QVERIFY2(outOfView(f.dialog.get(), payButton).isEmpty(), qPrintable(outOfView(f.dialog.get(), payButton)));
            f.edc.stayQuiet();
            f.key(Qt::Key_E, Qt::AltModifier);
            QVERIFY(asked->isWaitingForTerminal());
            QVERIFY(f.shown("waitBanner"));
            QVERIFY2(outOfView(f.dialog.get(), payButton).isEmpty(), qPrintable(outOfView(f.dialog.get(), payButton)));
            // The approval takes the row's own amount, which the test has not fixed itself, so
            // that it matches what was asked for.
            emit f.edc.paymentCompleted(
                FakeTerminalPaymentService::approval(kBca, "A1", "123456789012", qint64(asked->amount())));
            QVERIFY(asked->isApproved());
        } else {
            // Two cards wait while the cashier goes on with the cash row below them.
            f.add("Debit BCA");
            f.setAmount(0, 10000);
            f.edc.stayQuiet().stayQuiet();
            // Alt+E sends the last row, so each card is sent before the next row is added below
            // it.
            f.key(Qt::Key_E, Qt::AltModifier);
            asked = f.row(0);
            QVERIFY(asked->isWaitingForTerminal());
            f.add("Debit BNI");
            f.setAmount(1, 10000);
            f.key(Qt::Key_E, Qt::AltModifier);
            QVERIFY(f.row(1)->isWaitingForTerminal());
            f.add("Cash");
            QWidget *focused = f.row(2)->findChild<CurrencySpinBox *>("amountField");
            // States the starting point: the list is scrolled to the cash row at the bottom. Only
            // then does the later check on the first row show that the answer made the list
            // scroll.
            QVERIFY2(outOfView(f.dialog.get(), focused).isEmpty(), qPrintable(outOfView(f.dialog.get(), focused)));
            if (answer == "earlier row approved") {
                emit f.edc.paymentCompleted(FakeTerminalPaymentService::approval(kBca, "A1", "123456789012", 10000));
                QVERIFY(asked->isApproved());
            } else {
                ModalResponder responder;
                responder.pressStandard(QMessageBox::Ok);
                emit f.edc.paymentFailed(kBca, "EDC Declined: 51 - Insufficient Funds");
                QVERIFY(responder.waitForShown(1));
                QCOMPARE(responder.last().title, QStringLiteral("EDC Gagal"));
                QVERIFY(!asked->isWaitingForTerminal());
            }
            // The first row has its answer but the second has not, so the room above the list is
            // still taken while the button is measured.
            QVERIFY(f.shown("waitBanner")); // the second card still waits
        }
        QPushButton *button = asked->findChild<QPushButton *>("edcButton");
        QVERIFY2(outOfView(f.dialog.get(), button).isEmpty(), qPrintable(outOfView(f.dialog.get(), button)));
        if (asked->isApproved())
            QVERIFY2(button->text().startsWith("EDC: Disetujui - RRN 123456789012"),
                     qPrintable(button->text()));
        else
            QCOMPARE(f.dialog->focusWidget(), button); // the retry, where the focus came back

        const QString folder = qEnvironmentVariable("TILLORA_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            const QString file = QStringLiteral("%1/split-%2-%3x%4.png")
                                     .arg(folder, QString(answer).replace(' ', '-'))
                                     .arg(screen.width())
                                     .arg(screen.height());
            QVERIFY2(f.dialog->grab().save(file), qPrintable(file));
        }
    }

    // A line that comes with a terminal approval (a kept sale) was charged before the
    // dialog: it shows approved and cannot be deleted, changed or sent to a terminal again.
    void keptApprovalIsAFixedRow_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Ctrl+D") << "ctrl+d";
        QTest::newRow("Delete") << "delete";
        QTest::newRow("Ctrl+Backspace on the row") << "ctrl+backspace";
    }
    void keptApprovalIsAFixedRow()
    {
        QFETCH(QString, way);
        Fixture f(47250);
        // Approval code and reference number mark the line as already charged. The same line is
        // compared again at the end, field by field.
        PaymentLine kept(2, "Debit BCA", "bank", 20000, false);
        kept.approvalCode = "A1";
        kept.rrn = "RRN-BCA";
        kept.cardNumber = "411111******1111";
        kept.responseCode = "00";
        PaymentLines lines;
        lines.addPaymentLine(kept);
        f.dialog->setInitialPaymentLines(lines);
        PaymentLineWidget *row = f.row(0);
        QVERIFY(row->isApproved());
        QVERIFY(row->isFixed());
        QCOMPARE(f.value("remainingValue"), QStringLiteral("Rp 27.250"));
        QVERIFY(!row->findChild<QPushButton *>("deleteButton")->isEnabled());
        QVERIFY(!row->findChild<QPushButton *>("edcButton")->isEnabled());
        QVERIFY(row->findChild<QPushButton *>("edcButton")->text().contains("RRN-BCA"));
        // Both calls must have no effect: the amount stays at 20000 and no request reaches the
        // terminal. They go round the disabled buttons, so the row itself has to hold the rule.
        row->setAmount(1000);
        row->triggerEdcPayment();
        QCOMPARE(row->amount(), 20000.0);
        QVERIFY(f.edc.requests().isEmpty());

        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        if (way == "ctrl+d")
            f.key(Qt::Key_D, Qt::ControlModifier);
        else if (way == "delete")
            f.key(Qt::Key_Delete);
        else
            QTest::keyClick(row, Qt::Key_Backspace, Qt::ControlModifier);
        // Deletion is answered with a notice and not with the question asked about this dialog's
        // own approvals: there is nothing to choose, and the row stays.
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Pembayaran Tersimpan"));
        QCOMPARE(f.dialog->rows().size(), 1);

        // The rest in cash; Pay hands the approved line back as it came.
        f.add("Cash");
        // The kept 20000 counts like any card payment, so the cash row gets 27250 rounded up to
        // 27300.
        QCOMPARE(f.amounts(), (QList<double>{20000, 27300}));
        f.pressPay();
        QVERIFY(f.accepted());
        const PaymentLine paid = f.dialog->paymentLines().at(0);
        QCOMPARE(paid.uuid, kept.uuid);
        QCOMPARE(paid.amount, 20000.0);
        QCOMPARE(paid.approvalCode, QStringLiteral("A1"));
        QCOMPARE(paid.rrn, QStringLiteral("RRN-BCA"));
        QCOMPARE(paid.cardNumber, QStringLiteral("411111******1111"));
        QCOMPARE(paid.responseCode, QStringLiteral("00"));
    }

    // Leaving gives up only this dialog's approvals: the kept one stays with its sale.
    void leavingAsksOnlyAboutNewApprovals()
    {
        Fixture f(47250);
        LogCapture log;
        PaymentLine kept(2, "Debit BCA", "bank", 20000, false);
        kept.rrn = "RRN-KEPT";
        PaymentLines lines;
        lines.addPaymentLine(kept);
        f.dialog->setInitialPaymentLines(lines);
        f.key(Qt::Key_Escape); // no question: nothing of this dialog is left behind
        QVERIFY(!f.dialog->isVisible());
        QVERIFY(!log.contains("abandoned"));

        Fixture g(47250);
        g.dialog->setInitialPaymentLines(lines);
        g.add("Debit BNI");
        g.edc.approveLater(FakeTerminalPaymentService::approval(kBni, "B2", "RRN-BNI", 27250));
        g.row(1)->triggerEdcPayment();
        QTRY_VERIFY(g.row(1)->isApproved());
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Yes);
        g.key(Qt::Key_Escape);
        QVERIFY(responder.waitForShown(1));
        QVERIFY(responder.last().text.contains("RRN-BNI"));
        QVERIFY(!responder.last().text.contains("RRN-KEPT"));
        QVERIFY(!g.dialog->isVisible());
        // The log covers both dialogs, so a count of 1 also shows that the kept line was not
        // reported in either of them.
        QCOMPARE(log.count("Approved terminal payment abandoned (dialog left)"), 1);
    }

    // An entry the amount field refuses pays nothing: with the cursor still in
    // the row, the sums leave it out, its reason shows under the row and Pay
    // stays shut until it is corrected. Cart 63.200; "typed" goes over the
    // row's amount, selected.
    void refusedAmountCountsForNothing_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<QString>("change"); // empty: the change line is hidden
        QTest::addColumn<bool>("payEnabled");
        QTest::addColumn<QString>("reason"); // start of the text under the row; empty: none
        const QStringList card{"add:Debit BCA"};
        QTest::newRow("card row, beyond the maximum") << card << 0 << "12345678901" << "Rp 0" << "Rp 63.200" << ""
                                                      << false << "Rp 12.345.678.901 is more than this field takes";
        QTest::newRow("card row, exponent") << card << 0 << "1e5" << "Rp 0" << "Rp 63.200" << "" << false
                                            << "\"1e5\" is not an amount";
        QTest::newRow("card row, letters over its amount") << card << 0 << "abc" << "Rp 0" << "Rp 63.200" << ""
                                                           << false << "\"abc\" is not an amount";
        // An entry that may still become valid, such as "12.5" on the way to 12.500, is not
        // counted either, but gives no reason yet, so the cashier is not corrected in the middle
        // of typing.
        QTest::newRow("card row, a thousands group still being typed")
            << card << 0 << "12.5" << "Rp 0" << "Rp 63.200" << "" << false << "";
        // The cash row alone pays 100000, leaving change of 100000 - 63200 = 36800. Pay is shut
        // all the same, since the first row is unsettled.
        QTest::newRow("card row refused while the cash row covers the total")
            << QStringList{"add:Debit BCA", "set:0=10000", "add:Cash", "set:1=100000"} << 0 << "abc" << "Rp 100.000"
            << "Rp 0" << "Rp 36.800" << false << "\"abc\" is not an amount";
        QTest::newRow("cash row, letters") << QStringList{"add:Cash"} << 0 << "5O000" << "Rp 0" << "Rp 63.200" << ""
                                           << false << "\"5O000\" is not an amount";
        // The counterexample: 70000 is a valid entry. It exceeds the cart by 6800 and Pay is open;
        // a card sum above the total is refused only when Pay runs its checks.
        QTest::newRow("card row, an amount it takes") << card << 0 << "70000" << "Rp 70.000" << "Rp 0"
                                                      << "Rp 6.800" << true << "";
    }
    void refusedAmountCountsForNothing()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(QString, paid);
        QFETCH(QString, remaining);
        QFETCH(QString, change);
        QFETCH(bool, payEnabled);
        QFETCH(QString, reason);
        Fixture f(63200);
        QVERIFY(f.active);
        runSteps(f, steps);
        QTRY_VERIFY(f.row(row)->isVisible()); // shown by its layout a moment after it was added
        // Selects the amount that is there, so the typed text replaces it and is not appended.
        f.row(row)->focusAmountField();
        f.type(typed);
        CurrencySpinBox *field = f.amountField(row);
        QCOMPARE(f.dialog->focusWidget(), static_cast<QWidget *>(field));
        // The field must keep the text exactly as typed. Had it been dropped or tidied up, the
        // figures below would describe a different entry.
        QCOMPARE(field->findChild<QLineEdit *>()->text(), typed);

        QCOMPARE(f.value("paidValue"), paid);
        QCOMPARE(f.value("remainingValue"), remaining);
        QCOMPARE(f.shown("changeRow"), !change.isEmpty());
        if (!change.isEmpty())
            QCOMPARE(f.value("changeValue"), change);
        QCOMPARE(f.pay()->isEnabled(), payEnabled);
        auto *why = f.row(row)->findChild<QLabel *>("amountRefusalLabel");
        QVERIFY(why);
        // The label has to be visible just when a reason is expected, so both a missing and a
        // superfluous one fail.
        QVERIFY2(why->isVisibleTo(f.dialog.get()) == !reason.isEmpty(), qPrintable(why->text()));
        if (!reason.isEmpty())
            QVERIFY2(why->text().startsWith(reason), qPrintable(why->text()));
        if (payEnabled)
            return;

        // Corrected in place: the row counts again and Pay opens.
        field->selectAll();
        f.type("63200");
        QCOMPARE(f.dialog->focusWidget(), static_cast<QWidget *>(field));
        QVERIFY(!why->isVisibleTo(f.dialog.get()));
        QVERIFY(f.pay()->isEnabled());
        // The corrected row counts in full again. With the cash row from the longer case that
        // makes 63200 + 100000 = 163200, otherwise 63200.
        QCOMPARE(f.value("paidValue"), steps.size() > 1 ? QStringLiteral("Rp 163.200") : QStringLiteral("Rp 63.200"));
    }

    // Keys on a row that holds a refused entry neither empty it behind the
    // cashier's back nor act on the figure the field kept from before.
    void refusedRowKeepsItsEntry_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::newRow("F9, then Enter") << "F9 Enter";
        QTest::newRow("Enter") << "Enter";
        QTest::newRow("Alt+E") << "Alt+E";
    }
    // Before "abc" the field held 63200, the whole cart. Acting on that older figure would pay or
    // charge a sum that no longer stands in the field, so each key must leave the dialog, the text
    // and the focus as they are and send nothing to the terminal.
    void refusedRowKeepsItsEntry()
    {
        QFETCH(QString, keys);
        Fixture f(63200);
        QVERIFY(f.active);
        f.edc.stayQuiet();
        f.add("Debit BCA");
        QTRY_VERIFY(f.row(0)->isVisible());
        f.type("abc");
        // No answer is queued: it is here to record that no box appears. The reason under the row
        // is enough.
        ModalResponder responder;
        for (const QString &k : keys.split(' ')) {
            if (k == "F9")
                f.key(Qt::Key_F9);
            else if (k == "Enter")
                f.key(Qt::Key_Return);
            else
                f.key(Qt::Key_E, Qt::AltModifier);
        }
        QCOMPARE(f.dialog->rows().size(), 1);
        QVERIFY(f.dialog->isVisible());
        QVERIFY(f.edc.requests().isEmpty());
        QCOMPARE(f.amountField(0)->findChild<QLineEdit *>()->text(), QStringLiteral("abc"));
        QCOMPARE(f.dialog->focusWidget(), static_cast<QWidget *>(f.amountField(0)));
        auto *why = f.row(0)->findChild<QLabel *>("amountRefusalLabel");
        QVERIFY(why);
        QVERIFY(why->isVisibleTo(f.dialog.get()));
        QVERIFY(!f.pay()->isEnabled());
        QCOMPARE(f.value("paidValue"), QStringLiteral("Rp 0"));
        QVERIFY2(responder.shown().isEmpty(), qPrintable(responder.last().text));

        // Corrected, F9 reaches Pay.
        f.amountField(0)->selectAll();
        f.type("63200");
        f.key(Qt::Key_F9);
        QCOMPARE(f.dialog->focusWidget(), static_cast<QWidget *>(f.pay()));
    }

    // A refusal about one row names it (its number in the list and its
    // method), scrolls the list to it and puts the focus where it is
    // corrected, at the size the dialog opens on a 1024x768 till, while the
    // focus was on the last row. Four rows: Debit BNI 10.000, Debit BCA
    // 10.000, Debit BCA 20.000 approved on the terminal and cash for the rest.
    // With TILLORA_SCREENSHOTS set the dialog and the box are saved there.
    void refusalLeadsToItsRow_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("response code missing, the other BCA row approved")
            << "response" << 1 << "responseCodeField"
            << "Baris 2 dari 4 (Debit BCA): Kode respons wajib diisi untuk Debit BCA.";
        QTest::newRow("card number short, its terminal offline")
            << "card" << 0 << "cardNumberField"
            << "Baris 1 dari 4 (Debit BNI): Nomor kartu wajib 16 digit untuk Debit BNI (EDC tidak terhubung).";
        QTest::newRow("amount 0") << "amount" << 1 << "amountField"
                                  << "Baris 2 dari 4 (Debit BCA): Jumlah untuk Debit BCA harus lebih dari 0.";
    }
    void refusalLeadsToItsRow()
    {
        QFETCH(QString, fault);
        QFETCH(int, row);
        QFETCH(QString, field);
        QFETCH(QString, text);
        const Tillora::Test::ProgramLook look;
        QVERIFY(look.isComplete());
        Fixture f(63200);
        QVERIFY(f.active);
        const QSize screen(1024, 768);
        const QSize size = f.dialog->size().boundedTo(screen - QSize(0, 32));
        f.dialog->resize(size);
        QTRY_COMPARE(f.dialog->size(), size);
        // Disconnected before the BNI row is added. The same row with its terminal connected is no
        // fault in the other two cases.
        if (fault == "card")
            f.edc.setConnected(kBni, false);

        f.add("Debit BNI");
        f.setAmount(0, 10000);
        f.setCard(0, fault == "card" ? "4111 1111" : "4111 1111 1111 1112", "00");
        f.add("Debit BCA");
        f.setAmount(1, fault == "amount" ? 0 : 10000);
        f.setCard(1, "4111 1111 1111 1111", fault == "response" ? "" : "00");
        // A second row of the same method, approved and in order. The message and the focus must
        // pick the other one, so finding a row by its method's name would not do.
        f.add("Debit BCA");
        f.setAmount(2, 20000);
        f.edc.approveLater(FakeTerminalPaymentService::approval(kBca, "A1", "RRN-BCA-3", 20000));
        f.row(2)->triggerEdcPayment();
        QTRY_VERIFY(f.row(2)->isApproved());
        f.add("Cash");
        QCOMPARE(f.dialog->rows().size(), 4);
        QWidget *last = f.amountField(3);
        QCOMPARE(f.dialog->focusWidget(), last);
        QWidget *target = f.row(row)->findChild<QWidget *>(field);
        QVERIFY(target);
        // Without this the test would prove nothing: the field has to be out of view before the
        // refusal for the scrolling to be seen.
        QVERIFY(!outOfView(f.dialog.get(), target).isEmpty()); // the list shows the last row

        QString whileShown;
        ModalResponder responder;
        // Runs while the box is open, to show that the dialog has scrolled and moved its focus
        // before the cashier reads the message. Faults are gathered in a string and checked later,
        // because a QVERIFY in here would leave only this function.
        responder.run([&](QWidget *box) {
            QStringList faults;
            // The box is the active window at this point, so the dialog is asked for the focus it
            // remembers and not the application for the current one.
            if (f.dialog->focusWidget() != target)
                faults << QStringLiteral("focus on %1").arg(f.dialog->focusWidget() ? f.dialog->focusWidget()->objectName()
                                                                                   : QStringLiteral("nothing"));
            const QString away = outOfView(f.dialog.get(), target);
            if (!away.isEmpty())
                faults << away;
            whileShown = faults.join("; ");
            const QString folder = qEnvironmentVariable("TILLORA_SCREENSHOTS");
            if (!folder.isEmpty()) {
                QDir().mkpath(folder);
                QImage shot(screen, QImage::Format_ARGB32);
                shot.fill(QColor("#4A4A4A"));
                QPainter painter(&shot);
                // Composes the picture by hand, as two separate windows cannot be grabbed in one
                // call: the dialog is centred on a plain background of the screen's size, and the
                // box is centred on the dialog.
                const QPoint at((screen.width() - f.dialog->width()) / 2, (screen.height() - f.dialog->height()) / 2);
                painter.drawPixmap(at, f.dialog->grab());
                painter.drawPixmap(at + QPoint((f.dialog->width() - box->width()) / 2,
                                               (f.dialog->height() - box->height()) / 2),
                                   box->grab());
                painter.end();
                shot.save(QStringLiteral("%1/split-refusal-%2-%3.png")
                              .arg(folder, fault, QGuiApplication::platformName()));
            }
            // The box has to be closed on either path, otherwise the key press below would not
            // return or the dialog would stay blocked.
            if (auto *message = qobject_cast<QMessageBox *>(box); message && message->button(QMessageBox::Ok))
                message->button(QMessageBox::Ok)->click();
            else
                box->close();
        });
        f.key(Qt::Key_Return); // Enter in the cash row: Pay's checks
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Validasi Gagal"));
        QCOMPARE(responder.last().text, text);
        QVERIFY2(whileShown.isEmpty(), qPrintable(whileShown));
        QVERIFY(f.dialog->isVisible());
        // Checked again after the box is gone, since closing it could hand the focus back to the
        // cash row.
        QCOMPARE(f.dialog->focusWidget(), target);
        QVERIFY2(outOfView(f.dialog.get(), target).isEmpty(), qPrintable(outOfView(f.dialog.get(), target)));
        const QString folder = qEnvironmentVariable("TILLORA_SCREENSHOTS");
        // Active again, as a window manager makes it once the box is gone: the focus then shows.
        f.dialog->activateWindow();
        if (!folder.isEmpty() && QTest::qWaitForWindowActive(f.dialog.get()))
            QVERIFY(f.dialog->grab().save(QStringLiteral("%1/split-refusal-%2-after-%3.png")
                                              .arg(folder, fault, QGuiApplication::platformName())));
    }

    // Where the keyboard is can be seen: Tab from the method list reaches
    // every control of a row, and each is drawn with a focus frame (its
    // outer band changes against the same widget without the focus), in the
    // program's look in an active dialog. With TILLORA_SCREENSHOTS set the
    // dialog is saved there with each focused.
    void rowWidgetsShowTheFocus_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::newRow("amount") << "amountField";
        QTest::newRow("card number") << "cardNumberField";
        QTest::newRow("response code") << "responseCodeField";
        QTest::newRow("terminal button") << "edcButton";
        QTest::newRow("delete button") << "deleteButton";
    }
    void rowWidgetsShowTheFocus()
    {
        QFETCH(QString, widget);
        const Tillora::Test::ProgramLook look;
        QVERIFY(look.isComplete());
        Fixture f(63200);
        QVERIFY(f.active);
        f.add("Debit BCA");
        f.setAmount(0, 20000);
        f.add("Debit BNI");
        QTRY_VERIFY(f.row(1)->isVisible());
        QWidget *target = f.row(0)->findChild<QWidget *>(widget);
        QVERIFY(target);
        QTRY_VERIFY(target->isVisible());

        f.combo()->setFocus();
        QCoreApplication::processEvents();
        // The reference picture is taken with the focus elsewhere but the dialog in the same
        // state, so the focus is what makes the two pictures differ.
        const QImage before = target->grab().toImage();
        int tabs = 0;
        // Bounded, because a control left out of the tab order would otherwise keep the loop going
        // for ever. 40 steps are well beyond what two rows need.
        while (f.dialog->focusWidget() != target && tabs < 40) {
            f.key(Qt::Key_Tab);
            ++tabs;
        }
        QVERIFY2(f.dialog->focusWidget() == target, qPrintable(QStringLiteral("Tab never reached %1").arg(widget)));
        QVERIFY(target->hasFocus());
        QCoreApplication::processEvents();
        const QImage after = target->grab().toImage();
        // Needed before the pixels are compared: both images are read at the same coordinates.
        QCOMPARE(after.size(), before.size());

        // The outer band, 3 px deep, of what is drawn: most of it changes.
        int band = 0;
        int changed = 0;
        for (int y = 0; y < after.height(); ++y) {
            for (int x = 0; x < after.width(); ++x) {
                // Skips the inside, where a text cursor or a selection changes with the focus too
                // and could pass for a frame. For a widget of 100 by 30 px the band is 3000 - 94 *
                // 24 = 744 px, of which at least 373 must change.
                if (x >= 3 && y >= 3 && x < after.width() - 3 && y < after.height() - 3)
                    continue;
                ++band;
                const QColor a = before.pixelColor(x, y);
                const QColor b = after.pixelColor(x, y);
                // The differences of the three channels are added up, and a sum of 90 or less is
                // ignored, so a change of 30 per channel, hardly visible, does not count as a
                // frame.
                if (qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) > 90)
                    ++changed;
            }
        }
        const QString folder = qEnvironmentVariable("TILLORA_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            f.dialog->grab().save(QStringLiteral("%1/split-focus-%2-%3.png")
                                      .arg(folder, widget, QGuiApplication::platformName()));
        }
        QVERIFY2(changed * 2 > band, qPrintable(QStringLiteral("%1 of %2 pixels of the outer band changed").arg(changed).arg(band)));
    }

    // The method icon beside each row's name is drawn whole: its glyph
    // spreads over the icon's 24 px, not a few pixels in its middle.
    void rowIconDrawnWhole_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("card row") << "Debit BCA";
        QTest::newRow("cash row") << "Cash";
    }
    void rowIconDrawnWhole()
    {
        QFETCH(QString, method);
        const Tillora::Test::ProgramLook look;
        QVERIFY(look.isComplete());
        Fixture f(63200);
        QVERIFY(f.active);
        f.add(method);
        QTRY_VERIFY(f.row(0)->isVisible());
        QLabel *icon = nullptr;
        for (QLabel *label : f.row(0)->findChildren<QLabel *>()) {
            // The icon is recognised as the label that carries a picture, as the other labels of
            // the row hold text. If there were several, the last would be taken.
            if (!label->pixmap().isNull())
                icon = label;
        }
        QVERIFY(icon);
        // As drawn on the row's white card (the label itself is transparent).
        const QImage drawn =
            f.row(0)->grab(QRect(icon->mapTo(f.row(0), QPoint(0, 0)), icon->size())).toImage().convertToFormat(
                QImage::Format_RGB32);
        QRect ink;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                // Widens the rectangle to take in each dark pixel; a null rectangle joined with a
                // pixel is that pixel. Dark pixels at (4, 6) and (19, 17) give 16 by 12, which
                // passes. A glyph squeezed into the middle gives a small rectangle however dark it
                // is.
                if (qGray(drawn.pixel(x, y)) < 128)
                    ink |= QRect(x, y, 1, 1);
            }
        }
        QVERIFY2(ink.width() >= 16 && ink.height() >= 10,
                 qPrintable(QStringLiteral("glyph drawn %1x%2 in a %3x%4 icon").arg(ink.width()).arg(ink.height())
                                .arg(drawn.width()).arg(drawn.height())));
    }
};

// Provides main() with an application object and runs the class. The class is declared in a source
// file with Q_OBJECT, so the generated moc file has to be included after it; without that the
// meta-object is undefined and the program does not link.
QTEST_MAIN(TestMultiPaymentDialog)
#include "tst_multipaymentdialog.moc"
