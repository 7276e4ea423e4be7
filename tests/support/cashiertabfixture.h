#pragma once

// A cashier tab against the development middleware: the demo store plus a
// few test items, the cash session of machine 1 in the session manager, and
// helpers that scan, read the grid and the panels, and replace the tab's
// dialogs.

#include "config/settings.h"
#include "services/cashier/cartservice.h"
#include "services/cashier/infofeedservice.h"
#include "services/promotion/promotioncache.h"
#include "services/config/settingsservice.h"
#include "services/session/sessionmanager.h"
#include "support/approvalrecorder.h"
#include "support/faketerminalpaymentservice.h"
#include "support/middlewarefixture.h"
#include "support/modalresponder.h"
#include "support/printstandins.h"
#include "ui/common/currencyspinbox.h"
#include "ui/common/tabwidget.h"
#include "ui/dialogs/customerdialog.h"
#include "ui/dialogs/memberredeemdialog.h"
#include "ui/dialogs/managerapprovaldialog.h"
#include "ui/dialogs/multipaymentdialog.h"
#include "ui/dialogs/paymentdialog.h"
#include "ui/dialogs/paymentlinewidget.h"
#include "ui/widgets/cashier/bottompanel.h"
#include "ui/widgets/cashier/cashierdialogs.h"
#include "ui/widgets/cashier/cashierwidget.h"
#include "ui/widgets/cashier/infopanelwidget.h"
#include "ui/widgets/cashier/itementryfields.h"
#include "ui/widgets/cashier/itemtable.h"
#include "ui/widgets/cashier/toppanel.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStandardPaths>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <functional>
#include <memory>

namespace Tillora::Test {

// Answers the tab's dialogs without windows and records what was asked.
class FakeCashierDialogs final : public UI::Widgets::CashierDialogs
{
public:
    QVariantList runProductSearch(UI::Widgets::ProductSearchDialog *) override
    {
        ++searches;
        return searchResult;
    }

    int runPayment(UI::Widgets::PaymentDialog *dialog) override
    {
        ++payments;
        return payment ? payment(dialog) : 0;
    }
    int runMultiPayment(UI::Widgets::MultiPaymentDialog *dialog) override
    {
        ++splits;
        return split ? split(dialog) : 0;
    }

    // Member: the search answers `customerSearch` (none: cancelled); the redemption answers
    // `memberRedeem` (none: closed without redeeming). The dialogs they were given are kept.
    Models::Customer runCustomerSearch(UI::Widgets::CustomerDialog *dialog) override
    {
        customerDialogs.append(dialog);
        return customerSearch ? customerSearch(dialog) : Models::Customer();
    }
    bool runMemberRedeem(UI::Dialogs::MemberRedeemDialog *dialog) override
    {
        ++redemptions;
        return memberRedeem ? memberRedeem(dialog) : false;
    }
    std::function<Models::Customer(UI::Widgets::CustomerDialog *)> customerSearch;
    std::function<bool(UI::Dialogs::MemberRedeemDialog *)> memberRedeem;
    QList<QPointer<UI::Widgets::CustomerDialog>> customerDialogs;
    int redemptions = 0;

    // Voucher code entry: each run answers the next scripted code (none left: cancelled).
    QString runVoucherInput(UI::Dialogs::VoucherInputDialog *) override
    {
        ++voucherInputs;
        return voucherCodes.isEmpty() ? QString() : voucherCodes.takeFirst();
    }

    int searches = 0;
    QVariantList searchResult;
    QStringList voucherCodes;
    int voucherInputs = 0;
    // Scripted payment dialogs: they set the dialog up and answer its result (none: cancelled).
    std::function<int(UI::Widgets::PaymentDialog *)> payment;
    std::function<int(UI::Widgets::MultiPaymentDialog *)> split;
    int payments = 0;
    int splits = 0;
};

// Scripts for FakeCashierDialogs::payment: what a cashier does in the payment dialog.
struct PaymentScripts
{
    // Picks a method by its shown name, as the cashier does (the dialog announces the choice).
    static bool selectMethod(UI::Widgets::PaymentDialog *dialog, const QString &name)
    {
        auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("methodCombo"));
        const int at = combo ? combo->findText(name) : -1;
        if (at < 0) {
            qWarning("payment method %s not offered", qPrintable(name));
            return false;
        }
        combo->setCurrentIndex(at);
        return true;
    }
    static void setAmount(UI::Widgets::PaymentDialog *dialog, double amount, double additionalCharge = 0.0)
    {
        // The charge first: a new charge puts the amount due into the amount field.
        if (additionalCharge > 0)
            dialog->findChild<UI::Widgets::CurrencySpinBox *>(QStringLiteral("additionalChargeField"))
                ->setValue(additionalCharge);
        auto *field = dialog->findChild<UI::Widgets::CurrencySpinBox *>(QStringLiteral("amountField"));
        if (amount != std::floor(amount))
            field->setDecimals(2); // the field shows whole Rupiah; a script may test fractions
        field->setValue(amount);
    }
    // A split row of the method with the amount, added as the cashier does.
    static UI::Widgets::PaymentLineWidget *addSplitRow(UI::Widgets::MultiPaymentDialog *dialog, const QString &method,
                                                       double amount)
    {
        auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("methodCombo"));
        combo->setCurrentIndex(combo->findText(method));
        dialog->onAddPaymentMethod();
        auto *row = dialog->rows().last();
        row->setAmount(amount);
        dialog->onPaymentLineAmountChanged(row->uuid(), amount);
        return row;
    }
    // A card taken by hand (no terminal): the card number and the slip's response code.
    static void fillCardSlip(QWidget *row)
    {
        row->findChild<QLineEdit *>(QStringLiteral("cardNumberField"))->setText(QStringLiteral("4111111111111111"));
        row->findChild<QLineEdit *>(QStringLiteral("responseCodeField"))->setText(QStringLiteral("00"));
    }
    // Cash ("Tunai", id 1) and a bank card method "Debit" (id 7).
    static QVariantList methodsWithDebit()
    {
        return {QVariantMap{{QStringLiteral("id"), 1},
                            {QStringLiteral("name"), QStringLiteral("Tunai")},
                            {QStringLiteral("type"), QStringLiteral("cash")},
                            {QStringLiteral("is_cash_count"), true}},
                QVariantMap{{QStringLiteral("id"), 7},
                            {QStringLiteral("name"), QStringLiteral("Debit")},
                            {QStringLiteral("type"), QStringLiteral("bank")},
                            {QStringLiteral("is_cash_count"), false}}};
    }

    // Picks the method, pays on the terminal, which approves (card 4111 1111 1111 1111, shown masked).
    static std::function<int(UI::Widgets::PaymentDialog *)> approveOnTerminal(FakeTerminalPaymentService *edc,
                                                                              const QString &method, qint64 amount)
    {
        return [edc, method, amount](UI::Widgets::PaymentDialog *dialog) {
            selectMethod(dialog, method);
            auto result = FakeTerminalPaymentService::approval(QStringLiteral("bni-1"), QStringLiteral("APR123"),
                                                               QStringLiteral("RRN000111222"), amount);
            result.cardNumber = QStringLiteral("411111******1111");
            edc->approveLater(result);
            dialog->onEdcPaymentClicked();
            if (!QTest::qWaitFor([dialog] {
                    return dialog->terminalState() == UI::Widgets::PaymentDialog::TerminalState::Approved;
                }))
                return 0;
            dialog->findChild<QLineEdit *>(QStringLiteral("cardNumberField"))
                ->setText(QStringLiteral("4111111111111111"));
            return 1;
        };
    }

    // Pays with the method and amount (and additional charge); cancels when the method is not offered.
    static std::function<int(UI::Widgets::PaymentDialog *)> payBy(const QString &method, double amount,
                                                                  double additionalCharge = 0.0)
    {
        return [=](UI::Widgets::PaymentDialog *dialog) {
            if (!selectMethod(dialog, method))
                return 0;
            setAmount(dialog, amount, additionalCharge);
            return 1;
        };
    }
};

// A cashier tab group holding tabs 1 and 2, "Transaksi 1" and "Transaksi 2" (the group owns them).
struct TwoCashierTabs
{
    UI::Widgets::TabWidget group{UI::Widgets::TabWidget::Cashier};
    UI::Widgets::CashierWidget *first = new UI::Widgets::CashierWidget(&group, 1);
    UI::Widgets::CashierWidget *second = new UI::Widgets::CashierWidget(&group, 2);

    TwoCashierTabs()
    {
        group.addTab(first, QStringLiteral("Transaksi 1"));
        group.addTab(second, QStringLiteral("Transaksi 2"));
    }
    TwoCashierTabs(const TwoCashierTabs &) = delete;
    TwoCashierTabs &operator=(const TwoCashierTabs &) = delete;

    // On screen at the size the cashier tests use.
    void show()
    {
        group.resize(1200, 800);
        group.show();
    }
};

class CashierTabFixture
{
public:
    static constexpr int kMachineId = 1;
    static constexpr int kSessionId = 101;

    CashierTabFixture()
    {
        useApplicationIdentity();
        middleware.addRecords(QStringLiteral("items"),
                              {item(9301, QStringLiteral("ZT-KOPI-01"), QStringLiteral("Kopi Tubruk Zeta"), 12500, false),
                               item(9302, QStringLiteral("ZT-BERAS-01"), QStringLiteral("Beras Curah Zeta"), 3333, true),
                               item(9303, QStringLiteral("ZT-GULA-01"), QStringLiteral("Gula Pasir Zeta 1 kg"), 15000, false),
                               item(9304, QStringLiteral("ZT-TEH-01"), QStringLiteral("Teh Melati Zeta"), 10000, false)});
    }

    static QJsonObject item(int id, const QString &barcode, const QString &name, double price, bool decimals)
    {
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("code"), QStringLiteral("ZPLU%1").arg(id)},
                           {QStringLiteral("barcode"), barcode},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("sell_price"), price},
                           {QStringLiteral("stock"), 50},
                           {QStringLiteral("unit_id"), 1},
                           {QStringLiteral("unit_name"), QStringLiteral("pcs")},
                           {QStringLiteral("tax_id"), 1},
                           {QStringLiteral("allow_decimal_qty"), decimals},
                           {QStringLiteral("active"), true}};
    }

    DevMiddleware::Server &server() { return middleware.server; }

    void startTest()
    {
        middleware.startTest();
        removePendingFiles();
        Services::Session::SessionManager::instance()->setCurrentSession(
            Models::Session(kSessionId, kMachineId, middleware.userId, QDateTime::currentDateTime(), 0));
    }

    // A test that pays: the receipt printer set up (until finishTest), the card terminals
    // switched off, and no tab remembering a last sale.
    void startPayingTest()
    {
        startTest();
        m_print = useReceiptPrinter();
        MiddlewareFixture::config()->settings()->setValue(QStringLiteral("settings/edc_enabled"), false);
        UI::Widgets::CashierWidget::forgetLastSaleOfAllTabs();
    }
    void finishTest()
    {
        closeTab();
        m_print.reset();
    }
    // The printer stand-in of startPayingTest.
    PrintStandIns *printer() const { return m_print.get(); }

    UI::Widgets::CashierWidget *openTab(int tabId = 1)
    {
        closeTab();
        m_tab = new UI::Widgets::CashierWidget(nullptr, tabId);
        m_tab->resize(1200, 800);
        m_tab->show();
        if (!QTest::qWaitForWindowExposed(m_tab))
            qWarning("cashier tab not exposed");
        return m_tab;
    }

    void closeTab()
    {
        if (!m_tab)
            return;
        m_tab->setDialogs(std::make_shared<FakeCashierDialogs>());
        delete m_tab;
        removePendingFiles();
    }

    // Each test starts without pending sales (a closed tab leaves its sale behind),
    // nor files a restore moved aside.
    static void removePendingFiles()
    {
        for (int tabId = -1; tabId <= 3; ++tabId) {
            QFile::remove(pendingPath(tabId));
            takeAsideFiles(tabId, QStringLiteral("refused"));
            takeAsideFiles(tabId, QStringLiteral("set-aside"));
        }
    }

    // The contents of the tab's files moved aside as "<pending file>.<kind>-<time>", removed.
    static QList<QByteArray> takeAsideFiles(int tabId, const QString &kind)
    {
        const QFileInfo pending(pendingPath(tabId));
        QList<QByteArray> contents;
        const QStringList names =
            pending.dir().entryList({pending.fileName() + QLatin1Char('.') + kind + QStringLiteral("-*")}, QDir::Files);
        for (const QString &name : names) {
            QFile file(pending.dir().filePath(name));
            if (file.open(QIODevice::ReadOnly))
                contents.append(file.readAll());
            file.remove();
        }
        return contents;
    }

    UI::Widgets::CashierWidget *tab() const { return m_tab; }

    std::shared_ptr<FakeCashierDialogs> fakeDialogs(UI::Widgets::CashierWidget *tab)
    {
        auto dialogs = std::make_shared<FakeCashierDialogs>();
        tab->setDialogs(dialogs);
        return dialogs;
    }

    // The store's receipt printer: the "lp" stand-in's queue "KasirPrinter", configured and
    // printing each job in one piece, for as long as the returned object lives.
    static std::unique_ptr<PrintStandIns> useReceiptPrinter()
    {
        auto print = std::make_unique<PrintStandIns>();
        print->queues = {QStringLiteral("KasirPrinter")};
        print->setLp();
        auto *settings = MiddlewareFixture::config()->settings();
        settings->setValue(QStringLiteral("settings/printer_name"), QStringLiteral("KasirPrinter"));
        settings->setValue(QStringLiteral("settings/chunked_print_enabled"), false);
        return print;
    }

    // The customer search taking this member as the dialog hands it over: id, number and
    // name, no loyalty card (the member's detail brings that).
    static std::function<Models::Customer(UI::Widgets::CustomerDialog *)> takeMember(int id, const QString &name)
    {
        return [=](UI::Widgets::CustomerDialog *) {
            return Models::Customer(id, QStringLiteral("M%1").arg(id, 4, 10, QLatin1Char('0')), name);
        };
    }

    static void pressF2(UI::Widgets::CashierWidget *tab)
    {
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F2);
    }

    // How many sales the middleware stored under the receipt number.
    int storedSales(const QString &number)
    {
        int count = 0;
        for (const QJsonValue &sale : server().store().value(QStringLiteral("solds")).toArray())
            count += sale.toObject().value(QStringLiteral("number")).toString() == number ? 1 : 0;
        return count;
    }

    // Types the entry into CODE and presses Enter, as a scanner does; returns
    // once the sale's pending file is written, as the next scan would wait for it.
    void scan(const QString &entry)
    {
        QLineEdit *code = m_tab->itemEntryFields()->codeEdit();
        code->setText(entry);
        QTest::keyClick(code, Qt::Key_Return);
        if (m_tab)
            m_tab->flushPendingTransaction();
    }

    // Keys as the keyboard or a barcode scanner delivers them: to the tab's
    // window, reaching whichever widget has the focus then; "\n" is Enter.
    void typeKeys(const QString &keys)
    {
        QWindow *window = m_tab->window()->windowHandle();
        for (const QChar c : keys) {
            if (!m_tab)
                return;
            if (c == QLatin1Char('\n'))
                QTest::keyClick(window, Qt::Key_Return);
            else
                QTest::keyClick(window, c.toLatin1());
        }
    }

    QString codeText() const { return m_tab->itemEntryFields()->codeEdit()->text(); }
    QString saleNumber() const { return m_tab->bottomPanel()->saleNumberEdit()->text(); }

    // Code, description, quantity, unit price and discount cells of a row.
    QStringList rowTexts(int row) const
    {
        QTableWidget *grid = m_tab->itemTable()->table();
        QStringList texts;
        for (int column = 0; column <= UI::Widgets::Cashier::ItemTable::DiscountColumn; ++column)
            texts.append(grid->item(row, column) ? grid->item(row, column)->text() : QString());
        return texts;
    }

    QStringList gridBarcodes() const
    {
        QStringList barcodes;
        for (int row = 0; row < m_tab->itemTable()->rowCount(); ++row)
            barcodes.append(m_tab->itemTable()->getItemBarcode(row));
        return barcodes;
    }

    // Total, discount, subtotal, tax, amount due and item count as shown.
    QStringList totals() const
    {
        UI::Widgets::Cashier::TopPanel *top = m_tab->topPanel();
        return {top->totalValueLabel()->text(),    top->discountValueLabel()->text(),
                top->subtotalValueLabel()->text(), top->taxValueLabel()->text(),
                top->largeDisplayLabel()->text(),  m_tab->bottomPanel()->itemCountEdit()->text()};
    }

    // The line the ticker shows (repeated for its scroll), spaces collapsed.
    QString tickerText() const
    {
        auto *label = m_tab->bottomPanel()->infoPanel()->findChild<QLabel *>();
        return label ? label->text().simplified() : QString();
    }

    QStringList infoTitles() const
    {
        QStringList titles;
        for (const auto &info : m_tab->infoFeedService()->items())
            titles.append(info.title);
        return titles;
    }

    QAbstractButton *button(const QString &name) const
    {
        return m_tab->bottomPanel()->shortcutButtons()->findChild<QAbstractButton *>(name);
    }

    // Grid rows straight into the table, without the cart: n an ordinary row, r a reward row.
    void fillGrid(const QString &rows) const
    {
        for (int i = 0; i < rows.size(); ++i) {
            const bool reward = rows.at(i) == QLatin1Char('r');
            m_tab->itemTable()->addItem(
                {{QStringLiteral("barcode"), (reward ? QStringLiteral("PROMO_%1") : QStringLiteral("ITEM%1")).arg(i)},
                 {QStringLiteral("name"), QStringLiteral("Baris %1").arg(i)}},
                1, reward ? 0 : 1000, 0, 0, {}, reward);
        }
    }

    // The item's own cashier reply, answered after a delay.
    void delayItem(const QString &barcode, int ms)
    {
        QJsonObject record = middleware.record(QStringLiteral("items"), QStringLiteral("barcode"), barcode);
        record.remove(QStringLiteral("active"));
        DevMiddleware::ScriptedReply reply;
        reply.body = QJsonDocument(record).toJson(QJsonDocument::Compact);
        reply.delayMs = ms;
        server().script(QStringLiteral("GET"), QStringLiteral("/api/v1/items/%1/cashier").arg(barcode), reply);
    }

    // A fixed JSON reply for a path; an empty body answers 503.
    void scriptJson(const QString &method, const QString &path, const QByteArray &body)
    {
        DevMiddleware::ScriptedReply reply;
        reply.status = body.isEmpty() ? 503 : 200;
        reply.body = body.isEmpty() ? QByteArray(R"({"detail":"unavailable"})") : body;
        server().script(method, path, reply);
    }

    static void setStoredTaxId(int taxId)
    {
        Services::Config::SettingsService(MiddlewareFixture::config()).setTaxId(taxId);
    }
    static int storedTaxId() { return Services::Config::SettingsService(MiddlewareFixture::config()).getTaxId(); }

    // Where a tab with this id keeps its pending sale.
    static QString pendingPath(int tabId)
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(folder);
        return QDir(folder).absoluteFilePath(tabId >= 0 ? QStringLiteral("pending_transaction_tab_%1.json").arg(tabId)
                                                        : QStringLiteral("pending_transaction.json"));
    }
    static void writePending(int tabId, const QByteArray &content)
    {
        QFile file(pendingPath(tabId));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    static QByteArray readPending(int tabId)
    {
        QFile file(pendingPath(tabId));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A normal line as the cart exports it (only what a restore reads, plus name and price).
    static QJsonObject storedLine(const QString &barcode, double qty, const QString &name = QString(), double price = 0)
    {
        return QJsonObject{{QStringLiteral("barcode"), barcode}, {QStringLiteral("qty"), qty},
                           {QStringLiteral("count"), qty},       {QStringLiteral("name"), name},
                           {QStringLiteral("price"), price},     {QStringLiteral("is_reward_line"), false}};
    }

    MiddlewareFixture middleware;

private:
    QPointer<UI::Widgets::CashierWidget> m_tab;
    std::unique_ptr<PrintStandIns> m_print;
};

} // namespace Tillora::Test
