/*
 * Drives the product search dialog with synthetic key presses and checks three things: the rows it
 * shows, the text of its status label and the GET requests that reach a scripted middleware. One
 * fixture and one service live for the whole run, while each test or data row gets a fresh dialog
 * built on that shared service. Tests of row building and exclusion hand item maps straight to the
 * dialog's result handler, and the others type a keyword and let the search go through the
 * service. Small helpers at the end of the class find the dialog's widgets by object name and list
 * the search requests recorded so far.
 */
#include "support/middlewarefixture.h"
#include "support/modalresponder.h"
#include "services/cashier/productapiservice.h"
#include "ui/dialogs/productsearchdialog.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <memory>

using Tillora::Services::Cashier::ProductApiService;
using Tillora::UI::Widgets::ProductSearchDialog;
using namespace Tillora::Test;
using Tillora::DevMiddleware::ScriptedReply;

namespace {
// Shared by the scripted replies and the request count, so both always refer to the same endpoint.
const QString kSearchPath = QStringLiteral("/api/v1/items/search");

// Builds one catalogue record as the middleware stores it. The code is derived from the id, so
// 9101 gives "ZPLU9101", while stock and unit are the same for every record because no search test
// depends on them.
QJsonObject item(int id, const QString &barcode, const QString &name, double price)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("barcode"), barcode},
                       {QStringLiteral("code"), QStringLiteral("ZPLU%1").arg(id)},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("sell_price"), price},
                       {QStringLiteral("stock"), 12},
                       {QStringLiteral("unit_name"), QStringLiteral("PCS")}};
}

// Returns a copy of ids with the display id added. The id goes in last, so it would replace an
// "id" already present in the map.
QVariantMap withProductIds(const QString &id, const QVariantMap &ids)
{
    QVariantMap m = ids;
    m.insert(QStringLiteral("id"), id);
    return m;
}
} // namespace

class TestProductSearchDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useApplicationIdentity();
        m_fx = std::make_unique<MiddlewareFixture>();
        // The service receives raw pointers into the fixture, so the fixture has to exist first
        // and outlive it.
        m_service = std::make_unique<ProductApiService>(&m_fx->api, &m_fx->http, MiddlewareFixture::config());
        // Two keyword families of three records each: "Zetakopi" and "Zetateh". Tests rely on the
        // count of three and on the order, for example that Z-TEH-1 is the first row for
        // "Zetateh".
        m_fx->addRecords(QStringLiteral("items"),
                         {item(9101, QStringLiteral("Z-KOPI-1"), QStringLiteral("Zetakopi Hitam"), 12500),
                          item(9102, QStringLiteral("Z-KOPI-2"), QStringLiteral("Zetakopi Susu"), 13000),
                          item(9103, QStringLiteral("Z-KOPI-3"), QStringLiteral("Zetakopi Gula Aren"), 14000),
                          item(9111, QStringLiteral("Z-TEH-1"), QStringLiteral("Zetateh Melati"), 5000),
                          item(9112, QStringLiteral("Z-TEH-2"), QStringLiteral("Zetateh Hijau"), 5500),
                          item(9113, QStringLiteral("Z-TEH-3"), QStringLiteral("Zetateh Lemon"), 6000)});
    }

    // Tears down in reverse order of creation, because the service points into the fixture.
    void cleanupTestCase()
    {
        m_service.reset();
        m_fx.reset();
    }

    // Runs before every test and every data row. Waiting for the window to be active matters
    // because hasFocus() is true only inside the active window, and many tests check where the
    // focus went.
    void init()
    {
        m_fx->startTest();
        m_dialog = std::make_unique<ProductSearchDialog>(m_service.get());
        m_dialog->resetForOpen();
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
    }

    // The dialog goes away after each row, while the service it points to is still alive.
    void cleanup() { m_dialog.reset(); }

    // Each row gives one item map and the five cell texts expected from it. The description is a
    // list of "Prefix: value" parts separated by " | " and acts as a fallback: a value under the
    // map's own key wins over the same value in the description.
    void rowsFromItemMaps_data()
    {
        QTest::addColumn<QVariantMap>("item");
        QTest::addColumn<QStringList>("cells");
        const QString description = QStringLiteral("Barcode: 899123 | Sell price: 12500 | Stock: 7 | UOM: PCS");
        // An empty id counts as missing, so the first column falls back to the description's
        // barcode, 899123.
        QVariantMap fromDescription = QVariantMap({{"id", ""}, {"title", "Gula Aren"}, {"description", description}});
        QTest::newRow("empty id: everything from the description")
            << fromDescription << QStringList{"899123", "Gula Aren", "Rp 12.500", "7.00", "PCS"};
        QVariantMap overridden = fromDescription;
        overridden.insert(QStringLiteral("sell_price"), 13000);
        QTest::newRow("sell_price overrides the description's price")
            << overridden << QStringList{"899123", "Gula Aren", "Rp 13.000", "7.00", "PCS"};
        QVariantMap keys = fromDescription;
        keys.insert(QStringLiteral("id"), QStringLiteral("PLU77"));
        keys.insert(QStringLiteral("stock"), 2.5);
        keys.insert(QStringLiteral("uom"), QStringLiteral("kg"));
        QTest::newRow("id, stock and uom keys win")
            << keys << QStringList{"PLU77", "Gula Aren", "Rp 12.500", "2.50", "kg"};
        QTest::newRow("name when there is no title, barcode last in the description")
            << QVariantMap({{"name", "Kopi Tubruk"}, {"description", "Stock: 3 | Barcode: 777"}})
            << QStringList{"777", "Kopi Tubruk", "Rp 0", "3.00", ""};
        // Unlike the id, a title counts as soon as its key is present. The empty string is shown
        // and "Hidden" is not used.
        QTest::newRow("an empty title still beats the name")
            << QVariantMap({{"id", "A1"}, {"title", ""}, {"name", "Hidden"}})
            << QStringList{"A1", "", "Rp 0", "0.00", ""};
        // Parts are read from left to right, so Stock: 4 replaces Stock: 1 and the cell shows
        // 4.00. The text "abc" does not parse as a number and becomes Rp 0 rather than an empty
        // cell.
        QTest::newRow("a later part overrides, a price that is no number gives 0")
            << QVariantMap({{"id", "B2"}, {"description", "Sell price: abc | Stock: 1 | Stock: 4"}})
            << QStringList{"B2", "", "Rp 0", "4.00", ""};
        // None of the lower-case prefixes match, so every column shows its default: empty text, Rp
        // 0 or 0.00.
        QTest::newRow("prefixes are case-sensitive")
            << QVariantMap({{"description", "barcode: 5 | sell price: 900 | uom: X"}})
            << QStringList{"", "", "Rp 0", "0.00", ""};
    }
    void rowsFromItemMaps()
    {
        QFETCH(QVariantMap, item);
        QFETCH(QStringList, cells);
        // Calls the result handler directly, so no request or typing delay is involved.
        m_dialog->onItemsSearched({item}, 1);
        // The local variable hides the helper of the same name, hence the explicit this.
        QTableWidget *table = this->table();
        QCOMPARE(table->rowCount(), 1);
        for (int column = 0; column < cells.size(); ++column)
            QCOMPARE(table->item(0, column)->text(), cells.at(column));
        // The first cell carries the complete, unchanged item map under Qt::UserRole, so keys that
        // have no column of their own are kept with the row.
        QCOMPARE(table->item(0, 0)->data(Qt::UserRole).toMap(), item);
        QCOMPARE(status(), QStringLiteral("Found 1 item(s)"));
    }

    // Amounts are shown without decimals and with a dot between groups of three digits, the sign
    // standing after "Rp ".
    void formatCurrency_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "Rp 0";
        QTest::newRow("below a thousand") << 999.0 << "Rp 999";
        QTest::newRow("a thousand") << 1000.0 << "Rp 1.000";
        QTest::newRow("millions") << 1234567.0 << "Rp 1.234.567";
        QTest::newRow("negative") << -123456.0 << "Rp -123.456";
        // 12499.5 has an exact binary representation, so this really tests the half-way case and
        // not a value slightly below it.
        QTest::newRow("half rounds up") << 12499.5 << "Rp 12.500";
        // Rounding -0.4 gives a negative zero in floating point, which must not appear as "Rp -0".
        QTest::newRow("small negative rounds to zero") << -0.4 << "Rp 0";
    }
    void formatCurrency()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(m_dialog->formatCurrency(amount), text);
    }

    // An item's product id is taken from the first key present, in the order odoo_product_id,
    // product_id, odoo_id. Only that value is compared with the excluded set. The status shows the
    // total count less the elements dropped from the received page, not the number of rows.
    void exclusion_data()
    {
        QTest::addColumn<QVariantList>("items");
        QTest::addColumn<int>("totalCount");
        QTest::addColumn<QList<int>>("excluded");
        QTest::addColumn<QStringList>("barcodes");
        QTest::addColumn<QString>("status");
        // product_id is present, so its 0 is the value compared. 0 is not in {7}, and the odoo_id
        // of 7 is never considered, so the item stays.
        QTest::newRow("product_id 0 decides before an excluded odoo_id")
            << QVariantList{withProductIds("A", QVariantMap({{"product_id", 0}, {"odoo_id", 7}}))} << 1 << QList<int>{7}
            << QStringList{"A"} << "Found 1 item(s)";
        // The two items have swapped ids. A is compared as 7 and dropped, B as 8 and kept, which
        // leaves 2 - 1 = 1 in the status.
        QTest::newRow("odoo_product_id decides before product_id")
            << QVariantList{withProductIds("A", QVariantMap({{"odoo_product_id", 7}, {"product_id", 8}})),
                            withProductIds("B", QVariantMap({{"odoo_product_id", 8}, {"product_id", 7}}))}
            << 2 << QList<int>{7} << QStringList{"B"} << "Found 1 item(s)";
        QTest::newRow("every item excluded")
            << QVariantList{withProductIds("A", QVariantMap({{"product_id", 5}})),
                            withProductIds("B", QVariantMap({{"odoo_id", 6}}))}
            << 2 << QList<int>{5, 6} << QStringList{} << "No items found";
        // A first page of a larger result: 50 of 120 matches arrive and P10 and P20 are excluded.
        // 48 rows remain, in the order received, and the status says 120 - 2 = 118.
        QVariantList page;
        QStringList kept;
        for (int i = 1; i <= 50; ++i) {
            const QString id = QStringLiteral("P%1").arg(i);
            page.append(withProductIds(id, QVariantMap({{"product_id", i}})));
            if (i != 10 && i != 20)
                kept.append(id);
        }
        QTest::newRow("count 120, 50 received, 2 excluded")
            << page << 120 << QList<int>{10, 20} << kept << "Found 118 item(s)";
        // The string is no map, so it gives no row and is also taken off the count: 2 - 1 = 1.
        QTest::newRow("elements that are not maps are dropped")
            << QVariantList{QStringLiteral("junk"), withProductIds("A", {})} << 2 << QList<int>{} << QStringList{"A"}
            << "Found 1 item(s)";
    }
    void exclusion()
    {
        QFETCH(QVariantList, items);
        QFETCH(int, totalCount);
        QFETCH(QList<int>, excluded);
        QFETCH(QStringList, barcodes);
        QFETCH(QString, status);
        // The exclusions are set before the page is delivered, so they are in place when its rows
        // are built.
        m_dialog->setExcludedProductIds(QSet<int>(excluded.begin(), excluded.end()));
        m_dialog->onItemsSearched(items, totalCount);
        QCOMPARE(shownBarcodes(), barcodes);
        // this-> is needed because the fetched column "status" hides the helper.
        QCOMPARE(this->status(), status);
    }

    void keywordOfSpacesSendsNothing()
    {
        QSignalSpy searched(m_service.get(), &ProductApiService::itemsSearched);
        QTest::keyClicks(input(), QStringLiteral("   "));
        // The hint appears only after the typing delay, so this polls instead of checking once.
        // Enter must then leave the same hint and still send nothing.
        QTRY_COMPARE(status(), QStringLiteral("Please enter product name, barcode, or price"));
        QTest::keyClick(input(), Qt::Key_Return);
        QCOMPARE(status(), QStringLiteral("Please enter product name, barcode, or price"));
        QCOMPARE(searches().size(), 0);
        QVERIFY(m_dialog->isVisible());
    }

    void oneCharacterSearchesOnlyOnEnter()
    {
        QSignalSpy searched(m_service.get(), &ProductApiService::itemsSearched);
        QTest::keyClicks(input(), QStringLiteral("Z"));
        // wait() returns false when no signal came within 700 ms, so this passes only if the
        // single character started no search by itself.
        QVERIFY(!searched.wait(700));
        QCOMPARE(searches().size(), 0);
        QTest::keyClick(input(), Qt::Key_Return);
        // Checked with no waiting: by the time the key press has been handled, the search started
        // by Enter must already have reached the middleware.
        QCOMPARE(searches().size(), 1);
        QCOMPARE(MiddlewareFixture::queryItem(searches().first(), "q"), QStringLiteral("Z"));
        QCOMPARE(MiddlewareFixture::queryItem(searches().first(), "limit"), QStringLiteral("50"));
    }

    // Each text change restarts the typing delay, so a burst of keys ends in one request carrying
    // the final text.
    void quickChangesMakeOneRequestAfterTheDelay()
    {
        QSignalSpy searched(m_service.get(), &ProductApiService::itemsSearched);
        QTest::keyClicks(input(), QStringLiteral("Ze"));
        QElapsedTimer sinceLastChange;
        QTest::keyClicks(input(), QStringLiteral("takopi"));
        // Started after the last key was sent, so it reads slightly less than the time the
        // dialog's own delay has run. The 20 ms tolerance below allows for that and for timer
        // inaccuracy.
        sinceLastChange.start();
        QCOMPARE(searches().size(), 0);
        QVERIFY(searched.wait());
        QVERIFY2(sinceLastChange.elapsed() >= ProductSearchDialog::kTypingDelayMs - 20,
                 qPrintable(QString::number(sinceLastChange.elapsed())));
        QCOMPARE(searches().size(), 1);
        QCOMPARE(MiddlewareFixture::queryItem(searches().first(), "q"), QStringLiteral("Zetakopi"));
        QCOMPARE(shownBarcodes(), (QStringList{"Z-KOPI-1", "Z-KOPI-2", "Z-KOPI-3"}));
        QCOMPARE(status(), QStringLiteral("Found 3 item(s)"));
    }

    void deletingTheKeywordClearsAndStopsThePendingSearch()
    {
        QSignalSpy searched(m_service.get(), &ProductApiService::itemsSearched);
        // Puts a row in the table first, so that the row count of 0 below proves the table was
        // cleared.
        m_dialog->onItemsSearched({QVariantMap({{"id", "OLD"}})}, 1);
        QTest::keyClicks(input(), QStringLiteral("Zetateh"));
        input()->selectAll();
        QTest::keyClick(input(), Qt::Key_Backspace);
        QCOMPARE(table()->rowCount(), 0);
        QCOMPARE(status(), QStringLiteral("Enter product name, barcode, or price (minimum 1 character)"));
        // Typing "Zetateh" had already started the delay. Silence for 700 ms shows that emptying
        // the field cancelled it.
        QVERIFY(!searched.wait(700));
        QCOMPARE(searches().size(), 0);
    }

    void enterRightAfterOpeningTakesTheFirstRow()
    {
        // init() has already shown the dialog without modality, and a change of modality has no
        // effect on a visible window. It is hidden first so that exec() can show it as modal.
        m_dialog->hide();
        m_dialog->resetForOpen();
        ModalResponder responder;
        // exec() blocks until the dialog closes, so the keys have to be sent from a callback that
        // runs inside its event loop.
        responder.run([this](QWidget *) {
            // Ends exec() even if the callback leaves the dialog open, so the test cannot hang. 42
            // is neither Accepted nor Rejected, so the comparison after exec() then fails visibly.
            const auto endLoop = qScopeGuard([this] { if (m_dialog->isVisible()) m_dialog->done(42); });
            QTest::keyClicks(input(), QStringLiteral("zetateh"));
            QTest::keyClick(input(), Qt::Key_Return);
        });
        QCOMPARE(m_dialog->exec(), 1);
        QCOMPARE(m_dialog->selectedItems().size(), 1);
        QCOMPARE(m_dialog->selectedItems().first().toMap().value("id").toString(), QStringLiteral("Z-TEH-1"));
        // A single Enter both searches and accepts the first row. A second request would mean that
        // the pending typing delay had also fired.
        QCOMPARE(searches().size(), 1);
    }

    void keywordFindingNothingKeepsTheDialogOpen()
    {
        QTest::keyClicks(input(), QStringLiteral("zzz-nothing"));
        // With no rows there is nothing to accept, so Enter must leave the dialog open with an
        // empty selection.
        QTest::keyClick(input(), Qt::Key_Return);
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(status(), QStringLiteral("No items found"));
        QVERIFY(m_dialog->selectedItems().isEmpty());
    }

    void enterAfterANewSearchTakesItsFirstRow()
    {
        QTest::keyClicks(input(), QStringLiteral("Zetakopi"));
        // The spy is created after the typing and still catches the signal, because the search
        // starts only once the typing delay has passed inside wait().
        QVERIFY(QSignalSpy(m_service.get(), &ProductApiService::itemsSearched).wait());
        QTest::keyClick(input(), Qt::Key_Down);
        QVERIFY(table()->hasFocus());
        // Moves from row 0 to row 2, so that a stale row position would be noticed after the next
        // search.
        QTest::keyClick(table(), Qt::Key_Down);
        QTest::keyClick(table(), Qt::Key_Down);
        QCOMPARE(table()->currentRow(), 2);

        QTest::keyClick(table(), Qt::Key_Backtab);
        QVERIFY(input()->hasFocus());
        QTest::keyClicks(input(), QStringLiteral("Zetateh")); // replaces the selected text
        // The delay for the new keyword has not passed yet, so Enter has to search first and then
        // accept row 0 of the new result, not row 2 or a row of the old one.
        QTest::keyClick(input(), Qt::Key_Return);
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        QCOMPARE(m_dialog->selectedItems().first().toMap().value("id").toString(), QStringLiteral("Z-TEH-1"));
    }

    void keysBetweenFieldAndTable_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Tab") << int(Qt::Key_Tab);
        QTest::newRow("Down") << int(Qt::Key_Down);
    }
    void keysBetweenFieldAndTable()
    {
        QFETCH(int, key);
        // Into an empty table: nothing.
        QTest::keyClick(input(), Qt::Key(key));
        // Only Down is required to keep the focus in the field here; where Tab leaves it is not
        // checked.
        if (key == Qt::Key_Down)
            QVERIFY(input()->hasFocus());

        QTest::keyClicks(input(), QStringLiteral("Zetakopi"));
        QVERIFY(QSignalSpy(m_service.get(), &ProductApiService::itemsSearched).wait());
        // Removes the current cell, so that row 0 below is the result of the key press and not
        // left over from filling the table.
        table()->setCurrentCell(-1, -1);

        QTest::keyClick(input(), Qt::Key(key));
        QVERIFY(table()->hasFocus());
        QCOMPARE(table()->currentRow(), 0);

        // Up on the first row, and Shift+Tab from any row, go back with the text selected.
        QTest::keyClick(table(), Qt::Key_Up);
        QVERIFY(input()->hasFocus());
        QCOMPARE(input()->selectedText(), QStringLiteral("Zetakopi"));
        QTest::keyClick(input(), Qt::Key(key));
        // Up returns to the field only from row 0. From row 1 it moves to row 0 and the table
        // keeps the focus. The Down after that goes back to row 1, so that Shift+Tab is tried from
        // a row other than the first.
        QTest::keyClick(table(), Qt::Key_Down);
        QCOMPARE(table()->currentRow(), 1);
        QTest::keyClick(table(), Qt::Key_Up);
        QVERIFY(table()->hasFocus());
        QTest::keyClick(table(), Qt::Key_Down);
        // Clears the selection, so that the selected text found afterwards must come from the
        // return to the field.
        input()->deselect();
        QTest::keyClick(table(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(input()->hasFocus());
        QCOMPARE(input()->selectedText(), QStringLiteral("Zetakopi"));

        // Ctrl+F from the table, and Enter in the table takes its current row.
        QTest::keyClick(input(), Qt::Key(key));
        input()->deselect();
        QTest::keyClick(table(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(input()->hasFocus());
        QCOMPARE(input()->selectedText(), QStringLiteral("Zetakopi"));
        // Re-entering the table keeps its current row, here row 1. Down then moves to row 2, which
        // is Z-KOPI-3; a jump back to row 0 would have ended at Z-KOPI-2.
        QTest::keyClick(input(), Qt::Key(key));
        QTest::keyClick(table(), Qt::Key_Down);
        QTest::keyClick(table(), Qt::Key_Return);
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        QCOMPARE(m_dialog->selectedItems().first().toMap().value("id").toString(), QStringLiteral("Z-KOPI-3"));
    }

    void closingGivesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Esc") << "esc";
        QTest::newRow("Cancel button") << "cancel";
        QTest::newRow("closing the window") << "close";
    }
    // All three ways of closing must make exec() return 0, leave no selected items and empty the
    // table, even though three rows were on show just before.
    void closingGivesNothing()
    {
        QFETCH(QString, how);
        m_dialog->hide();
        m_dialog->resetForOpen();
        ModalResponder responder;
        responder.run([this, how](QWidget *) {
            // Also covers a failed check in this callback: QVERIFY returns from the lambda only,
            // and without the guard exec() would go on running.
            const auto endLoop = qScopeGuard([this] { if (m_dialog->isVisible()) m_dialog->done(42); });
            QTest::keyClicks(input(), QStringLiteral("Zetakopi"));
            QVERIFY(QSignalSpy(m_service.get(), &ProductApiService::itemsSearched).wait());
            QCOMPARE(table()->rowCount(), 3);
            if (how == QLatin1String("esc"))
                QTest::keyClick(table(), Qt::Key_Escape);
            else if (how == QLatin1String("cancel"))
                m_dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
            else
                m_dialog->close();
        });
        QCOMPARE(m_dialog->exec(), 0);
        QVERIFY(m_dialog->selectedItems().isEmpty());
        QCOMPARE(table()->rowCount(), 0);
    }

    // An error is shown as "Search failed: " followed by its message. With a login the message is
    // the "detail" text of the 503 body; without one it is the complaint about the missing token.
    void failedSearch_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QString>("status");
        QTest::newRow("middleware error") << true << "Search failed: Gudang sedang sinkron";
        QTest::newRow("no login") << false << "Search failed: No access token available. Please login first.";
    }
    void failedSearch()
    {
        QFETCH(bool, loggedIn);
        QFETCH(QString, status);
        // An old row is put in place so that the empty table below shows that a failed search
        // removes earlier results.
        m_dialog->onItemsSearched({QVariantMap({{"id", "OLD"}})}, 1);
        ScriptedReply reply;
        reply.status = 503;
        reply.body = R"({"detail":"Gudang sedang sinkron"})";
        m_fx->server.script(QStringLiteral("GET"), kSearchPath, reply);
        if (!loggedIn)
            m_fx->logOut();
        QTest::keyClicks(input(), QStringLiteral("Zetakopi"));
        QTest::keyClick(input(), Qt::Key_Return);
        QCOMPARE(this->status(), status);
        QCOMPARE(table()->rowCount(), 0);
        QVERIFY(m_dialog->isVisible());
    }

    void withoutAServiceNothingIsSearched()
    {
        // Uses a dialog of its own, because the one from init() has a service. The helpers below
        // search only that other dialog, so the widgets are looked up by hand here.
        ProductSearchDialog dialog(nullptr);
        dialog.show();
        auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("keywordInput"));
        QTest::keyClicks(field, QStringLiteral("kopi"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("statusLabel"))->text(),
                 QStringLiteral("Product API service not available"));
        QVERIFY(dialog.isVisible());
    }

    // The first of two searches is answered late: its rows never replace the
    // later keyword's, and the later search waits for it instead of overtaking.
    void laterKeywordWinsOverALateReply()
    {
        ScriptedReply late;
        late.delayMs = 1500;
        // Only the first search gets the late reply. The second is answered from the records added
        // in initTestCase().
        late.times = 1;
        late.body = R"({"data":[{"id":"LATE-1","title":"Late"}],"count":1})";
        m_fx->server.script(QStringLiteral("GET"), kSearchPath, late);

        // Both start with values that fail the checks below, so the test cannot pass if the
        // callback never runs or stops early.
        int requestsWhileFirstPending = -1;
        bool takenWhilePending = true;
        // onSearch() returns only after the searches are finished, running an event loop
        // meanwhile. The second keyword is therefore entered from a timer callback that fires
        // inside that loop, once the first request has been recorded.
        QTimer::singleShot(0, m_dialog.get(), [&] {
            QTRY_COMPARE(searches().size(), 1);
            input()->clear();
            QTest::keyClicks(input(), QStringLiteral("Zetateh"));
            QTest::keyClick(input(), Qt::Key_Return);
            // Read right after Enter, while the first reply is still outstanding: the count must
            // still be 1, because the new search is held back, and Enter must not have accepted
            // anything.
            requestsWhileFirstPending = searches().size();
            takenWhilePending = m_dialog->result() == QDialog::Accepted;
        });
        input()->setText(QStringLiteral("Zetakopi"));
        m_dialog->onSearch();

        QCOMPARE(requestsWhileFirstPending, 1);
        QVERIFY(!takenWhilePending);
        // Both requests are complete when onSearch() returns, so no further waiting is needed.
        QCOMPARE(searches().size(), 2);
        QCOMPARE(MiddlewareFixture::queryItem(searches().at(1), "q"), QStringLiteral("Zetateh"));
        QCOMPARE(shownBarcodes(), (QStringList{"Z-TEH-1", "Z-TEH-2", "Z-TEH-3"}));
        QCOMPARE(status(), QStringLiteral("Found 3 item(s)"));
        // Enter now takes from the result of the keyword as it stands.
        QTest::keyClick(table(), Qt::Key_Return);
        QCOMPARE(m_dialog->selectedItems().first().toMap().value("id").toString(), QStringLiteral("Z-TEH-1"));
    }

    void indonesianColumnTitles()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/i18n/Tillora_id_ID.qm")));
        // Installed only while the dialog is constructed, so the titles have to be translated in
        // the constructor. Removing it straight afterwards keeps the English texts expected by the
        // other tests.
        QCoreApplication::installTranslator(&translator);
        ProductSearchDialog dialog(m_service.get());
        QCoreApplication::removeTranslator(&translator);
        auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("resultTable"));
        QStringList titles;
        for (int column = 0; column < table->columnCount(); ++column)
            titles << table->horizontalHeaderItem(column)->text();
        QCOMPARE(titles, (QStringList{"Barcode", "Nama", "Harga", "Stok", "Satuan"}));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Cari Produk"));
    }

private:
    // These lookups depend on the object names set in the dialog. findChild() returns null for an
    // unknown name, and the callers use the result without checking it, so a renamed widget has to
    // be renamed here too.
    QLineEdit *input() const { return m_dialog->findChild<QLineEdit *>(QStringLiteral("keywordInput")); }
    QTableWidget *table() const { return m_dialog->findChild<QTableWidget *>(QStringLiteral("resultTable")); }
    QString status() const { return m_dialog->findChild<QLabel *>(QStringLiteral("statusLabel"))->text(); }
    // Texts of the first column from top to bottom, so comparisons check the order of the rows as
    // well as their content.
    QStringList shownBarcodes() const
    {
        QStringList barcodes;
        for (int row = 0; row < table()->rowCount(); ++row)
            barcodes << table()->item(row, 0)->text();
        return barcodes;
    }
    // Tests compare this list with absolute counts such as 0, 1 and 2, so the record of requests
    // has to begin empty for each test; init() calls startTest() first for every one.
    QList<JournalEntry> searches() const { return m_fx->requests(QStringLiteral("GET"), kSearchPath); }

    // Members are destroyed in reverse order of declaration: the dialog, then the service it uses,
    // then the fixture the service points into. Keep this order.
    std::unique_ptr<MiddlewareFixture> m_fx;
    std::unique_ptr<ProductApiService> m_service;
    std::unique_ptr<ProductSearchDialog> m_dialog;
};

QTEST_MAIN(TestProductSearchDialog)
#include "tst_productsearchdialog.moc"
