// Keys of the item entry as a cashier and a barcode scanner deliver them: to
// the window, reaching the field that has the focus. A barcode read while QTY
// has the focus (after a pick in the product search) is a scan, not a
// quantity; the help screen scrolls from the key that opened it. Runs on the
// offscreen platform and on xcb.
#include "support/cashiertabfixture.h"
#include "ui/widgets/cashier/shortcuthelpdialog.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace Tillora::Test;
using Tillora::UI::Widgets::CashierWidget;

namespace {

const QString kSauce = QStringLiteral("8991222102660"); // a digits-only barcode
const QString kSugar = QStringLiteral("ZT-GULA-01");

} // namespace

class TestCashierEntry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<CashierTabFixture>();
        m_fx->middleware.addRecords(
            QStringLiteral("items"),
            {CashierTabFixture::item(9311, kSauce, QStringLiteral("Kecap Manis Zeta"), 9000, false)});
    }
    void cleanupTestCase() { m_fx.reset(); }
    void init() { m_fx->startTest(); }
    void cleanup() { m_fx->closeTab(); }

    // After a pick the chosen line is open for editing with QTY focused; then the typed text and Enter.
    void entryInQtyAfterAPick_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<double>("pickedQty"); // the picked line's quantity afterwards
        QTest::addColumn<QString>("box");      // title of the one box expected, empty: none
        QTest::newRow("a barcode scanned into QTY is the next item")
            << kSauce << QStringList{kSugar, kSauce} << 1.0 << "";
        QTest::newRow("eight digits that are a quantity (leading zeros) stay a quantity")
            << "00000004" << QStringList{kSugar} << 4.0 << "";
        QTest::newRow("an unknown eight-digit code is not found; the line keeps its quantity")
            << "12345678" << QStringList{kSugar} << 1.0 << "Barang Tidak Ditemukan";
        QTest::newRow("seven digits are a quantity, refused as one")
            << "1234567" << QStringList{kSugar} << 1.0 << "Invalid Quantity";
    }
    void entryInQtyAfterAPick()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, lines);
        QFETCH(double, pickedQty);
        QFETCH(QString, box);
        CashierWidget *tab = openActiveTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        dialogs->searchResult = {QVariantMap{{"id", kSugar}, {"title", "Gula Pasir Zeta 1 kg"}}};
        m_fx->typeKeys(QStringLiteral("GU\n"));
        QCOMPARE(dialogs->searches, 1);
        QTRY_VERIFY(tab->itemEntryFields()->qtyEdit()->hasFocus());

        ModalResponder responder;
        if (!box.isEmpty())
            responder.pressStandard(QMessageBox::Ok);
        m_fx->typeKeys(typed + QLatin1Char('\n'));
        tab->flushPendingTransaction();
        QCOMPARE(responder.shown().size(), box.isEmpty() ? 0 : 1);
        if (!box.isEmpty())
            QCOMPARE(responder.last().title, box);
        QCOMPARE(m_fx->gridBarcodes(), lines);
        QCOMPARE(tab->itemTable()->getItemQty(0), pickedQty);
        if (lines.size() > 1) {
            QCOMPARE(tab->itemTable()->getItemQty(1), 1.0);
            QVERIFY(tab->itemEntryFields()->codeEdit()->hasFocus());
            QVERIFY(tab->itemEntryFields()->codeEdit()->text().isEmpty());
        }
    }

    // The help opens with the focus on Close; Page Down, Page Up, End and Home move the list.
    void helpScrollsFromTheKeyOpeningIt()
    {
        CashierWidget *tab = openActiveTab();
        ModalResponder responder;
        QList<int> positions;
        int maximum = -1;
        responder.run([&](QWidget *modal) {
            modal->resize(700, 600);
            auto *scroll = modal->findChild<QScrollArea *>(QStringLiteral("shortcutScroll"));
            QWidget *close = modal->findChild<QWidget *>(QStringLiteral("closeButton"));
            if (scroll && close) {
                QScrollBar *bar = scroll->verticalScrollBar();
                QTRY_VERIFY(bar->maximum() > 0);
                maximum = bar->maximum();
                for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_End, Qt::Key_Home}) {
                    QTest::keyClick(close, key);
                    positions.append(bar->value());
                }
            }
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        QTest::keyClick(tab->itemEntryFields()->codeEdit(), Qt::Key_F10);
        QCOMPARE(responder.shown().size(), 1);
        QCOMPARE(positions.size(), 5);
        QVERIFY2(positions.at(0) > 0 && positions.at(1) > positions.at(0) && positions.at(2) == positions.at(0),
                 qPrintable(QStringLiteral("%1 %2 %3").arg(positions.at(0)).arg(positions.at(1)).arg(positions.at(2))));
        QCOMPARE(positions.at(3), maximum);
        QCOMPARE(positions.at(4), 0);
    }

private:
    // Keys typed to the window reach its focus widget only once the window is active (no
    // window manager activates it on xcb).
    CashierWidget *openActiveTab()
    {
        CashierWidget *tab = m_fx->openTab();
        tab->activateWindow();
        if (!QTest::qWaitForWindowActive(tab))
            qWarning("cashier tab not active");
        return tab;
    }

    std::unique_ptr<CashierTabFixture> m_fx;
};

QTEST_MAIN(TestCashierEntry)
#include "tst_cashierentry.moc"
