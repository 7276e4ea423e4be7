// One bound on a line's quantity: what the entry refuses the line edit and
// the restore refuse, and what one takes the others take; entry refuses before
// any request. The bound holds for the line a scan leaves (merged with what the
// line holds), and a restore sets a refused line aside instead of losing the sale.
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
const QString kSalt = QStringLiteral("ZT-GARAM-01"); // Rp 400, decimals allowed: 0.001 of it is Rp 0.40
const QString kTea = QStringLiteral("ZT-TEH-01");   // Rp 10.000, the line a restore brings back beside the refused one

const QString kUnits = QStringLiteral("at most 100.000 units per line.");
const QString kAboveZero = QStringLiteral("it must be greater than 0.");
const QString kSmallest = QStringLiteral("the smallest quantity is 0.001.");
const QString kTotalLarge = QStringLiteral("the line total must stay below Rp 1.000.000.000.000.");
const QString kTotalZero = QStringLiteral("the line total would be Rp 0.");

QString itemPath(const QString &barcode) { return QStringLiteral("/api/v1/items/%1/cashier").arg(barcode); }

// "bound": "" taken, "units" refused on the quantity alone, "total" refused on quantity x price;
// "reason": how the refusal ends.
void boundRows()
{
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("qty");
    QTest::addColumn<QString>("bound");
    QTest::addColumn<QString>("reason");
    QTest::newRow("100000 units: the most a line takes") << kRice << "100000" << 100000.0 << "" << "";
    QTest::newRow("100001 units") << kRice << "100001" << 100001.0 << "units" << kUnits;
    QTest::newRow("1e308 units") << kRice << "1e308" << 1e308 << "units" << kUnits;
    QTest::newRow("minus one") << kRice << "-1" << -1.0 << "units" << kAboveZero;
    QTest::newRow("zero") << kRice << "0" << 0.0 << "units" << kAboveZero;
    QTest::newRow("a quarter") << kRice << "0.25" << 0.25 << "" << "";
    QTest::newRow("0.001: the smallest amount") << kRice << "0.001" << 0.001 << "" << "";
    QTest::newRow("0.0009: below the smallest amount") << kRice << "0.0009" << 0.0009 << "units" << kSmallest;
    QTest::newRow("1e-9") << kRice << "1e-9" << 1e-9 << "units" << kSmallest;
    QTest::newRow("1e-300") << kRice << "1e-300" << 1e-300 << "units" << kSmallest;
    QTest::newRow("5e-324") << kRice << "5e-324" << 5e-324 << "units" << kSmallest;
    QTest::newRow("line total Rp 0.40 rounds to Rp 0") << kSalt << "0.001" << 0.001 << "total" << kTotalZero;
    QTest::newRow("line total Rp 0.80 is Rp 1") << kSalt << "0.002" << 0.002 << "" << "";
    QTest::newRow("line total just under Rp 1e12") << kGold << "49999" << 49999.0 << "" << "";
    QTest::newRow("line total Rp 1e12") << kGold << "50000" << 50000.0 << "total" << kTotalLarge;
}

// Two quantities of one item, the second merged into the first's line; "refused": the second is.
void mergedRows()
{
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("reason"); // empty: the merged line is taken
    QTest::newRow("100000 then 1: 100001 units") << kRice << "100000" << "1" << kUnits;
    QTest::newRow("99999 then 2: 100001 units") << kRice << "99999" << "2" << kUnits;
    QTest::newRow("99999 then 1: 100000 units, the most") << kRice << "99999" << "1" << "";
    QTest::newRow("49999 then 1 of gold: a line total of Rp 1e12") << kGold << "49999" << "1" << kTotalLarge;
    QTest::newRow("49998 then 1 of gold: just under") << kGold << "49998" << "1" << "";
}

// Whole numbers as the restore box shows them to the cashier: "." before every third digit from the right.
QString grouped(const QString &digits)
{
    QString text = digits;
    for (int at = text.size() - 3; at > 0; at -= 3)
        text.insert(at, QLatin1Char('.'));
    return text;
}

QByteArray saleFile(const QJsonArray &lines)
{
    return QJsonDocument(QJsonObject{{"created_at", "2024-03-01T10:15:00"},
                                     {"items", lines},
                                     {"pos_reference", "POS-01-000778"}})
        .toJson();
}

double lineQty(CashierWidget *tab, const QString &barcode)
{
    const int row = tab->findCartItemByBarcode(barcode);
    return row < 0 ? -1.0 : tab->getCartItemAt(row).qty;
}

// The items of the pending file as written, by barcode and quantity.
QMap<QString, double> pendingLines(CashierWidget *tab)
{
    tab->flushPendingTransaction();
    QMap<QString, double> lines;
    const QJsonArray items = QJsonDocument::fromJson(CashierTabFixture::readPending(1)).object().value("items").toArray();
    for (const QJsonValue &item : items) {
        if (!item.toObject().value("is_reward_line").toBool())
            lines.insert(item.toObject().value("barcode").toString(), item.toObject().value("qty").toDouble());
    }
    return lines;
}

} // namespace

class TestCashierQuantityBound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<CashierTabFixture>();
        m_fx->middleware.addRecords(
            QStringLiteral("items"),
            {CashierTabFixture::item(9305, kGold, QStringLiteral("Emas Batangan Zeta"), 20000000, true),
             CashierTabFixture::item(9306, kSalt, QStringLiteral("Garam Curah Zeta"), 400, true)});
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
        QTest::newRow("infinite") << kRice << "inf" << qInf() << "units" << kUnits;
        QTest::newRow("not a number") << kRice << "nan" << qQNaN() << "units" << kUnits;
        QTest::newRow("minus one with x") << kRice << "-1x" << -1.0 << "units" << kAboveZero;
    }
    void entryBound()
    {
        QFETCH(QString, barcode);
        QFETCH(QString, typed);
        QFETCH(double, qty);
        QFETCH(QString, bound);
        QFETCH(QString, reason);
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
                     && text.contains(" is not accepted: ") && text.endsWith(reason),
                 qPrintable(text));
        QCOMPARE(tab->itemTable()->rowCount(), 0);
        QVERIFY(!QFile::exists(CashierTabFixture::pendingPath(1)));
        // Refused on the quantity alone: nothing asked of the middleware.
        QCOMPARE(m_fx->server().requestsTo("GET", itemPath(barcode)).size(), bound == "units" ? 0 : 1);
        QCOMPARE(tab->itemEntryFields()->codeEdit()->selectedText(), entry);
    }

    // The quantity typed into QTY for a line opened with F3 and Enter.
    void editBound_data() { boundRows(); }
    void editBound()
    {
        QFETCH(QString, barcode);
        QFETCH(QString, typed);
        QFETCH(double, qty);
        QFETCH(QString, bound);
        QFETCH(QString, reason);
        CashierWidget *tab = m_fx->openTab();
        m_fx->scan(barcode);
        QCOMPARE(lineQty(tab, barcode), 1.0);
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F3);
        QTest::keyClick(tab->itemTable()->table(), Qt::Key_Return);
        QLineEdit *field = tab->itemEntryFields()->qtyEdit();
        QCOMPARE(QApplication::focusWidget(), field);

        ModalResponder responder;
        if (bound.isEmpty() && qty > 1000)
            responder.pressStandard(QMessageBox::Yes);
        if (!bound.isEmpty())
            responder.pressStandard(QMessageBox::Ok);
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);

        if (bound.isEmpty()) {
            QCOMPARE(lineQty(tab, barcode), qty);
            QCOMPARE(pendingLines(tab).value(barcode), qty);
            return;
        }
        QCOMPARE(lineQty(tab, barcode), 1.0);
        QCOMPARE(pendingLines(tab).value(barcode), 1.0);
        QCOMPARE(tab->window()->focusWidget(), field); // editing stays open
        if (qty <= 0) {
            // The field passes on no quantity that is not above 0: nothing to refuse.
            QCOMPARE(responder.shown().size(), 0);
            return;
        }
        QCOMPARE(responder.shown().size(), 1);
        QCOMPARE(responder.last().title, QStringLiteral("Invalid Quantity"));
        const QString text = responder.last().text;
        QVERIFY2(text.startsWith("Quantity ") && text.endsWith(reason), qPrintable(text));
        QCOMPARE(field->selectedText(), typed);
    }

    // A file of two lines: tea within the bound, then the row's line. Tea comes back whatever the
    // other does; a refused line is set aside and named, and the file as it was is kept aside.
    void restoreBound_data() { boundRows(); }
    void restoreBound()
    {
        QFETCH(QString, barcode);
        QFETCH(double, qty);
        QFETCH(QString, bound);
        QFETCH(QString, reason);
        const QByteArray content = saleFile({CashierTabFixture::storedLine(kTea, 2, "Teh lama", 9000),
                                             CashierTabFixture::storedLine(barcode, qty, "Dari draft", 1)});
        CashierTabFixture::writePending(1, content);
        ModalResponder responder;
        responder.pressButton(QStringLiteral("Restore"));
        if (!bound.isEmpty())
            responder.pressStandard(QMessageBox::Ok);
        CashierWidget *tab = m_fx->openTab(1);
        QCOMPARE(lineQty(tab, kTea), 2.0);
        QCOMPARE(m_fx->saleNumber(), QStringLiteral("POS-01-000778"));
        if (bound.isEmpty()) {
            QCOMPARE(responder.shown().size(), 1);
            QCOMPARE(lineQty(tab, barcode), qty);
            QCOMPARE(pendingLines(tab), (QMap<QString, double>{{kTea, 2.0}, {barcode, qty}}));
            QVERIFY(CashierTabFixture::takeAsideFiles(1, "set-aside").isEmpty());
            return;
        }
        QCOMPARE(responder.shown().size(), 2);
        QCOMPARE(responder.last().title, QStringLiteral("Restore Cart"));
        const QStringList text = responder.last().text.split('\n');
        QCOMPARE(text.size(), 2);
        QVERIFY2(text.at(0).startsWith("Tidak dipulihkan, disisihkan: Dari draft (" + barcode + ") - Quantity ")
                     && text.at(0).endsWith(reason),
                 qPrintable(text.at(0)));
        // No file name for the cashier (the log keeps it); what to do instead.
        QCOMPARE(text.at(1), QStringLiteral("Scan ulang barang yang disisihkan bila masih dibeli, dengan jumlah yang benar."));
        QVERIFY2(!responder.last().text.contains(QStringLiteral(".json")), qPrintable(responder.last().text));
        QCOMPARE(lineQty(tab, barcode), -1.0);
        QCOMPARE(pendingLines(tab), (QMap<QString, double>{{kTea, 2.0}}));
        // Refused on the quantity alone: never fetched.
        QCOMPARE(m_fx->server().requestsTo("GET", itemPath(barcode)).size(), bound == "units" ? 0 : 1);
        QCOMPARE(CashierTabFixture::takeAsideFiles(1, "set-aside"), QList<QByteArray>{content});
    }

    // The restore box writes quantities as the cashier reads them.
    void restoreBoxGroupsItsNumbers_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("shown");
        QTest::newRow("200000 units") << 200000.0 << "200.000";
        QTest::newRow("1234567.5 units") << 1234567.5 << "1.234.567,5";
        QTest::newRow("0.0009 units") << 0.0009 << "0,0009";
        QTest::newRow("1e308 units: no grouping of 309 digits") << 1e308 << "1e+308";
    }
    void restoreBoxGroupsItsNumbers()
    {
        QFETCH(double, qty);
        QFETCH(QString, shown);
        CashierTabFixture::writePending(1, saleFile({CashierTabFixture::storedLine(kRice, qty, "Dari draft", 1)}));
        ModalResponder responder;
        responder.pressButton(QStringLiteral("Restore")).pressStandard(QMessageBox::Ok);
        m_fx->openTab(1);
        QCOMPARE(responder.shown().size(), 2);
        const QString text = responder.last().text.split('\n').value(0);
        QVERIFY2(text.startsWith(QStringLiteral("Tidak dipulihkan, disisihkan: Dari draft (%1) - Quantity %2 is not accepted")
                                     .arg(kRice, shown)),
                 qPrintable(text));
        CashierTabFixture::takeAsideFiles(1, "set-aside");
    }

    // A scan merged into a line: the line it leaves is bounded.
    void mergedScanBound_data() { mergedRows(); }
    void mergedScanBound()
    {
        QFETCH(QString, barcode);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, reason);
        CashierWidget *tab = m_fx->openTab();
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Yes); // "Confirm Quantity" of the first
        m_fx->scan(first + "*" + barcode);
        QCOMPARE(lineQty(tab, barcode), first.toDouble());
        if (!reason.isEmpty())
            responder.pressStandard(QMessageBox::Ok);
        m_fx->scan(second + "*" + barcode);
        const double together = first.toDouble() + second.toDouble();
        if (reason.isEmpty()) {
            QCOMPARE(responder.shown().size(), 1);
            QCOMPARE(lineQty(tab, barcode), together);
            QCOMPARE(pendingLines(tab).value(barcode), together);
            return;
        }
        QCOMPARE(responder.shown().size(), 2);
        QCOMPARE(responder.last().title, QStringLiteral("Invalid Quantity"));
        const QString text = responder.last().text;
        QVERIFY2(text.startsWith("Quantity " + second + " ") && text.contains(reason)
                     && text.endsWith(QStringLiteral(" The line already holds %1; together %2.")
                                          .arg(first, QString::number(together, 'g', 15))),
                 qPrintable(text));
        QCOMPARE(lineQty(tab, barcode), first.toDouble());
        QCOMPARE(pendingLines(tab).value(barcode), first.toDouble());
        QCOMPARE(tab->itemEntryFields()->codeEdit()->selectedText(), second + "*" + barcode);
    }

    // The same two quantities as two lines of one pending file: the second is set aside.
    void mergedRestoreBound_data() { mergedRows(); }
    void mergedRestoreBound()
    {
        QFETCH(QString, barcode);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, reason);
        const QByteArray content = saleFile({CashierTabFixture::storedLine(barcode, first.toDouble(), "Dari draft"),
                                             CashierTabFixture::storedLine(barcode, second.toDouble(), "Dari draft")});
        CashierTabFixture::writePending(1, content);
        ModalResponder responder;
        responder.pressButton(QStringLiteral("Restore"));
        if (!reason.isEmpty())
            responder.pressStandard(QMessageBox::Ok);
        CashierWidget *tab = m_fx->openTab(1);
        const double together = first.toDouble() + second.toDouble();
        if (reason.isEmpty()) {
            QCOMPARE(responder.shown().size(), 1);
            QCOMPARE(lineQty(tab, barcode), together);
            QVERIFY(CashierTabFixture::takeAsideFiles(1, "set-aside").isEmpty());
            return;
        }
        QCOMPARE(responder.shown().size(), 2);
        const QString text = responder.last().text.split('\n').value(0);
        QVERIFY2(text.startsWith("Tidak dipulihkan, disisihkan: ") && text.contains("(" + barcode + ")")
                     && text.contains(reason) && text.endsWith(QStringLiteral(" The line already holds %1; together %2.")
                                                                   .arg(grouped(first), grouped(QString::number(together, 'f', 0)))),
                 qPrintable(text));
        QCOMPARE(lineQty(tab, barcode), first.toDouble());
        QCOMPARE(pendingLines(tab).value(barcode), first.toDouble());
        QCOMPARE(CashierTabFixture::takeAsideFiles(1, "set-aside"), QList<QByteArray>{content});
    }

private:
    std::unique_ptr<CashierTabFixture> m_fx;
    std::shared_ptr<FakeCashierDialogs> m_dialogs;
};

QTEST_MAIN(TestCashierQuantityBound)
#include "tst_cashierquantitybound.moc"
