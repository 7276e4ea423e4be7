// One bound on a line's quantity: what the entry refuses the restore refuses,
// and what one takes the other takes; entry refuses before any request.
#include "support/cashiertabfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace Tillora::Test;
using Tillora::UI::Widgets::CashierWidget;

namespace {

const QString kGold = QStringLiteral("ZT-EMAS-01"); // Rp 20.000.000 a unit: 50.000 units make Rp 1e12
const QString kRice = QStringLiteral("ZT-BERAS-01"); // Rp 3.333, decimals allowed

QString itemPath(const QString &barcode) { return QStringLiteral("/api/v1/items/%1/cashier").arg(barcode); }

// "bound": "" taken, "units" refused on the quantity alone, "total" refused on quantity x price.
void boundRows()
{
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("qty");
    QTest::addColumn<QString>("bound");
    QTest::newRow("100000 units: the most a line takes") << kRice << "100000" << 100000.0 << "";
    QTest::newRow("100001 units") << kRice << "100001" << 100001.0 << "units";
    QTest::newRow("1e308 units") << kRice << "1e308" << 1e308 << "units";
    QTest::newRow("minus one") << kRice << "-1" << -1.0 << "units";
    QTest::newRow("zero") << kRice << "0" << 0.0 << "units";
    QTest::newRow("a quarter") << kRice << "0.25" << 0.25 << "";
    QTest::newRow("line total just under Rp 1e12") << kGold << "49999" << 49999.0 << "";
    QTest::newRow("line total Rp 1e12") << kGold << "50000" << 50000.0 << "total";
}

QByteArray saleFile(const QString &barcode, double qty)
{
    return QJsonDocument(QJsonObject{{"created_at", "2024-03-01T10:15:00"},
                                     {"items", QJsonArray{CashierTabFixture::storedLine(barcode, qty)}},
                                     {"pos_reference", "POS-01-000778"}})
        .toJson();
}

} // namespace

class TestCashierQuantityBound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<CashierTabFixture>();
        m_fx->middleware.addRecords(QStringLiteral("items"),
                                    {CashierTabFixture::item(9305, kGold, QStringLiteral("Emas Batangan Zeta"),
                                                             20000000, true)});
    }
    void cleanupTestCase() { m_fx.reset(); }
    void init()
    {
        m_fx->startTest();
        m_dialogs = std::make_shared<FakeCashierDialogs>();
        CashierWidget::setDefaultDialogs(m_dialogs);
    }
    void cleanup()
    {
        m_fx->closeTab();
        CashierWidget::setDefaultDialogs(nullptr);
    }

    void entryBound_data()
    {
        boundRows();
        QTest::newRow("infinite") << kRice << "inf" << qInf() << "units";
        QTest::newRow("not a number") << kRice << "nan" << qQNaN() << "units";
        QTest::newRow("minus one with x") << kRice << "-1x" << -1.0 << "units";
    }
    void entryBound()
    {
        QFETCH(QString, barcode);
        QFETCH(QString, typed);
        QFETCH(double, qty);
        QFETCH(QString, bound);
        CashierWidget *tab = m_fx->openTab();
        const QString entry = typed.endsWith('x') ? typed + barcode : typed + "*" + barcode;
        ModalResponder responder;
        if (bound.isEmpty() && qty > 1000)
            responder.pressStandard(QMessageBox::Yes); // "Confirm Quantity" for a large one
        if (!bound.isEmpty())
            responder.pressStandard(QMessageBox::Ok);
        m_fx->scan(entry);
        QCOMPARE(m_dialogs->searches, 0); // never the product search
        if (bound.isEmpty()) {
            QCOMPARE(m_fx->gridBarcodes().value(0), barcode); // promotions may add reward lines after it
            QCOMPARE(tab->itemTable()->getItemQty(0), qty);
            return;
        }
        QCOMPARE(responder.shown().size(), 1);
        QCOMPARE(responder.last().title, QStringLiteral("Invalid Quantity"));
        const QString text = responder.last().text;
        QVERIFY2(text.startsWith("Quantity " + typed.chopped(typed.endsWith('x') ? 1 : 0) + " ")
                     && text.contains(" is not accepted: "),
                 qPrintable(text));
        QCOMPARE(tab->itemTable()->rowCount(), 0);
        QVERIFY(!QFile::exists(CashierTabFixture::pendingPath(1)));
        // Refused on the quantity alone: nothing asked of the middleware.
        QCOMPARE(m_fx->server().requestsTo("GET", itemPath(barcode)).size(), bound == "units" ? 0 : 1);
        QCOMPARE(tab->itemEntryFields()->codeEdit()->selectedText(), entry);
    }

    void restoreBound_data() { boundRows(); }
    void restoreBound()
    {
        QFETCH(QString, barcode);
        QFETCH(double, qty);
        QFETCH(QString, bound);
        const QByteArray content = saleFile(barcode, qty);
        CashierTabFixture::writePending(1, content);
        ModalResponder responder;
        if (bound != "units")
            responder.pressButton(QStringLiteral("Restore"));
        if (bound == "total")
            responder.pressStandard(QMessageBox::Ok);
        CashierWidget *tab = m_fx->openTab(1);
        if (bound.isEmpty()) {
            QCOMPARE(responder.shown().size(), 1);
            QCOMPARE(m_fx->gridBarcodes().value(0), barcode);
            QCOMPARE(tab->itemTable()->getItemQty(0), qty);
        } else if (bound == "units") {
            // The file is no sale this program could have written: kept aside, nothing asked.
            QCOMPARE(responder.shown().size(), 0);
            QCOMPARE(tab->itemTable()->rowCount(), 0);
            QCOMPARE(CashierTabFixture::readPending(1), content);
        } else {
            QCOMPARE(responder.shown().size(), 2);
            QCOMPARE(responder.last().title, QStringLiteral("Restore Cart"));
            QCOMPARE(responder.last().text, "Jumlah di luar batas, tidak dipulihkan: " + barcode);
            QCOMPARE(tab->itemTable()->rowCount(), 0);
        }
    }

private:
    std::unique_ptr<CashierTabFixture> m_fx;
    std::shared_ptr<FakeCashierDialogs> m_dialogs;
};

QTEST_MAIN(TestCashierQuantityBound)
#include "tst_cashierquantitybound.moc"
