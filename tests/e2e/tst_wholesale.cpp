// A whole day at one checkout through the program's own start path: the
// development middleware with the demo store, a BCA terminal simulator on
// loopback and the "lp" stand-in as the receipt printer. Everything is done
// with keys and checked where a cashier, the middleware, the printer and the
// terminal see it; no test seam of the program is used.
#include "config/configmanager.h"
#include "config/settings.h"
#include "core/application.h"
#include "devmiddleware/devmiddleware.h"
#include "services/auth/authmanager.h"
#include "services/session/sessionmanager.h"
#include "support/escposdecoder.h"
#include "support/logindriver.h"
#include "support/modalresponder.h"
#include "support/printstandins.h"
#include "support/promotionset.h"
#include "support/testenvironment.h"
#include "terminal-sim/simulator.h"
#include "ui/dialogs/logindialog.h"
#include "ui/dialogs/managerapprovaldialog.h"
#include "ui/dialogs/paymentdialog.h"
#include "ui/dialogs/sessionclosedialog.h"
#include "ui/common/currencyspinbox.h"
#include "ui/widgets/loginwidget.h"
#include "ui/widgets/cashier/bottompanel.h"
#include "ui/widgets/cashier/cashierwidget.h"
#include "ui/widgets/cashier/itemtable.h"
#include "ui/windows/mainwindow.h"
#include "utils/logger.h"

#include <QtTest>

#include <QAbstractButton>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QSet>
#include <QStandardPaths>
#include <QTableWidget>

#include <memory>

using Tillora::Core::Application;
using Tillora::DevMiddleware::Server;
using Tillora::Test::DecodedReceipt;
using Tillora::Test::EscPosDecoder;
using Tillora::Test::EscPosEvent;
using Tillora::Test::ModalResponder;
using Tillora::Test::PrintStandIns;
using Tillora::UI::Widgets::CashierWidget;
using Tillora::UI::Widgets::Cashier::ItemTable;
using Tillora::UI::Dialogs::LoginDialog;
using Tillora::UI::Dialogs::ManagerApprovalDialog;
using Tillora::UI::Dialogs::SessionCloseDialog;
using Tillora::UI::Widgets::PaymentDialog;
using Tillora::UI::Windows::MainWindow;
using TerminalSim::Simulator;

namespace {

// Demo store items (EAN-13 as printed on the packs).
const QString kAirMineral = QStringLiteral("8991074100494"); // Rp 4.000
const QString kIsotonik = QStringLiteral("8991074100845"); // Rp 7.500
// A demo program, the flash sale, takes Rp 1.500 off each can.
const QString kKopiSusu = QStringLiteral("8991074100777"); // Rp 8.500
const QString kFlashSaleLine = QStringLiteral("DISCOUNT_909"); // its discount line product
constexpr int kFlashSaleReward = 10001;
const QString kCardNumber = QStringLiteral("4556737586899855"); // the simulator's card
// Passwords typed in the run, the demo store's API key and two-factor secrets.
const QStringList kDemoSecrets{QStringLiteral("kasir1-demo"), QStringLiteral("spv1-demo"),
                               QStringLiteral("tillora-demo-api-key"),
                               QStringLiteral("V4S34LFO5UVWBGMHPP32BZXRY25GD4XT"),
                               QStringLiteral("NHNYTYU3JBHVHLQ7QX35DONXNAPAINSL")};
// The member: Gold card of the demo loyalty program (money spent earns points).
const QString kMemberName = QStringLiteral("Siti Rahmawati");
constexpr int kMemberId = 1;
constexpr int kMemberCard = 1001;
constexpr int kLoyaltyProgram = 1;
// A demo voucher worth Rp 25.000.
const QString kVoucher = QStringLiteral("VCR-AKTIF-0001");
constexpr int kVoucherCoupon = 5001;
constexpr int kSession = 101; // the demo session open on Kasir 1
constexpr double kOpeningCash = 500000.0;

QWidget *focused()
{
    return QApplication::focusWidget();
}

// Presses keys where the keyboard focus is, as the cashier's keyboard does.
void type(const QString &text)
{
    QTest::keyClicks(focused(), text);
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = focused();
    QVERIFY2(target, "no widget has the keyboard focus");
    QTest::keyClick(target, key, modifiers);
}

// A modal window takes the keys once it is active and a widget of it has the focus.
void waitForFocusIn(QWidget *modal)
{
    if (!modal->isActiveWindow())
        modal->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(modal));
    QTRY_VERIFY(focused() && modal->isAncestorOf(focused()));
}

// Moves the keyboard focus with Tab to the button with this text, as a
// cashier does in a box whose default is another button.
void tabToButton(QWidget *modal, const QString &text)
{
    for (int i = 0; i < 10; ++i) {
        auto *button = qobject_cast<QAbstractButton *>(focused());
        if (button && button->text().remove(QLatin1Char('&')) == text && modal->isAncestorOf(button))
            return;
        press(Qt::Key_Tab);
    }
    QFAIL(qPrintable(QStringLiteral("Tab never reached \"%1\"").arg(text)));
}

// The printed line that holds the text, empty when none does.
QString lineWith(const DecodedReceipt &receipt, const QString &text)
{
    const int index = receipt.indexOf(text);
    return index < 0 ? QString() : receipt.texts().at(index);
}

// A dialog that stayed open after the keys that should close it fails the
// test instead of hanging it.
void leaveIfStillOpen(QDialog *dialog)
{
    if (!dialog->isVisible())
        return;
    const QString focus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    dialog->reject();
    QFAIL(qPrintable(QStringLiteral("the dialog stayed open (focus on \"%1\")").arg(focus)));
}

} // namespace

class TestWholeSale : public QObject
{
    Q_OBJECT

    std::unique_ptr<Server> m_server;
    std::unique_ptr<Simulator> m_terminal;
    std::unique_ptr<PrintStandIns> m_printer;
    std::unique_ptr<MainWindow> m_window;
    QStringList m_receiptNumbers; // of the sales paid in the run
    // Files the run wrote and removed again (the pending sale), as they were.
    QList<QPair<QString, QByteArray>> m_removedFiles;

    CashierWidget *tab() const { return m_window ? m_window->findChild<CashierWidget *>() : nullptr; }

    int storedSales(const QString &number) const { return Tillora::Test::storedSales(*m_server, number); }
    QJsonObject storedSale(const QString &number) const { return Tillora::Test::storedSale(*m_server, number); }

    // The jobs printed since `from`, as the printer decoded them.
    QList<DecodedReceipt> jobsFrom(int from) const
    {
        QList<DecodedReceipt> decoded;
        const auto jobs = m_printer->lpJobs();
        for (int i = from; i < jobs.size(); ++i)
            decoded << EscPosDecoder::decode(jobs.at(i).data);
        return decoded;
    }

    // The first record of a store section whose key holds the value.
    QJsonObject record(const QString &section, const QString &key, const QJsonValue &value) const
    {
        for (const QJsonValue &v : m_server->store().value(section).toArray()) {
            if (v.toObject().value(key) == value)
                return v.toObject();
        }
        return {};
    }

    double memberPoints() const
    {
        return record(QStringLiteral("members"), QStringLiteral("id"), kMemberId)
            .value(QStringLiteral("loyalty_points"))
            .toDouble();
    }

    static QString closePath() { return QStringLiteral("/api/v1/sessions/%1/close").arg(kSession); }

    // Every access token the program sent to the middleware in this run.
    QStringList bearerTokens() const
    {
        QSet<QString> tokens;
        for (const auto &entry : m_server->journal()) {
            const QByteArray value = entry.header("Authorization");
            if (value.startsWith("Bearer ") && value.size() > 7)
                tokens.insert(QString::fromLatin1(value.mid(7)));
        }
        return QStringList(tokens.cbegin(), tokens.cend());
    }

    // The offscreen platform has no window manager to give the main window
    // back its activation once a modal box went away.
    void activateMainWindow()
    {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTRY_VERIFY(tab()->isAncestorOf(focused()));
    }

    // The tab's pending sale as written now; the sale's completion removes the file.
    void keepPendingFile()
    {
        const QString path = tab()->getPendingTransactionFilePath();
        QTRY_VERIFY(QFile::exists(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_removedFiles.append({path, file.readAll()});
        QVERIFY(m_removedFiles.last().second.contains(kIsotonik.toUtf8()));
    }

    // Scans one entry: the code field has the focus after every scan.
    void scan(const QString &entry)
    {
        type(entry);
        press(Qt::Key_Return);
    }

    QString cell(int row, int column) const
    {
        QTableWidget *grid = tab()->itemTable()->table();
        return grid->item(row, column) ? grid->item(row, column)->text() : QString();
    }

private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
        m_server = std::make_unique<Server>();
        QVERIFY(Tillora::Test::startMiddleware(*m_server));
        Tillora::Test::addPromotionSet(*m_server, 200);
        QCOMPARE(m_server->store().value(QStringLiteral("loyalty_programs")).toArray().size(), 200);

        m_terminal = std::make_unique<Simulator>(Simulator::Bank::Bca);
        QVERIFY(m_terminal->start(Simulator::Link::Tcp));
        Tillora::Test::storeTcpTerminals({{QStringLiteral("BCA"), m_terminal->tcpPort()}});

        m_printer = std::make_unique<PrintStandIns>();
        m_printer->queues = {QStringLiteral("KasirPrinter")};
        m_printer->defaultQueue = QStringLiteral("KasirPrinter");
        m_printer->setLp();
        auto *settings = Tillora::Config::ConfigManager::instance()->settings();
        settings->setValue(QStringLiteral("settings/printer_name"), QStringLiteral("KasirPrinter"));
        settings->setValue(QStringLiteral("settings/chunked_print_enabled"), false);
        // The texts below are checked in English.
        settings->setValue(QStringLiteral("settings/language"), QStringLiteral("en"));

        // As main() does it.
        Application::instance()->initialize();
        Tillora::Services::Auth::AuthManager::instance()->logout();
    }

    void cleanupTestCase()
    {
        m_window.reset();
        Application::shutdown();
        Tillora::Services::Session::SessionManager::instance()->clearSession();
        m_terminal.reset();
        m_server.reset();
    }

    void logInAsCashier()
    {
        ModalResponder responder;
        Tillora::Test::answerLoginWith(responder, QStringLiteral("kasir1"), QStringLiteral("kasir1-demo"));
        m_window = std::make_unique<MainWindow>();
        QCOMPARE(responder.shown().size(), 1);
        QCOMPARE(responder.shown().first().title, QStringLiteral("Login - Tillora"));
        QVERIFY(Tillora::Services::Auth::AuthManager::instance()->isAuthenticated());
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isVisible(), 5000);
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QVERIFY(tab());
        QTRY_VERIFY(tab()->isAncestorOf(focused()));
    }

    void cashSaleWithChange()
    {
        QVERIFY(tab());
        const int jobsBefore = m_printer->lpJobs().size();
        scan(QStringLiteral("3*") + kIsotonik);
        scan(kAirMineral);
        scan(kAirMineral);
        scan(kKopiSusu);
        // The can triggers the flash sale among the 200 programs: a discount line of its own.
        QCOMPARE(tab()->itemTable()->rowCount(), 4);
        QCOMPARE(tab()->itemTable()->getItemBarcode(0), kIsotonik);
        QCOMPARE(cell(0, ItemTable::QtyColumn).toDouble(), 3.0);
        QCOMPARE(tab()->itemTable()->getItemBarcode(1), kAirMineral);
        QCOMPARE(cell(1, ItemTable::QtyColumn).toDouble(), 2.0);
        QCOMPARE(tab()->itemTable()->getItemBarcode(2), kKopiSusu);
        QCOMPARE(tab()->itemTable()->getItemBarcode(3), kFlashSaleLine);
        QCOMPARE(cell(3, ItemTable::AmountColumn), QStringLiteral("Rp -1.500"));
        QVERIFY(!m_server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/loyalty-programs/for-cart")).isEmpty());
        const QString number = tab()->posReference();
        QVERIFY(number.startsWith(QStringLiteral("POS")));
        m_receiptNumbers << number;

        // F1: the member's name typed (the search runs as the name is typed), Down to the hit, Enter.
        {
            ModalResponder responder;
            responder.run(
                [](QWidget *dialog) {
                    auto *results = dialog->findChild<QTableWidget *>(QStringLiteral("resultTable"));
                    QVERIFY(results);
                    waitForFocusIn(dialog);
                    type(QStringLiteral("Siti"));
                    QTRY_COMPARE(results->rowCount(), 1);
                    press(Qt::Key_Down);
                    press(Qt::Key_Return);
                    leaveIfStillOpen(qobject_cast<QDialog *>(dialog));
                },
                QStringLiteral("choose the member"));
            press(Qt::Key_F1);
            QVERIFY(responder.waitForShown(1));
            QCOMPARE(responder.shown().first().title, QStringLiteral("Search Customer"));
        }
        QCOMPARE(tab()->bottomPanel()->customerEdit()->text(), kMemberName);
        activateMainWindow();
        QCOMPARE(tab()->itemTable()->rowCount(), 4); // the member's promotions are those of the sale

        // Ctrl+G: the voucher code typed, Enter; the voucher is reserved and takes its balance off.
        {
            ModalResponder responder;
            responder.run(
                [](QWidget *dialog) {
                    waitForFocusIn(dialog);
                    type(kVoucher);
                    press(Qt::Key_Return);
                    leaveIfStillOpen(qobject_cast<QDialog *>(dialog));
                },
                QStringLiteral("enter the voucher"));
            press(Qt::Key_G, Qt::ControlModifier);
            QVERIFY(responder.waitForShown(1));
            QCOMPARE(responder.shown().first().title, QStringLiteral("Enter Voucher Code"));
        }
        activateMainWindow();
        QCOMPARE(tab()->itemTable()->rowCount(), 5);
        QCOMPARE(tab()->itemTable()->getItemBarcode(4), QStringLiteral("VOUCHER_") + kVoucher);
        QCOMPARE(cell(4, ItemTable::AmountColumn), QStringLiteral("Rp -25.000"));
        keepPendingFile();
        const double pointsBefore = memberPoints();

        // F2, the amount typed into the payment dialog, Enter; the success box closed with Enter.
        ModalResponder responder;
        responder.run(
            [](QWidget *dialog) {
                auto *payment = qobject_cast<PaymentDialog *>(dialog);
                QVERIFY(payment);
                QCOMPARE(payment->findChild<QComboBox *>(QStringLiteral("methodCombo"))->currentText(),
                         QStringLiteral("Tunai"));
                press(Qt::Key_Tab); // from the method to the amount
                press(Qt::Key_A, Qt::ControlModifier);
                type(QStringLiteral("20000"));
                press(Qt::Key_Return);
                leaveIfStillOpen(payment);
            },
            QStringLiteral("pay 50000 cash"));
        responder.pressKey(Qt::Key_Return);
        press(Qt::Key_F2);
        QVERIFY(responder.waitForShown(2, 10000));
        QCOMPARE(responder.shown().at(1).title, QStringLiteral("Success"));
        QVERIFY2(responder.shown().at(1).informativeText.contains(QStringLiteral("Kembalian: Rp 7.500")),
                 qPrintable(responder.shown().at(1).informativeText));

        // The middleware: one sale under the receipt number, with what was sold, taken off and paid.
        QCOMPARE(storedSales(number), 1);
        const QJsonObject sale = storedSale(number);
        QCOMPARE(sale.value(QStringLiteral("subtotal")).toDouble(), 39000.0);
        QCOMPARE(sale.value(QStringLiteral("total")).toDouble(), 12500.0); // 39.000 - 1.500 - 25.000
        QCOMPARE(sale.value(QStringLiteral("payment")).toDouble(), 20000.0);
        QCOMPARE(sale.value(QStringLiteral("payment_type")).toInt(), 1);
        QCOMPARE(sale.value(QStringLiteral("payment_method_id")).toInt(), 1);
        QCOMPARE(sale.value(QStringLiteral("session_id")).toInt(), kSession);
        QCOMPARE(sale.value(QStringLiteral("machine_id")).toInt(), 1);
        QCOMPARE(sale.value(QStringLiteral("user_id")).toInt(), 1);
        const QJsonArray items = sale.value(QStringLiteral("items")).toArray();
        QCOMPARE(items.size(), 5);
        QCOMPARE(items.at(0).toObject().value(QStringLiteral("count")).toDouble(), 3.0);
        QCOMPARE(items.at(1).toObject().value(QStringLiteral("count")).toDouble(), 2.0);
        QCOMPARE(items.at(2).toObject().value(QStringLiteral("barcode")).toString(), kKopiSusu);
        const QJsonObject promotion = items.at(3).toObject();
        QCOMPARE(promotion.value(QStringLiteral("barcode")).toString(), kFlashSaleLine);
        QCOMPARE(promotion.value(QStringLiteral("is_reward_line")).toBool(), true);
        QCOMPARE(promotion.value(QStringLiteral("price")).toDouble(), -1500.0);
        QCOMPARE(promotion.value(QStringLiteral("total")).toDouble(), -1500.0);
        QCOMPARE(promotion.value(QStringLiteral("reward_id")).toInt(), kFlashSaleReward);
        const QJsonObject voucher = items.at(4).toObject();
        QCOMPARE(voucher.value(QStringLiteral("barcode")).toString(), QStringLiteral("VOUCHER_") + kVoucher);
        QCOMPARE(voucher.value(QStringLiteral("price")).toDouble(), -25000.0);
        QCOMPARE(voucher.value(QStringLiteral("coupon_id")).toInt(), kVoucherCoupon);
        // The voucher is spent: no other sale can take it.
        QCOMPARE(record(QStringLiteral("vouchers"), QStringLiteral("code"), kVoucher).value(QStringLiteral("is_used")).toBool(),
                 true);
        // The member, and the points the sale earns on the card: 0.001 a Rupiah of the Rp 39.000 of goods.
        QCOMPARE(sale.value(QStringLiteral("customer_id")).toInt(), kMemberId);
        const QJsonObject earned = sale.value(QStringLiteral("loyalty_points_earned")).toObject();
        QCOMPARE(earned.value(QStringLiteral("loyalty_card_id")).toInt(), kMemberCard);
        QCOMPARE(earned.value(QStringLiteral("loyalty_program_id")).toInt(), kLoyaltyProgram);
        QCOMPARE(earned.value(QStringLiteral("points")).toDouble(), 39.0);
        QCOMPARE(memberPoints(), pointsBefore + 39.0);

        // The printer: the drawer opens before the receipt comes out.
        const QList<DecodedReceipt> jobs = jobsFrom(jobsBefore);
        QVERIFY(jobs.size() >= 2);
        QCOMPARE(jobs.at(0).eventsOf(EscPosEvent::Drawer).size(), 1);
        QVERIFY(jobs.at(0).nonBlankTexts().isEmpty());
        const DecodedReceipt &receipt = jobs.at(1);
        QVERIFY2(receipt.problems.isEmpty(), qPrintable(receipt.problems.join(QLatin1Char('\n'))));
        const QString text = receipt.joined();
        QVERIFY2(text.contains(number), qPrintable(text));
        for (const auto &[item, quantityLine] :
             {std::pair{QStringLiteral("Minuman Isotonik 500 ml"), QStringLiteral("3 x 7.500")},
              std::pair{QStringLiteral("Air Mineral 600 ml"), QStringLiteral("2 x 4.000")},
              std::pair{QStringLiteral("Kopi Susu Kaleng 240 ml"), QStringLiteral("1 x 8.500")}}) {
            const int at = receipt.indexOf(item);
            QVERIFY2(at >= 0, qPrintable(item + QStringLiteral(" missing in:\n") + text));
            QVERIFY2(receipt.texts().value(at + 1).contains(quantityLine), qPrintable(text));
        }
        // The voucher line; the flash sale's Rp 1.500 and the voucher's Rp 25.000 come off the
        // total and show together as the saving.
        const int voucherLine = receipt.indexOf(QStringLiteral("[-] VOUCHER: "));
        QVERIFY2(voucherLine >= 0 && receipt.texts().at(voucherLine).contains(kVoucher), qPrintable(text));
        QVERIFY2(receipt.texts().value(voucherLine + 1).endsWith(QStringLiteral("(25.000)")), qPrintable(text));
        QVERIFY2(lineWith(receipt, QStringLiteral("TOTAL")).endsWith(QStringLiteral("12.500")), qPrintable(text));
        QVERIFY2(lineWith(receipt, QStringLiteral("HEMAT")).endsWith(QStringLiteral("(26.500)")), qPrintable(text));
        QVERIFY2(lineWith(receipt, QStringLiteral("Tunai")).endsWith(QStringLiteral("20.000")), qPrintable(text));
        QVERIFY2(lineWith(receipt, QStringLiteral("Kembali")).endsWith(QStringLiteral("7.500")), qPrintable(text));
        // The member block: number, name, the points earned and the card's new balance.
        QVERIFY2(lineWith(receipt, QStringLiteral("Cust number")).endsWith(QStringLiteral("M0001")), qPrintable(text));
        QVERIFY2(lineWith(receipt, QStringLiteral("Cust Name")).endsWith(kMemberName), qPrintable(text));
        QVERIFY2(lineWith(receipt, QStringLiteral("Point Transaksi")).endsWith(QStringLiteral("+39")), qPrintable(text));
        QVERIFY2(lineWith(receipt, QStringLiteral("Total Point")).endsWith(QString::number(qint64(pointsBefore + 39))),
                 qPrintable(text));
        QVERIFY(!receipt.eventsOf(EscPosEvent::Cut).isEmpty() || !receipt.eventsOf(EscPosEvent::PartialCut).isEmpty());
        QCOMPARE(tab()->itemTable()->rowCount(), 0);
    }

    void cardSaleOnTheTerminal()
    {
        QVERIFY(tab());
        const int jobsBefore = m_printer->lpJobs().size();
        const int chargesBefore = m_terminal->chargeCount();
        activateMainWindow();
        scan(kIsotonik);
        QCOMPARE(tab()->itemTable()->rowCount(), 1);
        const QString number = tab()->posReference();
        QVERIFY(!number.isEmpty());
        m_receiptNumbers << number;

        // F2, Ctrl+Down to the card method, Alt+E to the terminal, Enter once it approved.
        ModalResponder responder;
        QString approval;
        responder.run(
            [&approval](QWidget *dialog) {
                auto *payment = qobject_cast<PaymentDialog *>(dialog);
                QVERIFY(payment);
                auto *methods = payment->findChild<QComboBox *>(QStringLiteral("methodCombo"));
                press(Qt::Key_Tab);
                for (int i = 0; i < methods->count() && methods->currentText() != QLatin1String("BCA Debit"); ++i)
                    press(Qt::Key_Down, Qt::ControlModifier);
                QCOMPARE(methods->currentText(), QStringLiteral("BCA Debit"));
                press(Qt::Key_E, Qt::AltModifier);
                QTRY_COMPARE_WITH_TIMEOUT(payment->terminalState(), PaymentDialog::TerminalState::Approved, 20000);
                approval = payment->edcApprovalCode();
                press(Qt::Key_Return);
                leaveIfStillOpen(payment);
            },
            QStringLiteral("pay on the terminal"));
        responder.pressKey(Qt::Key_Return);
        press(Qt::Key_F2);
        QVERIFY(responder.waitForShown(2, 30000));
        QCOMPARE(responder.shown().at(1).title, QStringLiteral("Success"));

        QCOMPARE(m_terminal->chargeCount(), chargesBefore + 1);
        QCOMPARE(m_terminal->requests().last().amount, 7500);
        QCOMPARE(storedSales(number), 1);
        const QJsonObject sale = storedSale(number);
        QCOMPARE(sale.value(QStringLiteral("customer_id")).toInt(), 0); // the member went with the first sale
        QCOMPARE(sale.value(QStringLiteral("payment_type")).toInt(), 2);
        QCOMPARE(sale.value(QStringLiteral("payment_method_id")).toInt(), 2);
        QCOMPARE(sale.value(QStringLiteral("payment")).toDouble(), 7500.0);
        QCOMPARE(sale.value(QStringLiteral("response_code")).toString(), QStringLiteral("00"));
        const QString storedCard = sale.value(QStringLiteral("card_number")).toString();
        QVERIFY2(storedCard.endsWith(kCardNumber.right(4)) && !storedCard.contains(kCardNumber), qPrintable(storedCard));

        // The receipt: the method, with its bank, and only the card's last digits.
        const QList<DecodedReceipt> jobs = jobsFrom(jobsBefore);
        QVERIFY(jobs.size() >= 2);
        QCOMPARE(jobs.at(0).eventsOf(EscPosEvent::Drawer).size(), 1);
        const DecodedReceipt &receipt = jobs.at(1);
        QVERIFY2(receipt.problems.isEmpty(), qPrintable(receipt.problems.join(QLatin1Char('\n'))));
        const QString text = receipt.joined();
        QVERIFY2(text.contains(number), qPrintable(text));
        QVERIFY2(lineWith(receipt, QStringLiteral("BCA Debit")).endsWith(QStringLiteral("7.500")), qPrintable(text));
        QVERIFY2(lineWith(receipt, QStringLiteral("No Kartu")).endsWith(QStringLiteral("xxxx-") + kCardNumber.right(4)),
                 qPrintable(text));
        QVERIFY2(!text.contains(kCardNumber), "the full card number was printed");
        // The approval code is not printed; it travels to the middleware with the payment line.
        QVERIFY(!approval.isEmpty());
        QVERIFY(!text.contains(approval));
        const QJsonArray lines = sale.value(QStringLiteral("payment_lines")).toArray();
        QCOMPARE(lines.size(), 1);
        const QJsonObject line = lines.first().toObject();
        QCOMPARE(line.value(QStringLiteral("payment_method_id")).toInt(), 2);
        QCOMPARE(line.value(QStringLiteral("amount")).toDouble(), 7500.0);
        QCOMPARE(line.value(QStringLiteral("approval_code")).toString(), approval);
        QCOMPARE(line.value(QStringLiteral("response_code")).toString(), QStringLiteral("00"));
        QVERIFY(!line.value(QStringLiteral("rrn")).toString().isEmpty());
        QCOMPARE(line.value(QStringLiteral("card_number")).toString(), storedCard);
    }

    // F10 shows the help screen over the tab; Enter closes it.
    void helpScreen()
    {
        QVERIFY(tab());
        activateMainWindow();
        ModalResponder responder;
        responder.pressKey(Qt::Key_Return);
        press(Qt::Key_F10);
        QVERIFY(responder.waitForShown(1));
        const Tillora::Test::ShownModal help = responder.shown().first();
        QCOMPARE(help.title, QStringLiteral("Help - Keyboard Shortcuts"));
        for (const QString &line : {QStringLiteral("F1: Customer"), QStringLiteral("F2: Payment"),
                                    QStringLiteral("F10: Other (Help)"), QStringLiteral("F12: Close Session"),
                                    QStringLiteral("Ctrl+G: Redeem Voucher/Gift Card")})
            QVERIFY2(help.text.contains(line), qPrintable(line + QStringLiteral(" missing in:\n") + help.text));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(tab()->itemTable()->rowCount(), 0);
    }

    // F12: the close confirmed, the counted cash typed, a supervisor approves;
    // the middleware closes the session, the closing report comes out of the
    // printer and the login is back.
    void closeSessionWithF12()
    {
        QVERIFY(tab());
        activateMainWindow();
        const int jobsBefore = m_printer->lpJobs().size();
        const int closesBefore = m_server->requestsTo(QStringLiteral("POST"), closePath()).size();
        const double countedCash = kOpeningCash + 12500.0; // the cash sale's takings

        ModalResponder responder;
        responder.run(
            [](QWidget *box) {
                tabToButton(box, QStringLiteral("Ya, Tutup Sesi (Alt+T)"));
                press(Qt::Key_Space);
            },
            QStringLiteral("confirm the close"));
        responder.run(
            [countedCash](QWidget *modal) {
                auto *dialog = qobject_cast<SessionCloseDialog *>(modal);
                QVERIFY(dialog);
                QVERIFY(focused() && (focused() == static_cast<QWidget *>(dialog->closingBalanceEdit())
                                      || static_cast<QWidget *>(dialog->closingBalanceEdit())->isAncestorOf(focused())));
                type(QString::number(qint64(countedCash)));
                press(Qt::Key_Return); // the supervisor's approval opens on top
            },
            QStringLiteral("type the counted cash"));
        responder.run(
            [](QWidget *modal) {
                QVERIFY(qobject_cast<ManagerApprovalDialog *>(modal));
                type(QStringLiteral("spv1"));
                press(Qt::Key_Tab);
                type(QStringLiteral("spv1-demo"));
                press(Qt::Key_Return);
            },
            QStringLiteral("supervisor approves"));
        bool emptyLogin = false;
        responder.run(
            [&emptyLogin](QWidget *modal) {
                auto *login = qobject_cast<LoginDialog *>(modal);
                QVERIFY(login);
                emptyLogin = !login->isTwoFactorPageShown() && login->loginWidget()->username().isEmpty()
                    && login->loginWidget()->password().isEmpty();
                QVERIFY(!Tillora::Services::Auth::AuthManager::instance()->isAuthenticated());
                // The next shift's cashier logs in; the closed session gives no cashier screen.
                Tillora::Test::logInThrough(login, QStringLiteral("kasir1"), QStringLiteral("kasir1-demo"));
            },
            QStringLiteral("the login again"));
        press(Qt::Key_F12);
        QVERIFY(responder.waitForShown(4, 20000));
        QCOMPARE(responder.shown().at(0).title, QStringLiteral("Konfirmasi Tutup Sesi"));
        QCOMPARE(responder.shown().at(1).title, QStringLiteral("Close Session"));
        QCOMPARE(responder.shown().at(2).title, QStringLiteral("Manager Approval Required"));
        QCOMPARE(responder.shown().at(3).title, QStringLiteral("Login - Tillora"));
        QVERIFY(emptyLogin);

        // The middleware: closed once, with the counted cash, its figures frozen.
        QCOMPARE(m_server->requestsTo(QStringLiteral("POST"), closePath()).size(), closesBefore + 1);
        const QJsonObject session = record(QStringLiteral("sessions"), QStringLiteral("id"), kSession);
        QCOMPARE(session.value(QStringLiteral("status")).toInt(), 1);
        QCOMPARE(session.value(QStringLiteral("closing_balance")).toDouble(), countedCash);
        QCOMPARE(session.value(QStringLiteral("transaction_count")).toInt(), 2);
        QCOMPARE(session.value(QStringLiteral("transaction_total")).toDouble(), 20000.0);
        QCOMPARE(session.value(QStringLiteral("sales_breakdown")).toObject().value(QStringLiteral("voucher_amount")).toDouble(),
                 25000.0);

        // The printer: the closing report.
        const QList<DecodedReceipt> jobs = jobsFrom(jobsBefore);
        QCOMPARE(jobs.size(), 1);
        const DecodedReceipt &report = jobs.first();
        QVERIFY2(report.problems.isEmpty(), qPrintable(report.problems.join(QLatin1Char('\n'))));
        const QString text = report.joined();
        QVERIFY2(report.indexOf(QStringLiteral("Setoran Kasir")) >= 0, qPrintable(text));
        QVERIFY2(lineWith(report, QStringLiteral("Total Penjualan")).contains(QStringLiteral("20.000")), qPrintable(text));
        QVERIFY2(lineWith(report, QStringLiteral("Total Voucher")).contains(QStringLiteral("25.000")), qPrintable(text));
        QVERIFY2(lineWith(report, QStringLiteral("BCA Debit")).contains(QStringLiteral("7.500")), qPrintable(text));
        QVERIFY2(lineWith(report, QStringLiteral("Cash")).contains(QStringLiteral("512.500")), qPrintable(text));
        QVERIFY(!report.eventsOf(EscPosEvent::Cut).isEmpty() || !report.eventsOf(EscPosEvent::PartialCut).isEmpty());

        // Logged in again: no open session, so no cashier tab.
        QVERIFY(Tillora::Services::Auth::AuthManager::instance()->isAuthenticated());
        QTRY_VERIFY(!tab());
    }

    // After the run: every sale stored exactly once, under its own receipt number.
    void everySaleStoredOnce()
    {
        QCOMPARE(m_receiptNumbers.size(), 2);
        QCOMPARE(QSet<QString>(m_receiptNumbers.cbegin(), m_receiptNumbers.cend()).size(), 2);
        for (const QString &number : std::as_const(m_receiptNumbers))
            QCOMPARE(storedSales(number), 1);
        QCOMPARE(m_server->store().value(QStringLiteral("solds")).toArray().size(), m_receiptNumbers.size());
    }

    // Nothing the run wrote (logs, terminal logs, settings, the pending sale,
    // what went to the printer) holds the full card number, a password, a
    // token, the API key or a two-factor secret.
    void noSecretsInAnyOutput()
    {
        const QStringList roots{QDir::homePath(), QDir::tempPath(),
                                QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                                QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                                QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)};
        QList<QPair<QString, QByteArray>> outputs = m_removedFiles;
        for (const QString &root : roots) {
            for (const QString &path : Tillora::Test::filesUnder(root)) {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly))
                    outputs.append({path, file.readAll()});
            }
        }
        for (int i = 0; i < m_printer->lpJobs().size(); ++i)
            outputs.append({QStringLiteral("print job %1").arg(i + 1), m_printer->lpJobs().at(i).data});

        // Every kind of output is there to be searched.
        QStringList paths;
        for (const auto &output : std::as_const(outputs))
            paths << output.first;
        QVERIFY(paths.filter(Tillora::Utils::Logger::logFolder() + QStringLiteral("/tillora-")).size() >= 1);
        QVERIFY(paths.contains(Tillora::Test::settingsFilePath()));
        QVERIFY(paths.filter(QStringLiteral("ecr_audit_")).size() >= 1);
        QVERIFY(paths.filter(QStringLiteral("pending_transaction")).size() >= 1);
        QVERIFY(m_printer->lpJobs().size() >= 5); // two drawer kicks, two receipts, the closing report

        QStringList needles = kDemoSecrets;
        // The card number also as the hexadecimal a frame trace would show.
        needles << kCardNumber << QString::fromLatin1(kCardNumber.toLatin1().toHex())
                << QString::fromLatin1(kCardNumber.toLatin1().toHex().toUpper()) << bearerTokens();
        QVERIFY(needles.size() > kDemoSecrets.size() + 3); // the run's tokens were found
        for (const auto &[path, content] : std::as_const(outputs)) {
            for (const QString &needle : std::as_const(needles))
                QVERIFY2(!content.contains(needle.toUtf8()),
                         qPrintable(needle.left(4) + QStringLiteral("… found in ") + path));
        }
    }
};

QTEST_MAIN(TestWholeSale)
#include "tst_wholesale.moc"
