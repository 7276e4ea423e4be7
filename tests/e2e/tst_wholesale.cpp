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
#include "support/testenvironment.h"
#include "terminal-sim/simulator.h"
#include "ui/dialogs/paymentdialog.h"
#include "ui/widgets/cashier/cashierwidget.h"
#include "ui/widgets/cashier/itemtable.h"
#include "ui/windows/mainwindow.h"

#include <QtTest>

#include <QComboBox>
#include <QDirIterator>
#include <QJsonArray>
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
using Tillora::UI::Widgets::PaymentDialog;
using Tillora::UI::Windows::MainWindow;
using TerminalSim::Simulator;

namespace {

// Demo store items (EAN-13 as printed on the packs).
const QString kAirMineral = QStringLiteral("8991074100494"); // Rp 4.000
const QString kIsotonik = QStringLiteral("8991074100845"); // Rp 7.500
const QString kCardNumber = QStringLiteral("4556737586899855"); // the simulator's card
const QStringList kDemoSecrets{QStringLiteral("kasir1-demo"), QStringLiteral("tillora-demo-api-key")};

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

// Every file under a folder, recursively.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

} // namespace

class TestWholeSale : public QObject
{
    Q_OBJECT

    std::unique_ptr<Server> m_server;
    std::unique_ptr<Simulator> m_terminal;
    std::unique_ptr<PrintStandIns> m_printer;
    std::unique_ptr<MainWindow> m_window;
    QByteArray m_printed; // every byte the printer received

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
        // Items no demo program touches, so lines and totals are the scanned ones.
        scan(QStringLiteral("3*") + kIsotonik);
        scan(kAirMineral);
        scan(kAirMineral);
        QCOMPARE(tab()->itemTable()->rowCount(), 2);
        QCOMPARE(tab()->itemTable()->getItemBarcode(0), kIsotonik);
        QCOMPARE(cell(0, Tillora::UI::Widgets::Cashier::ItemTable::QtyColumn).toDouble(), 3.0);
        QCOMPARE(tab()->itemTable()->getItemBarcode(1), kAirMineral);
        QCOMPARE(cell(1, Tillora::UI::Widgets::Cashier::ItemTable::QtyColumn).toDouble(), 2.0);
        const QString number = tab()->posReference();
        QVERIFY(number.startsWith(QStringLiteral("POS")));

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
                type(QStringLiteral("50000"));
                press(Qt::Key_Return);
                leaveIfStillOpen(payment);
            },
            QStringLiteral("pay 50000 cash"));
        responder.pressKey(Qt::Key_Return);
        press(Qt::Key_F2);
        QVERIFY(responder.waitForShown(2, 10000));
        QCOMPARE(responder.shown().at(1).title, QStringLiteral("Success"));
        QVERIFY2(responder.shown().at(1).informativeText.contains(QStringLiteral("Kembalian: Rp 19.500")),
                 qPrintable(responder.shown().at(1).informativeText));

        // The middleware: one sale under the receipt number, with what was sold and paid.
        QCOMPARE(storedSales(number), 1);
        const QJsonObject sale = storedSale(number);
        QCOMPARE(sale.value(QStringLiteral("total")).toDouble(), 30500.0);
        QCOMPARE(sale.value(QStringLiteral("payment")).toDouble(), 50000.0);
        QCOMPARE(sale.value(QStringLiteral("payment_method_id")).toInt(), 1);
        QCOMPARE(sale.value(QStringLiteral("session_id")).toInt(), 101);
        const QJsonArray items = sale.value(QStringLiteral("items")).toArray();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).toObject().value(QStringLiteral("count")).toDouble(), 3.0);
        QCOMPARE(items.at(1).toObject().value(QStringLiteral("count")).toDouble(), 2.0);

        // The printer: the drawer opens before the receipt comes out.
        const QList<DecodedReceipt> jobs = jobsFrom(jobsBefore);
        QVERIFY(jobs.size() >= 2);
        QCOMPARE(jobs.at(0).eventsOf(EscPosEvent::Drawer).size(), 1);
        QVERIFY(jobs.at(0).nonBlankTexts().isEmpty());
        const DecodedReceipt &receipt = jobs.at(1);
        QVERIFY2(receipt.problems.isEmpty(), qPrintable(receipt.problems.join(QLatin1Char('\n'))));
        const QString text = receipt.joined();
        for (const QString &expected : {number, QStringLiteral("Minuman Isotonik 500 ml"),
                                        QStringLiteral("Air Mineral 600 ml"), QStringLiteral("30.500"),
                                        QStringLiteral("50.000"), QStringLiteral("19.500"), QStringLiteral("Tunai")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" missing in:\n") + text));
        QVERIFY2(receipt.indexOf(QStringLiteral("3 x")) >= 0 || receipt.indexOf(QStringLiteral("3x")) >= 0,
                 qPrintable(text));
        QVERIFY(!receipt.eventsOf(EscPosEvent::Cut).isEmpty() || !receipt.eventsOf(EscPosEvent::PartialCut).isEmpty());
        QCOMPARE(tab()->itemTable()->rowCount(), 0);
    }

    void cardSaleOnTheTerminal()
    {
        QVERIFY(tab());
        const int jobsBefore = m_printer->lpJobs().size();
        const int chargesBefore = m_terminal->chargeCount();
        // The offscreen platform has no window manager to give the main window
        // back its activation once the success box went away.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTRY_VERIFY(tab()->isAncestorOf(focused()));
        scan(kIsotonik);
        QCOMPARE(tab()->itemTable()->rowCount(), 1);
        const QString number = tab()->posReference();
        QVERIFY(!number.isEmpty());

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
        QCOMPARE(sale.value(QStringLiteral("payment_method_id")).toInt(), 2);
        QCOMPARE(sale.value(QStringLiteral("payment")).toDouble(), 7500.0);

        const QList<DecodedReceipt> jobs = jobsFrom(jobsBefore);
        QVERIFY(!jobs.isEmpty());
        QString text;
        for (const DecodedReceipt &job : jobs)
            text += job.joined() + QLatin1Char('\n');
        QVERIFY2(text.contains(number), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("BCA")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("xxxx-") + kCardNumber.right(4)), qPrintable(text));
        QVERIFY2(!text.contains(kCardNumber), "the full card number was printed");
        // The approval code is not printed; it travels to the middleware with the payment line.
        QVERIFY(!approval.isEmpty());
        const QJsonArray lines = sale.value(QStringLiteral("payment_lines")).toArray();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().toObject().value(QStringLiteral("approval_code")).toString(), approval);
        QVERIFY(!lines.first().toObject().value(QStringLiteral("card_number")).toString().contains(kCardNumber));
    }

    // What was written anywhere in the throwaway profile, and what went to
    // the printer, carries no full card number and no demo secret.
    void noSecretsInAnyOutput()
    {
        QStringList roots{QDir::homePath(), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                          QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                          QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)};
        QStringList files;
        for (const QString &root : roots)
            files << filesUnder(root);
        files.removeDuplicates();
        QVERIFY(!files.isEmpty());
        QStringList needles = kDemoSecrets;
        needles << kCardNumber;
        for (const QString &path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray content = file.readAll();
            for (const QString &needle : needles)
                QVERIFY2(!content.contains(needle.toUtf8()), qPrintable(needle.left(4) + QStringLiteral("… found in ") + path));
        }
        for (const auto &job : m_printer->lpJobs()) {
            for (const QString &needle : needles)
                QVERIFY(!job.data.contains(needle.toUtf8()));
        }
    }
};

QTEST_MAIN(TestWholeSale)
#include "tst_wholesale.moc"
