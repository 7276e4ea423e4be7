/*
 * Tests a payment row on its own against a scripted terminal service, from construction through
 * waiting, approval or failure to the PaymentLine it hands back. A test that sends a payment
 * queues the service's answer first, then calls triggerEdcPayment(), and then reads the row's
 * state, its child widgets and the requests the service recorded. Replies are signals of one
 * service shared by the rows of a window, so a row has to tell its own reply from the others by
 * profile id. Where a message box is expected, a ModalResponder is told which button to press
 * before the request starts.
 */
#include "ui/dialogs/paymentlinewidget.h"

#include "support/faketerminalpaymentservice.h"
#include "support/logcapture.h"
#include "support/modalresponder.h"
#include "ui/common/currencyspinbox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using Tillora::Models::PaymentLine;
using Tillora::Test::FakeTerminalPaymentService;
using Tillora::Test::LogCapture;
using Tillora::Test::ModalResponder;
using Tillora::UI::Widgets::CurrencySpinBox;
using Tillora::UI::Widgets::PaymentLineWidget;
using State = PaymentLineWidget::TerminalState;

namespace {

const QString kBca = QStringLiteral("bca-1");
const QString kBni = QStringLiteral("bni-1");
// A full 16 digit number that the row must mask to 411111******1234 and that must not turn up in
// the log.
const QString kFullCard = QStringLiteral("4111111111111234");

// Disabled hands the row a service that is switched off, None hands it a null pointer. The data
// tables carry these values as int and the tests cast them back.
enum class Service { Usable, Disabled, None };

// Rows on one window with a scripted terminal service: BCA and BNI
// connected, Mandiri configured but offline.
class Fixture
{
public:
    explicit Fixture(Service service = Service::Usable)
        : withService(service != Service::None)
    {
        edc.addProfile(kBca, QStringLiteral("BCA"), true);
        edc.addProfile(kBni, QStringLiteral("BNI"), true);
        edc.addProfile(QStringLiteral("mdr-1"), QStringLiteral("MANDIRI"), false);
        edc.setEnabled(service != Service::Disabled);
        window.resize(600, 400);
        // The window owns this layout; row() reaches it again through window.layout().
        new QVBoxLayout(&window);
        window.show();
        active = QTest::qWaitForWindowActive(&window);
    }

    // The row becomes a child of the window and is deleted with it, unless the test deletes it
    // earlier. The total matters only for a line whose amount is 0.
    PaymentLineWidget *row(const PaymentLine &line, double total = 0)
    {
        auto *r = new PaymentLineWidget(line, total, &window, withService ? &edc : nullptr);
        window.layout()->addWidget(r);
        r->show();
        return r;
    }
    // Shorthand for a plain line without a total, so an amount of 0 stays 0 here instead of being
    // filled in.
    PaymentLineWidget *row(const QString &name, double amount, const QString &type = QStringLiteral("bank"),
                           bool cashCount = false)
    {
        return row(PaymentLine(7, name, type, amount, cashCount));
    }

    // Members are destroyed in reverse order, so the window and the rows on it go before the
    // service they hold a pointer to. Keep edc declared above window.
    FakeTerminalPaymentService edc;
    QWidget window;
    bool withService = true;
    bool active = false;
};

// Looks a child up by object name and type, and returns null when none matches. The object names
// in the widget are therefore part of what these tests depend on.
template<typename T>
T *part(PaymentLineWidget *row, const char *name)
{
    return row->findChild<T *>(QLatin1String(name));
}
QPushButton *button(PaymentLineWidget *row)
{
    return part<QPushButton>(row, "edcButton");
}
// isVisibleTo(row) asks whether the part would show whenever the row does, so the answer doesn't
// depend on the window being on screen. A part that doesn't exist counts as hidden.
bool shown(PaymentLineWidget *row, const char *name)
{
    QWidget *w = part<QWidget>(row, name);
    return w && w->isVisibleTo(row);
}

// Fills the result with a different value in each field, so that two fields swapped on the way
// into the PaymentLine show up in approval().
EcrLib::EcrTransactionResult fullApproval(const QString &profileId, qint64 amount)
{
    EcrLib::EcrTransactionResult r = FakeTerminalPaymentService::approval(profileId, "A1B2C3", "123456789012", amount);
    r.invoiceNumber = "000123";
    r.cardNumber = kFullCard;
    r.cardholderName = "BUDI SANTOSO";
    r.issuerId = "ISS01";
    r.terminalId = "TID00001";
    r.merchantId = "MID000000000001";
    r.batchNumber = "000007";
    r.rawRequest = QByteArray::fromHex("0102ab");
    r.rawResponse = QByteArray::fromHex("cdef");
    r.wireRequest = QByteArray::fromHex("02ff03");
    r.wireResponse = QByteArray::fromHex("0203");
    // The two acknowledgement bytes cover both cases of the conversion to text: 0x06 is expected
    // back as "06", and 0 as an empty text instead of "00".
    r.ackFromEdc = 0x06;
    r.ackFromEcr = 0;
    return r;
}

} // namespace

// Every test builds its own Fixture, so no row, request or queued answer passes from one test or
// data row to the next. A slot ending in _data supplies the table for the slot of the same name,
// which then runs once per row of it.
class TestPaymentLineWidget : public QObject
{
    Q_OBJECT
private slots:
    void construction_data()
    {
        QTest::addColumn<double>("lineAmount");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("shown");
        QTest::newRow("amount 0 takes the total given") << 0.0 << 47250.0 << 47250.0;
        QTest::newRow("an amount keeps its own") << 150000.0 << 47250.0 << 150000.0;
        // The line's amount isn't 0, so the total of 0 is ignored and 1234.6 becomes 1235.
        QTest::newRow("a fraction is rounded to whole Rupiah") << 1234.6 << 0.0 << 1235.0;
    }
    void construction()
    {
        QFETCH(double, lineAmount);
        QFETCH(double, total);
        QFETCH(double, shown);
        Fixture f;
        PaymentLine line(3, "Debit BCA", "bank", lineAmount, false);
        line.cardNumber = "1234";
        line.responseCode = "00";
        PaymentLineWidget *row = f.row(line, total);
        QCOMPARE(row->amount(), shown);
        QCOMPARE(row->responseCode(), QStringLiteral("00"));
        QCOMPARE(row->uuid(), line.uuid);
        QCOMPARE(row->paymentLine().uuid, line.uuid);
        // A response code of "00" on the line isn't enough to make the row approved; it still
        // starts Idle.
        QCOMPARE(row->terminalState(), State::Idle);
    }

    // The terminal button and the offline hint exclude each other, and both are hidden when there
    // is no service, the service is off or no profile fits the method. The label asks for 16
    // digits just where a card row has no usable terminal; elsewhere it keeps the text for the
    // last 4 digits.
    void visibility_data()
    {
        QTest::addColumn<QString>("methodName");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("service");
        QTest::addColumn<bool>("cardBox");
        QTest::addColumn<bool>("responseBox");
        QTest::addColumn<QString>("buttonText"); // empty: hidden
        QTest::addColumn<QString>("offline");    // empty: hidden
        QTest::addColumn<QString>("cardLabel");
        const QString last4 = "Card Number (last 4 digits)";
        const QString sixteen = "Nomor kartu (16 digit)";
        const int usable = int(Service::Usable);
        const int none = int(Service::None);
        const int off = int(Service::Disabled);
        QTest::newRow("card, terminal usable") << "Debit BCA" << "bank" << usable << true << true << "&EDC Payment"
                                               << "" << last4;
        // Mandiri has a profile that isn't connected, so the row names the terminal in a hint and
        // leaves the approval code to be typed by hand.
        QTest::newRow("card, terminal offline")
            << "Kredit Mandiri" << "bank" << usable << true << true << ""
            << "EDC MANDIRI tidak terhubung — masukkan kode approval manual." << sixteen;
        QTest::newRow("card, no terminal service") << "Debit BCA" << "bank" << none << true << true << "" << ""
                                                   << sixteen;
        QTest::newRow("card, terminals switched off") << "Debit BCA" << "bank" << off << true << true << "" << ""
                                                      << sixteen;
        // "Debit Lain" matches none of the three profiles. There is no terminal to call offline,
        // so no hint appears, but the full card number is still asked for.
        QTest::newRow("card, no profile for the method") << "Debit Lain" << "bank" << usable << true << true << ""
                                                         << "" << sixteen;
        // A QRIS row has no card box in any case. Its response box appears only when the terminal
        // can't be used, as the code then has to be typed in.
        QTest::newRow("QRIS, terminal usable") << "QRIS BCA" << "bank" << usable << false << false
                                               << "&Generate QRIS" << "" << last4;
        QTest::newRow("QRIS, terminal offline") << "QRIS Mandiri" << "bank" << usable << false << true << ""
                                                << "EDC MANDIRI tidak terhubung — masukkan kode approval manual."
                                                << last4;
        QTest::newRow("QRIS, no terminal service") << "QRIS BCA" << "bank" << none << false << true << "" << ""
                                                   << last4;
        // The method type decides here: "Tunai BCA" contains the name of a connected bank, yet
        // type "cash" hides the boxes and the button.
        QTest::newRow("cash by type") << "Tunai BCA" << "cash" << usable << false << false << "" << "" << last4;
    }
    void visibility()
    {
        QFETCH(QString, methodName);
        QFETCH(QString, type);
        QFETCH(int, service);
        QFETCH(bool, cardBox);
        QFETCH(bool, responseBox);
        QFETCH(QString, buttonText);
        QFETCH(QString, offline);
        QFETCH(QString, cardLabel);
        // The braces matter: with parentheses, Fixture f(Service(service)) would be parsed as the
        // declaration of a function.
        Fixture f{Service(service)};
        PaymentLineWidget *row = f.row(methodName, 10000, type);
        QCOMPARE(shown(row, "cardNumberBox"), cardBox);
        QCOMPARE(shown(row, "responseCodeBox"), responseBox);
        QCOMPARE(shown(row, "edcButton"), !buttonText.isEmpty());
        if (!buttonText.isEmpty())
            QCOMPARE(button(row)->text(), buttonText);
        QCOMPARE(shown(row, "offlineLabel"), !offline.isEmpty());
        if (!offline.isEmpty())
            QCOMPARE(part<QLabel>(row, "offlineLabel")->text(), offline);
        // The label's text is checked even where its box is hidden, which is why the QRIS and cash
        // rows of the table carry one too.
        QCOMPARE(part<QLabel>(row, "cardNumberLabel")->text(), cardLabel);
        // None of these lines has a service fee, so the fee row stays hidden; voucherRow() covers
        // the case with a fee.
        QVERIFY(!shown(row, "serviceFeeRow"));
    }

    // A voucher's amount is fixed, so its field is disabled, and the line passes validation
    // without a card or response code. The fee is shown and handed back beside the amount, not
    // added to it: 25000 and 2500 stay two values, not 27500.
    void voucherRow()
    {
        Fixture f;
        PaymentLine line(9, "Voucher", "voucher", 25000, false);
        line.voucherCode = "VC-2024";
        line.voucherId = 42;
        line.serviceFee = 2500;
        PaymentLineWidget *row = f.row(line);
        QCOMPARE(part<QLabel>(row, "nameLabel")->text(), QStringLiteral("Voucher - VC-2024"));
        QVERIFY(shown(row, "serviceFeeRow"));
        QCOMPARE(part<QLabel>(row, "serviceFeeValue")->text(), QStringLiteral("Rp 2500"));
        QVERIFY(!part<CurrencySpinBox>(row, "amountField")->isEnabled());
        QVERIFY(!shown(row, "cardNumberBox"));
        QVERIFY(!shown(row, "responseCodeBox"));
        QString error;
        QVERIFY(row->validate(&error));
        const PaymentLine out = row->paymentLine();
        QCOMPARE(out.voucherCode, QStringLiteral("VC-2024"));
        QCOMPARE(out.voucherId, 42);
        QCOMPARE(out.serviceFee, 2500.0);
        QCOMPARE(out.amount, 25000.0);
    }

    // A typed card number is required only when a card row can't use a terminal, whether that is
    // for want of a service, because it is switched off or because the profile is offline. The
    // error column holds the exact message, and an empty one means the row passes.
    void validate_data()
    {
        QTest::addColumn<QString>("methodName");
        QTest::addColumn<int>("service");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("error"); // empty: passes
        const int usable = int(Service::Usable);
        const QString needCard = "Nomor kartu wajib 16 digit untuk %1 (EDC tidak terhubung).";
        // The terminal is connected here, so no card number is needed and only the amount can be
        // at fault.
        QTest::newRow("amount 0") << "Debit BCA" << usable << 0.0 << "" << "Amount must be greater than 0 for Debit BCA.";
        // Spaces and dashes don't count: the 19 characters typed here hold exactly 16 digits.
        QTest::newRow("16 digits with spaces and dashes, no service")
            << "Debit BCA" << int(Service::None) << 10000.0 << "4111 1111-1111 1234" << "";
        QTest::newRow("15 digits, no service") << "Debit BCA" << int(Service::None) << 10000.0 << "411111111111123"
                                               << needCard.arg("Debit BCA");
        QTest::newRow("15 digits, terminal offline") << "Kredit Mandiri" << usable << 10000.0 << "411111111111123"
                                                     << needCard.arg("Kredit Mandiri");
        QTest::newRow("15 digits, terminals switched off") << "Debit BCA" << int(Service::Disabled) << 10000.0
                                                           << "411111111111123" << needCard.arg("Debit BCA");
        QTest::newRow("no card, terminal connected") << "Debit BCA" << usable << 10000.0 << "" << "";
        QTest::newRow("QRIS never needs a card") << "QRIS BCA" << int(Service::None) << 10000.0 << "" << "";
    }
    void validate()
    {
        QFETCH(QString, methodName);
        QFETCH(int, service);
        QFETCH(double, amount);
        QFETCH(QString, card);
        QFETCH(QString, error);
        Fixture f{Service(service)};
        // The total is 0 as well, otherwise the row would replace an amount of 0 with it and the
        // first case would never fail.
        PaymentLineWidget *row = f.row(PaymentLine(3, methodName, "bank", amount, false), 0);
        part<QLineEdit>(row, "cardNumberField")->setText(card);
        QString text;
        QCOMPARE(row->validate(&text), error.isEmpty());
        // On success the text must stay empty, so a message left behind by a passing row would
        // fail here.
        QCOMPARE(text, error);
        // The message is optional: with a null pointer the verdict has to be the same.
        QCOMPARE(row->validate(nullptr), error.isEmpty());
    }

    // The typed number is checked whole; it leaves the row masked only.
    void cardNumberLeavesMasked()
    {
        // Without a service the row insists on a full 16 digit number, so validate() can only pass
        // by reading all of what was typed. The mask then keeps the first six and the last four
        // digits: 6 + 6 stars + 4 = 16 characters.
        Fixture f(Service::None);
        PaymentLineWidget *row = f.row("Debit BCA", 47250);
        part<QLineEdit>(row, "cardNumberField")->setText("4111 1111 1111 1234");
        QVERIFY(row->validate(nullptr));
        QCOMPARE(row->cardNumber(), QStringLiteral("411111******1234"));
        QCOMPARE(row->paymentLine().cardNumber, QStringLiteral("411111******1234"));
    }

    void approval()
    {
        Fixture f;
        LogCapture log;
        PaymentLineWidget *row = f.row("Debit BCA", 47250);
        QSignalSpy wait(row, &PaymentLineWidget::edcWaitStateChanged);
        // The answer is queued before the request and delivered only once the event loop runs.
        // That leaves the row in Waiting after triggerEdcPayment() returns, so the locked state
        // can be checked first.
        f.edc.approveLater(fullApproval(kBca, 47250));
        row->triggerEdcPayment();
        QCOMPARE(f.edc.requests().size(), 1);
        QCOMPARE(f.edc.requests().first().methodName, QStringLiteral("Debit BCA"));
        QCOMPARE(f.edc.requests().first().amount, 47250LL);
        QVERIFY(!f.edc.requests().first().isQris);
        QCOMPARE(row->terminalState(), State::Waiting);
        QCOMPARE(button(row)->text(), QStringLiteral("Menunggu EDC..."));
        QVERIFY(!button(row)->isEnabled());
        // While the terminal is busy the amount must not change, as the reply is compared with the
        // amount asked for. The delete button is off too, so the row can't be removed through it
        // in the meantime.
        QVERIFY(part<CurrencySpinBox>(row, "amountField")->isReadOnly());
        QVERIFY(!part<QPushButton>(row, "deleteButton")->isEnabled());
        QVERIFY(!part<QLineEdit>(row, "cardNumberField")->isEnabled());

        QTRY_COMPARE(row->terminalState(), State::Approved);
        // One signal with true when the wait begins and one with false when it ends. A listener
        // that blocks other actions during the wait relies on getting both.
        QCOMPARE(wait.size(), 2);
        QCOMPARE(wait.at(0).first().toBool(), true);
        QCOMPARE(wait.at(1).first().toBool(), false);
        // The RRN is the first choice for the button text; approvalButtonText() covers what is
        // shown without one.
        QCOMPARE(button(row)->text(), QStringLiteral("EDC: Approved - RRN 123456789012"));
        QCOMPARE(button(row)->toolTip(), QStringLiteral("RRN / Ref ID: 123456789012\nTrace No: 000123\nApproval Code: "
                                                        "A1B2C3\nCard: 411111******1234\nHolder: BUDI SANTOSO"));
        QVERIFY(!button(row)->isEnabled());
        QVERIFY(button(row)->styleSheet().contains("#2E7D32"));
        QVERIFY(part<CurrencySpinBox>(row, "amountField")->isReadOnly());
        QVERIFY(part<QLineEdit>(row, "cardNumberField")->isReadOnly());
        // The terminal's full number goes into the field already masked, and the field is
        // read-only from now on.
        QCOMPARE(part<QLineEdit>(row, "cardNumberField")->text(), QStringLiteral("411111******1234"));

        const PaymentLine line = row->paymentLine();
        QCOMPARE(line.amount, 47250.0);
        QCOMPARE(line.cardNumber, QStringLiteral("411111******1234"));
        QCOMPARE(line.responseCode, QStringLiteral("00"));
        // The order of this list must match the expected one below, since the texts are compared
        // by position.
        const QStringList texts{line.approvalCode, line.rrn,           line.cardholderName, line.issuerId,
                                line.terminalId,   line.merchantId,    line.batchNumber,    line.traceNumber,
                                line.edcRawRequest, line.edcRawResponse, line.edcWireRequest, line.edcWireResponse,
                                line.edcAckFromEdc, line.edcAckFromEcr};
        // The byte fields are expected as lower-case hex, for example the bytes 01 02 ab as
        // "0102ab". The parentheses around the list keep the macro from splitting it at its
        // commas.
        QCOMPARE(texts, (QStringList{"A1B2C3", "123456789012", "BUDI SANTOSO", "ISS01", "TID00001", "MID000000000001",
                                     "000007", "000123", "0102ab", "cdef", "02ff03", "0203", "06", ""}));
        // Approved is final: the button sends nothing more.
        row->onEdcPaymentClicked();
        QCOMPARE(f.edc.requests().size(), 1);
        // The log has been captured since before the row was built, so this covers the request,
        // the reply and the refused second click.
        QVERIFY(!log.text().contains(kFullCard));
    }

    // The button shows one reference, the first that isn't empty out of RRN, trace number and
    // approval code. The tooltip lists those present and leaves out the line of an empty one, so
    // with nothing to show it is empty.
    void approvalButtonText_data()
    {
        QTest::addColumn<QString>("rrn");
        QTest::addColumn<QString>("invoice");
        QTest::addColumn<QString>("approvalCode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("trace when no RRN") << "" << "000123" << "A1" << "EDC: Approved - Trace 000123"
                                           << "Trace No: 000123\nApproval Code: A1";
        QTest::newRow("approval code alone") << "" << "" << "A1" << "EDC: Approved - Appr A1" << "Approval Code: A1";
        QTest::newRow("nothing to show") << "" << "" << "" << "EDC: Approved" << "";
    }
    void approvalButtonText()
    {
        QFETCH(QString, rrn);
        QFETCH(QString, invoice);
        QFETCH(QString, approvalCode);
        QFETCH(QString, text);
        QFETCH(QString, tooltip);
        Fixture f;
        PaymentLineWidget *row = f.row("Debit BCA", 10000);
        EcrLib::EcrTransactionResult r = FakeTerminalPaymentService::approval(kBca, approvalCode, rrn, 10000);
        // The result's invoice number is what the row presents as the trace number.
        r.invoiceNumber = invoice;
        f.edc.approveLater(r);
        row->triggerEdcPayment();
        QTRY_COMPARE(row->terminalState(), State::Approved);
        QCOMPARE(button(row)->text(), text);
        QCOMPARE(button(row)->toolTip(), tooltip);
    }

    // A row built from a kept sale's approved line hands every terminal text
    // back as it came, each in its own field.
    void keptLineKeepsEveryTerminalText()
    {
        Fixture f;
        PaymentLine kept(3, "Debit BCA", "bank", 20000, false);
        kept.cardNumber = QStringLiteral("411111******1234");
        kept.responseCode = QStringLiteral("00");
        // Pointers to the fourteen text fields let one loop fill them with T1 to T14. As each
        // value differs, a field that is dropped or swapped breaks the comparison with the list
        // read back.
        QList<QString *> fields{&kept.approvalCode,   &kept.rrn,           &kept.cardholderName, &kept.issuerId,
                                &kept.terminalId,     &kept.merchantId,    &kept.batchNumber,    &kept.traceNumber,
                                &kept.edcRawRequest,  &kept.edcRawResponse, &kept.edcWireRequest, &kept.edcWireResponse,
                                &kept.edcAckFromEdc,  &kept.edcAckFromEcr};
        QStringList texts;
        // The assignment yields the field itself, so the same value goes into the line and into
        // the expected list.
        for (int i = 0; i < fields.size(); ++i)
            texts << (*fields.at(i) = QStringLiteral("T%1").arg(i + 1));
        PaymentLineWidget *row = f.row(kept);
        // The row comes up fixed without any request: the approval data on the line is enough.
        QVERIFY(row->isFixed());
        const PaymentLine line = row->paymentLine();
        const QStringList back{line.approvalCode,   line.rrn,           line.cardholderName, line.issuerId,
                               line.terminalId,     line.merchantId,    line.batchNumber,    line.traceNumber,
                               line.edcRawRequest,  line.edcRawResponse, line.edcWireRequest, line.edcWireResponse,
                               line.edcAckFromEdc,  line.edcAckFromEcr};
        QCOMPARE(back, texts);
        QCOMPARE(line.cardNumber, kept.cardNumber);
        // The getters are checked on their own: approvalCode is first in the list above and rrn
        // second.
        QCOMPARE(row->approvalCode(), QStringLiteral("T1"));
        QCOMPARE(row->rrn(), QStringLiteral("T2"));
    }

    // The message comes from the terminal and may contain anything. A message box left to guess
    // the format could render these tags, so the row has to set plain text and pass the message on
    // unchanged.
    void terminalTextShownLiterally()
    {
        Fixture f;
        ModalResponder responder;
        // The reply to the box is arranged before the request, because a modal box may keep
        // control until it is answered and the test couldn't press Ok itself.
        responder.pressStandard(QMessageBox::Ok);
        PaymentLineWidget *row = f.row("Debit BCA", 10000);
        f.edc.failLater(kBca, "EDC Declined: <b>51</b> <a href=\"http://x\">Insufficient</a>");
        row->triggerEdcPayment();
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().text, QStringLiteral("EDC Declined: <b>51</b> <a href=\"http://x\">Insufficient</a>"));
        QCOMPARE(responder.last().textFormat, Qt::PlainText);
    }

    // After a failure everything that waiting had locked opens again, so the cashier can type the
    // codes by hand, change the amount, delete the row or retry.
    void failureFallsBackToManualEntry()
    {
        Fixture f;
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        PaymentLineWidget *row = f.row("Debit BCA", 10000);
        QSignalSpy wait(row, &PaymentLineWidget::edcWaitStateChanged);
        f.edc.failLater(kBca, "EDC Declined: 51 - Insufficient funds");
        row->triggerEdcPayment();
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("EDC Failed"));
        QCOMPARE(responder.last().text, QStringLiteral("EDC Declined: 51 - Insufficient funds"));
        QCOMPARE(row->terminalState(), State::Failed);
        // A failure ends the wait just as an approval does, with a second signal.
        QCOMPARE(wait.size(), 2);
        QCOMPARE(button(row)->text(), QStringLiteral("&EDC Payment (Retry)"));
        QVERIFY(button(row)->isEnabled());
        QVERIFY(part<QLineEdit>(row, "cardNumberField")->isEnabled());
        QVERIFY(!part<QLineEdit>(row, "responseCodeField")->isReadOnly());
        QVERIFY(!part<CurrencySpinBox>(row, "amountField")->isReadOnly());
        QVERIFY(part<QPushButton>(row, "deleteButton")->isEnabled());
        // From failed the cashier may try again.
        f.edc.approveLater(FakeTerminalPaymentService::approval(kBca, "A1", "R1", 10000));
        row->triggerEdcPayment();
        QTRY_COMPARE(row->terminalState(), State::Approved);
        // The retry is a request of its own: one that failed and one that was approved.
        QCOMPARE(f.edc.requests().size(), 2);
    }

    // Which replies a row takes: only those to its own request, naming its
    // profile, or a failure emitted inside its own call.
    void replies_data()
    {
        QTest::addColumn<bool>("request");      // the row started a request (the service stays quiet)
        QTest::addColumn<QString>("kind");      // "approval", "failure", "failure inside the call"
        QTest::addColumn<QString>("profileId");
        QTest::addColumn<int>("expected");
        QTest::newRow("no request: approval without profile") << false << "approval" << "" << int(State::Idle);
        QTest::newRow("no request: approval of the row's profile") << false << "approval" << kBca << int(State::Idle);
        QTest::newRow("no request: failure without profile") << false << "failure" << "" << int(State::Idle);
        QTest::newRow("waiting: approval of another profile") << true << "approval" << kBni << int(State::Waiting);
        QTest::newRow("waiting: failure of another profile") << true << "failure" << kBni << int(State::Waiting);
        QTest::newRow("waiting: approval naming no profile") << true << "approval" << "" << int(State::Waiting);
        // Compare this with the last row of the table: the same failure without a profile counts
        // only while the row's own call is still running. Later it could belong to any row, so the
        // row keeps waiting.
        QTest::newRow("waiting: later failure naming no profile") << true << "failure" << "" << int(State::Waiting);
        QTest::newRow("waiting: approval of its profile") << true << "approval" << kBca << int(State::Approved);
        QTest::newRow("waiting: failure of its profile") << true << "failure" << kBca << int(State::Failed);
        QTest::newRow("failure without profile inside its own call")
            << true << "failure inside the call" << "" << int(State::Failed);
    }
    void replies()
    {
        QFETCH(bool, request);
        QFETCH(QString, kind);
        QFETCH(QString, profileId);
        QFETCH(int, expected);
        Fixture f;
        LogCapture log;
        ModalResponder responder;
        // Only a row that ends in Failed opens a message box, so the responder is left without an
        // answer in the other cases.
        if (State(expected) == State::Failed)
            responder.pressStandard(QMessageBox::Ok);
        PaymentLineWidget *row = f.row("Debit BCA", 10000);
        // failBeforeReturn() emits during triggerEdcPayment(). In the other cases the service says
        // nothing, and the test emits the reply by hand below, at a moment it controls.
        if (kind == "failure inside the call")
            f.edc.failBeforeReturn(profileId, "No EDC terminal configured for payment method: Debit BCA");
        else
            f.edc.stayQuiet();
        if (request)
            row->triggerEdcPayment();
        // The slot has run by the time emit returns, so the state can be compared below without
        // waiting. The kind "failure inside the call" matches neither branch, as its reply has
        // already been sent.
        if (kind == "approval")
            emit f.edc.paymentCompleted(FakeTerminalPaymentService::approval(profileId, "A1", "R1", 10000));
        else if (kind == "failure")
            emit f.edc.paymentFailed(profileId, "EDC Declined: 05 - Do not honour");
        if (State(expected) == State::Failed)
            QVERIFY(responder.waitForShown(1));
        QCOMPARE(int(row->terminalState()), expected);
        // In the table, each case that ends in Idle or Waiting has sent a reply that the row
        // turned down, and turning one down must leave a line in the log.
        const bool ignored = State(expected) == State::Idle || State(expected) == State::Waiting;
        QCOMPARE(log.contains("is not this row's"), ignored);
        if (State(expected) == State::Waiting) {
            QCOMPARE(button(row)->text(), QStringLiteral("Menunggu EDC..."));
            // A reply that was turned down must not clear the pending profile either, or the row
            // would miss its real answer later.
            QCOMPARE(row->pendingProfileId(), kBca);
        }
    }

    void approvalOfAnotherAmountIsNotTaken()
    {
        Fixture f;
        LogCapture log;
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        PaymentLineWidget *row = f.row("Debit BCA", 47250);
        // The profile is right but the amount is not: 47300 approved against 47250 asked. The row
        // has to treat this as a failure and show both amounts to the cashier.
        f.edc.approveLater(FakeTerminalPaymentService::approval(kBca, "A1", "R1", 47300));
        row->triggerEdcPayment();
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(row->terminalState(), State::Failed);
        QCOMPARE(responder.last().title, QStringLiteral("EDC Failed"));
        QVERIFY(responder.last().text.contains("47.300"));
        QVERIFY(responder.last().text.contains("47.250"));
        // None of the refused approval may stay on the row, or the sale would carry a code for a
        // different amount.
        QVERIFY(row->paymentLine().approvalCode.isEmpty());
        QVERIFY(log.contains("differs from the Rp 47.250 asked"));
    }

    // With amount 0 the request is dropped before the wait begins: nothing is sent, the state
    // stays Idle and no wait signal is emitted that a listener would have to undo.
    void noRequestWithoutAmount()
    {
        Fixture f;
        PaymentLineWidget *row = f.row("Debit BCA", 0);
        QSignalSpy wait(row, &PaymentLineWidget::edcWaitStateChanged);
        row->triggerEdcPayment();
        QVERIFY(f.edc.requests().isEmpty());
        QCOMPARE(row->terminalState(), State::Idle);
        QVERIFY(wait.isEmpty());
    }

    // Two rows on one terminal profile would both take its first reply.
    void onePendingRequestPerProfile()
    {
        Fixture f;
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        PaymentLineWidget *card = f.row("Debit BCA", 20000);
        PaymentLineWidget *qris = f.row("QRIS BCA", 27250);
        // One stayQuiet() covers one request. The second row is refused before it reaches the
        // service, so a single one is enough here.
        f.edc.stayQuiet();
        card->triggerEdcPayment();
        qris->triggerEdcPayment();
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("EDC Sibuk"));
        QCOMPARE(f.edc.requests().size(), 1);
        // A busy terminal isn't a failure of this row: it goes back to Idle with its normal button
        // and can be tried again as it is.
        QCOMPARE(qris->terminalState(), State::Idle);
        QCOMPARE(button(qris)->text(), QStringLiteral("&Generate QRIS"));
        QVERIFY(button(qris)->isEnabled());

        // Both rows get this signal and both belong to the same profile, but only the card row has
        // a request pending, so only that one may take it.
        emit f.edc.paymentCompleted(FakeTerminalPaymentService::approval(kBca, "A1", "R1", 20000));
        QCOMPARE(card->terminalState(), State::Approved);
        QCOMPARE(qris->terminalState(), State::Idle);
        // Once the first row has its answer the profile is free again.
        f.edc.stayQuiet();
        qris->triggerEdcPayment();
        QCOMPARE(qris->terminalState(), State::Waiting);
        QCOMPARE(f.edc.requests().size(), 2);
        // The amount and the QRIS flag are those of the second row, so nothing of the refused
        // attempt or of the first row is carried over.
        QCOMPARE(f.edc.requests().last().amount, 27250LL);
        QVERIFY(f.edc.requests().last().isQris);
    }

    void deletedWaitingRowFreesItsProfile()
    {
        Fixture f;
        auto *first = f.row("Debit BCA", 20000);
        PaymentLineWidget *second = f.row("QRIS BCA", 5000);
        // Two silent answers are queued, because this time both requests are meant to reach the
        // service.
        f.edc.stayQuiet().stayQuiet();
        first->triggerEdcPayment();
        // The row goes while it is still waiting, with no reply to end its request. It has to give
        // the profile up as it is destroyed, or the second row would find the terminal busy for
        // good.
        delete first;
        second->triggerEdcPayment();
        QCOMPARE(second->terminalState(), State::Waiting);
    }

    void twoProfilesWaitAndAreApprovedIndependently()
    {
        Fixture f;
        PaymentLineWidget *bca = f.row("Debit BCA", 20000);
        PaymentLineWidget *bni = f.row("Debit BNI", 27250);
        f.edc.stayQuiet().stayQuiet();
        bca->triggerEdcPayment();
        bni->triggerEdcPayment();
        QCOMPARE(bca->terminalState(), State::Waiting);
        QCOMPARE(bni->terminalState(), State::Waiting);
        // The replies come in the reverse order of the requests, so a row that simply took the
        // first reply would end up with the other one's RRN.
        emit f.edc.paymentCompleted(FakeTerminalPaymentService::approval(kBni, "B2", "RRN-BNI", 27250));
        QCOMPARE(bni->terminalState(), State::Approved);
        QCOMPARE(bca->terminalState(), State::Waiting);
        emit f.edc.paymentCompleted(FakeTerminalPaymentService::approval(kBca, "A1", "RRN-BCA", 20000));
        QCOMPARE(bca->terminalState(), State::Approved);
        QCOMPARE(bca->paymentLine().rrn, QStringLiteral("RRN-BCA"));
        QCOMPARE(bni->paymentLine().rrn, QStringLiteral("RRN-BNI"));
    }

    // Status changes lay out idle rows again but never unlock a row on the
    // terminal, reset its button or ask an approved card row for 16 digits.
    void statusChangesKeepTerminalRows()
    {
        Fixture f;
        PaymentLineWidget *waiting = f.row("Debit BCA", 20000);
        PaymentLineWidget *approved = f.row("Debit BNI", 27250);
        PaymentLineWidget *idle = f.row("Kredit BNI", 1000);
        // Answers are handed out in the order of the requests, so the waiting row has to be
        // triggered first to get the silent one.
        f.edc.stayQuiet().approveLater(FakeTerminalPaymentService::approval(kBni, "B2", "R2", 27250));
        waiting->triggerEdcPayment();
        approved->triggerEdcPayment();
        QTRY_COMPARE(approved->terminalState(), State::Approved);
        const QString approvedText = button(approved)->text();

        // Both profiles drop out at once, which reaches a waiting, an approved and an idle row in
        // the same step.
        f.edc.setConnected(kBca, false);
        f.edc.setConnected(kBni, false);
        QCOMPARE(button(waiting)->text(), QStringLiteral("Menunggu EDC..."));
        QVERIFY(!button(waiting)->isEnabled());
        QVERIFY(part<CurrencySpinBox>(waiting, "amountField")->isReadOnly());
        QCOMPARE(button(approved)->text(), approvedText);
        QVERIFY(!button(approved)->isEnabled());
        QVERIFY(part<CurrencySpinBox>(approved, "amountField")->isReadOnly());
        // An approved row still passes with its terminal offline. It has its approval, so the rule
        // asking for a typed 16 digit number no longer applies to it.
        QVERIFY(approved->validate(nullptr));
        // The idle row follows its terminal.
        QVERIFY(!shown(idle, "edcButton"));
        // The idle row has no card number. That was fine while BNI was connected, but now it needs
        // 16 digits and is refused.
        QVERIFY(!idle->validate(nullptr));

        f.edc.setConnected(kBni, true);
        QVERIFY(shown(idle, "edcButton"));
        QCOMPARE(button(approved)->text(), approvedText);
        QVERIFY(!button(approved)->isEnabled());
    }

    void ctrlBackspaceAsksForDeletion()
    {
        Fixture f;
        PaymentLineWidget *row = f.row("Cash", 5000, "cash", true);
        QSignalSpy deletes(row, &PaymentLineWidget::deleteRequested);
        QTest::keyClick(row, Qt::Key_Backspace, Qt::ControlModifier);
        QCOMPARE(deletes.size(), 1);
        // The row doesn't delete itself. It emits its uuid and leaves the removal to whoever
        // listens, which is why the same row can ask a second time below.
        QCOMPARE(deletes.first().first().toString(), row->uuid());
        QTest::keyClick(row, Qt::Key_Backspace);
        QCOMPARE(deletes.size(), 1);
        // Also from inside its fields, where it would delete a word.
        auto *amount = part<CurrencySpinBox>(row, "amountField");
        amount->setFocus();
        QTest::keyClick(amount, Qt::Key_Backspace, Qt::ControlModifier);
        QCOMPARE(deletes.size(), 2);
        // The amount is unchanged, so the shortcut was taken before the field could act on it as
        // an editing key.
        QCOMPARE(row->amount(), 5000.0);
    }

    // A profile whose last payment has an unknown outcome takes no new
    // payment until the cashier has settled it.
    void unresolvedProfileRefusesNewPayments()
    {
        Fixture f;
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        PaymentLineWidget *row = f.row("Debit BCA", 10000);
        // The mark is set before the request. The refusal comes with a message and sends nothing,
        // so a payment that may already have gone through isn't charged again.
        f.edc.setUnresolved(kBca, true);
        row->triggerEdcPayment();
        QVERIFY(responder.waitForShown(1));
        QVERIFY(responder.last().text.contains("belum jelas hasilnya"));
        QVERIFY(f.edc.requests().isEmpty());
        // This refusal ends in Failed, unlike the busy terminal in onePendingRequestPerProfile(),
        // which leaves the row Idle.
        QCOMPARE(row->terminalState(), State::Failed);
    }

    // Setting the amount from code is silent, while a change in the field emits amountChanged. A
    // listener can therefore call setAmount() from its own handler without setting off another
    // round.
    void amountSignals()
    {
        Fixture f;
        PaymentLineWidget *row = f.row("Cash", 5000, "cash", true);
        QSignalSpy changes(row, &PaymentLineWidget::amountChanged);
        row->setAmount(7000);
        QVERIFY(changes.isEmpty());
        QCOMPARE(row->amount(), 7000.0);
        part<CurrencySpinBox>(row, "amountField")->setValue(9000);
        QCOMPARE(changes.size(), 1);
        // The new amount is the signal's second argument.
        QCOMPARE(changes.first().at(1).toDouble(), 9000.0);
        row->setReadOnly(true);
        QVERIFY(part<CurrencySpinBox>(row, "amountField")->isReadOnly());
        QVERIFY(!part<QPushButton>(row, "deleteButton")->isEnabled());
    }
};

// The class has Q_OBJECT inside a .cpp file, so its generated moc code must be included here,
// below the class.
QTEST_MAIN(TestPaymentLineWidget)
#include "tst_paymentlinewidget.moc"
