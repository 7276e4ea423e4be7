/*
 * Drives a cashier tab by scans and typed keys against the development middleware and compares
 * what the cashier would see (grid rows, totals, sale number, message boxes) with the requests the
 * middleware received. One fixture serves the whole run, while its start and close steps bracket
 * each test. Replies that must fail, lag or differ are scripted before the action that triggers
 * them, and box answers are queued before the scan, because a scan returns after its waits and a
 * modal box would block it. Tests of promotion results replace the tab's evaluator with a lambda;
 * the others use the tab's own engine. Request counts are cumulative within a test, so a later
 * count includes the earlier scans.
 */
#include "support/cashiertabfixture.h"

#include "support/paintcounter.h"
#include "ui/common/painthold.h"
#include "ui/common/tabwidget.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using namespace Tillora::Test;
using Tillora::DevMiddleware::ScriptedReply;
using Tillora::UI::Widgets::CashierWidget;
using Tillora::UI::Widgets::Cashier::ItemTable;

// Qt Test runs the private slots by name: a slot ending in _data fills the table for the slot of
// the same name without the suffix, which then runs once for each row. The column names and types
// in both must agree, since QFETCH looks them up at run time.
class TestCashierWidget : public QObject
{
    Q_OBJECT

private slots:
    // The fixture is built once and kept for all tests; a fresh tab comes from openTab() inside a
    // test, so that scripts and stored settings can be put in place before the tab loads anything.
    void initTestCase() { m_fx = std::make_unique<CashierTabFixture>(); }
    void cleanupTestCase() { m_fx.reset(); }
    void init() { m_fx->startTest(); }
    // Runs also after a failed check, because QCOMPARE and QVERIFY return early from the test
    // function. Closing the tab here rather than at the end of a test keeps a failure from leaving
    // its tab to the next row.
    void cleanup() { m_fx->closeTab(); }

    // The part before the separator (*, x or X) has to be a finite number above zero, with either
    // a point or a single comma as decimal sign. In rows with prefixed false, the quantity and
    // code columns are fillers that the test does not read.
    void parseQuantityBarcode_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("prefixed");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("code");
        QTest::newRow("star") << "3*ABC12" << true << 3.0 << "ABC12";
        QTest::newRow("x with a blank after it") << "2x ABC" << true << 2.0 << "ABC";
        QTest::newRow("capital X") << "2XABC" << true << 2.0 << "ABC";
        // Digits after an x do not turn the entry into one plain code: 12x34 is quantity 12 of
        // code 34.
        QTest::newRow("digits on both sides") << "12x34" << true << 12.0 << "34";
        QTest::newRow("decimal quantity") << "1.5*ABC" << true << 1.5 << "ABC";
        QTest::newRow("decimal comma") << "1,5*ABC" << true << 1.5 << "ABC";
        QTest::newRow("decimal comma before x") << "0,25x ABC" << true << 0.25 << "ABC";
        // Turning the comma into a point would give 1.000.5, which is no number either, so the
        // entry is left whole instead of being read as one of the two possible quantities.
        QTest::newRow("comma and dot together are no number") << "1.000,5*ABC" << false << 0.0 << "";
        QTest::newRow("two commas are no number") << "1,0,5*ABC" << false << 0.0 << "";
        QTest::newRow("three characters") << "2*5" << true << 2.0 << "5";
        // A quantity with nothing behind it still counts as prefixed, with an empty code.
        // searchResultIsFetchedAndOpenedForEditing depends on this when it enters "10*" before
        // looking for the item.
        QTest::newRow("quantity without code") << "10*" << true << 10.0 << "";
        QTest::newRow("star wins over an earlier x: \"2x3\" is no number") << "2x3*A" << false << 0.0 << "";
        QTest::newRow("zero is no quantity") << "0*123" << false << 0.0 << "";
        QTest::newRow("negative is no quantity") << "-1*123" << false << 0.0 << "";
        QTest::newRow("letters before x") << "ABCX123" << false << 0.0 << "";
        QTest::newRow("separator first") << "*123" << false << 0.0 << "";
        QTest::newRow("infinite quantity") << "inf*123" << false << 0.0 << "";
    }
    void parseQuantityBarcode()
    {
        QFETCH(QString, input);
        QFETCH(bool, prefixed);
        QFETCH(double, quantity);
        QFETCH(QString, code);
        // Start values that no row expects. When the input is refused both must come back
        // unchanged, so a parser that writes its outputs before it has decided is caught.
        double parsedQuantity = -7;
        QString parsedCode = QStringLiteral("untouched");
        QCOMPARE(CashierWidget::parseQuantityBarcode(input, parsedQuantity, parsedCode), prefixed);
        if (prefixed) {
            QCOMPARE(parsedQuantity, quantity);
            QCOMPARE(parsedCode, code);
        } else {
            QCOMPARE(parsedQuantity, -7.0);
            QCOMPARE(parsedCode, QStringLiteral("untouched"));
        }
    }

    // Three scans on one sale build on each other: a new line with its receipt number, the same
    // code raising the quantity of that line, then a second product with a decimal quantity. The
    // later checks rely on the state left by the earlier ones.
    void firstScanShowsTheLineTotalsAndAReceiptNumber()
    {
        CashierWidget *tab = m_fx->openTab();
        QCOMPARE(m_fx->saleNumber(), QStringLiteral("Ready"));
        // The session and its cashier from the middleware's current session.
        QCOMPARE(tab->bottomPanel()->sessionEdit()->text(), QString::number(CashierTabFixture::kSessionId));
        const QJsonObject user = m_fx->middleware.record(QStringLiteral("users"), QStringLiteral("id"), m_fx->middleware.userId);
        QVERIFY(!user.value(QStringLiteral("name")).toString().isEmpty());
        QCOMPARE(tab->bottomPanel()->cashierEdit()->text(), user.value(QStringLiteral("name")).toString());
        // The number is asked while the item is on its way: read the field when the request is answered.
        QString seenWhileWaiting;
        // The tab is the context object, so the connection ends with it. The text stays empty if
        // no receipt number is requested at all, and the comparison after the scan then fails as
        // well.
        QObject::connect(&m_fx->server(), &Tillora::DevMiddleware::Server::requestFinished, tab,
                         [&](const QString &, const QString &path, int) {
                             if (path == kNextNumberPath)
                                 seenWhileWaiting = m_fx->saleNumber();
                         });
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        QCOMPARE(seenWhileWaiting, QStringLiteral("Requesting..."));
        QVERIFY(m_fx->saleNumber().startsWith(QStringLiteral("POS")));
        QCOMPARE(tab->posReference(), m_fx->saleNumber());
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kNextNumberPath).size(), 1);

        ItemTable *grid = tab->itemTable();
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(m_fx->rowTexts(0), (QStringList{"ZT-KOPI-01", "Kopi Tubruk Zeta", "1.00", "Rp 12.500", "Rp 0"}));
        QCOMPARE(grid->table()->item(0, 1)->background().color(), QColor(ItemTable::HIGHLIGHT_COLOR));
        // Entry 3 is the tax and entry 4 the amount due. The 11 % tax is contained in the price:
        // 12500 x 11 / 111 = 1238.74, shown as 1.239, and the amount due stays 12.500.
        QCOMPARE(m_fx->totals(), (QStringList{"12.500", "0", "12.500", "1.239 (incl)", "12.500", "1"}));

        // The same code again: one row, quantity 2, still highlighted; no second number.
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->getItemQty(0), 2.0);
        QCOMPARE(grid->table()->item(0, 1)->background().color(), QColor(ItemTable::HIGHLIGHT_COLOR));
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kNextNumberPath).size(), 1);
        // Entry 5 counts the lines of the cart, not the pieces: it is still 1 although the
        // quantity is now 2.
        QCOMPARE(m_fx->totals().value(5), QStringLiteral("1"));

        // A second product takes the highlight; the first row gets its own look back.
        m_fx->scan(QStringLiteral("1.25*ZT-BERAS-01"));
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->getItemQty(1), 1.25);
        QVERIFY(grid->table()->item(0, 1)->background().color() != QColor(ItemTable::HIGHLIGHT_COLOR));
        QCOMPARE(grid->table()->item(1, 1)->background().color(), QColor(ItemTable::HIGHLIGHT_COLOR));
        // 25000 + 1.25 x 3333 = 29166.25: the total rounds, the amount due rounds up.
        const QStringList totals = m_fx->totals();
        QCOMPARE(totals.value(0), QStringLiteral("29.166"));
        QCOMPARE(totals.value(4), QStringLiteral("29.167"));
        QCOMPARE(totals.value(5), QStringLiteral("2"));
        // An accepted entry is cleared from CODE, so the next scan starts in an empty field. A
        // refused one stays, as failedLookupKeepsTheEntrySelected checks.
        QCOMPARE(m_fx->codeText(), QString());
    }

    // No evaluator injected: the tab's own engine asks the middleware for the
    // cart's programs and its result reaches the grid and the totals.
    void oneScanThroughTheRealEngine()
    {
        CashierWidget *tab = m_fx->openTab();
        const QString forCart = QStringLiteral("/api/v1/loyalty-programs/for-cart");
        // Kopi Bubuk Robusta brings a free Teh Kotak (a price-0 gift: no discount line).
        m_fx->scan(QStringLiteral("8991074100913"));
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), forCart).size(), 1);
        // The gift has no scanned code; its row is known by a barcode made of a prefix and the id
        // of the reward product. Such generated barcodes are how the tests tell reward rows from
        // sold ones.
        QCOMPARE(m_fx->gridBarcodes(), (QStringList{"8991074100913", "REWARD_PRODUCT_10"}));
        QCOMPARE(m_fx->rowTexts(1), (QStringList{"[+] FREE", "Teh Kotak Rasa Jasmine 200 ml", "1.00", "Rp 0", "Rp 0"}));
        QCOMPARE(m_fx->totals().value(0), QStringLiteral("15.500"));

        // Beras Curah takes 10 % off its own line: discount shown, the row marked.
        m_fx->scan(QStringLiteral("8991148101686"));
        // Counted from the start of the test: one lookup for each of the two scans. A third would
        // mean that a scan evaluated the cart twice.
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), forCart).size(), 2);
        // The gift is order-based: it goes after the last line again.
        QCOMPARE(m_fx->gridBarcodes(), (QStringList{"8991074100913", "8991148101686", "REWARD_PRODUCT_10"}));
        QCOMPARE(m_fx->rowTexts(1),
                 (QStringList{"8991148101686", "[*] Beras Curah", "1.00", "Rp 13.500", "Rp 1.350"}));
        const QStringList totals = m_fx->totals();
        // 15.500 for the coffee plus 13.500 for the rice less its discount of 1.350 gives 27.650;
        // the gift adds 0. The discount is already taken off in the first total and shown again by
        // itself in the second.
        QCOMPARE(totals.value(0), QStringLiteral("27.650"));
        QCOMPARE(totals.value(1), QStringLiteral("1.350"));
        QCOMPARE(totals.value(4), QStringLiteral("27.650"));
        // The scanned row keeps its highlight over the mark's colours.
        QCOMPARE(tab->itemTable()->table()->item(1, 1)->background().color(), QColor(ItemTable::HIGHLIGHT_COLOR));
    }

    // The waits for the item and the for-cart lookup paint nothing: the grid
    // is painted once, after the scan, with its row, the promotion's gift
    // and the totals together.
    void oneScanPaintsTheGridOnce()
    {
        CashierWidget *tab = m_fx->openTab();
        // The tab fits its columns to its width a moment after it shows: counted after that.
        QSignalSpy fitted(tab->itemTable()->table()->horizontalHeader(), &QHeaderView::sectionResized);
        // A loaded test machine may take longer than the program's cap for a scan.
        tab->scanPaintHold()->setMaxHoldMs(60000);
        // This scan gets the work of a new sale out of the way, so that the measured scan further
        // down contains just an item fetch and a promotion lookup.
        m_fx->scan(QStringLiteral("8991148101686")); // the sale's first scan: receipt number
        // The resize may have happened during the scan, and then waiting for one more would cost
        // the full two seconds. If none comes in that time the test goes on.
        if (fitted.isEmpty())
            fitted.wait(2000);
        QWidget *viewport = tab->itemTable()->table()->viewport();
        // A viewport that is not exposed gets no paint events, so the count would stay 0 and the
        // test could not tell a held paint from a window that is not on screen.
        QTRY_VERIFY(!viewport->visibleRegion().isEmpty());
        QCoreApplication::processEvents();
        // The counters start after the pending events have been processed; otherwise paints left
        // over from the first scan would be counted for the second.
        PaintCounter grid(viewport);
        PaintCounter total(tab->topPanel()->largeDisplayLabel());

        m_fx->scan(QStringLiteral("8991074100913"));
        // The scan has run its waits by now, and a repaint let through in one of them would
        // already show here. The paint itself needs the event loop, which the next line runs until
        // it arrives.
        QCOMPARE(grid.paints(), 0);
        QTRY_VERIFY(grid.paints() > 0);
        // Whatever the scan left posted (the scroll to the row, layouts) has run.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // Checked after several more rounds of events: a late layout or scroll that repaints the
        // grid would make this 2, even though the first paint was complete.
        QCOMPARE(grid.paints(), 1);
        QCOMPARE(grid.fullPaints(), 1);
        QCOMPARE(total.paints(), 1);
        QCOMPARE(m_fx->gridBarcodes(), (QStringList{"8991148101686", "8991074100913", "REWARD_PRODUCT_10"}));
    }

    // The box names the cause: only the middleware's "unknown" is "not found".
    void failedLookupKeepsTheEntrySelected_data()
    {
        // One string column selects the whole kind of fault, and the test sorts it out by its
        // form: empty leaves the middleware's own answer, "drop" cuts the connection, a leading
        // bracket or brace is a body sent with status 200, and anything else is read as a status
        // number.
        QTest::addColumn<QString>("fault"); // "", "drop", an HTTP status or the body of a 200
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown code: not found") << "" << "Barang Tidak Ditemukan" << "Barang tidak ditemukan: XYZ";
        QTest::newRow("no reply: middleware unreachable or too slow")
            << "drop" << "Middleware Tidak Terhubung"
            << "Middleware tidak dapat dihubungi atau terlalu lama menjawab.\n"
               "Barang XYZ belum ditambahkan. Periksa jaringan, lalu coba lagi.";
        QTest::newRow("server error: its reason, not \"not found\"")
            << "503" << "Gagal Memuat Barang" << "Barang XYZ belum ditambahkan: upstream busy";
        const QString noItem = QStringLiteral("Barang tidak ditemukan: XYZ\n\nJawaban server tidak berisi data barang.");
        // An empty list and an empty object end like an unknown code, but the text carries a
        // second paragraph, so a reply without an item can be told from a plain 404.
        QTest::newRow("200 []: not found, and why") << "[]" << "Barang Tidak Ditemukan" << noItem;
        QTest::newRow("200 {}: not found, and why") << "{}" << "Barang Tidak Ditemukan" << noItem;
        QTest::newRow("200 object without a barcode: not found, and why")
            << R"({"id":5,"name":"Teh"})" << "Barang Tidak Ditemukan" << noItem;
        // A reply for another scan (a kept connection once handed one over) is not this item.
        QTest::newRow("200 with another item's record: not found, and why")
            << R"({"id":9304,"code":"ZPLU9304","barcode":"ZT-TEH-01","name":"Teh Melati Zeta","sell_price":10000})"
            << "Barang Tidak Ditemukan"
            << "Barang tidak ditemukan: XYZ\n\nJawaban server untuk XYZ berisi barang lain: ZT-TEH-01 Teh Melati Zeta.";
        // The list holds XYZ1, which merely begins with the scanned XYZ. A code has to match as a
        // whole; a prefix match would sell the wrong item.
        QTest::newRow("200 with a record known by other codes only: not found, and why")
            << R"({"id":9304,"code":"ZPLU9304","barcode":"ZT-TEH-01","name":"Teh Melati Zeta","barcodes":["XYZ1"]})"
            << "Barang Tidak Ditemukan"
            << "Barang tidak ditemukan: XYZ\n\nJawaban server untuk XYZ berisi barang lain: ZT-TEH-01 Teh Melati Zeta.";
    }
    void failedLookupKeepsTheEntrySelected()
    {
        QFETCH(QString, fault);
        QFETCH(QString, title);
        QFETCH(QString, text);
        CashierWidget *tab = m_fx->openTab();
        if (!fault.isEmpty()) {
            const bool body = fault.startsWith(QLatin1Char('[')) || fault.startsWith(QLatin1Char('{'));
            ScriptedReply reply;
            reply.dropConnection = fault == "drop";
            // "drop" and a body are no numbers, and toInt() would turn them into status 0, hence
            // the fixed 200 for both.
            reply.status = fault == "drop" || body ? 200 : fault.toInt();
            reply.body = body ? fault.toUtf8() : QByteArray(R"({"detail":"upstream busy"})");
            m_fx->server().script(QStringLiteral("GET"), QStringLiteral("/api/v1/items/XYZ/cashier"), reply);
        }
        ModalResponder responder;
        // The answer is queued before the scan, because the box is modal and the scan does not
        // come back until it is closed.
        responder.pressButton(QStringLiteral("OK"));
        m_fx->scan(QStringLiteral("5*XYZ"));
        QCOMPARE(responder.shown().size(), 1);
        QCOMPARE(responder.last().title, title);
        QCOMPARE(responder.last().text, text);
        QLineEdit *code = tab->itemEntryFields()->codeEdit();
        QCOMPARE(code->text(), QStringLiteral("5*XYZ"));
        // The whole entry stays selected, the quantity prefix included, so the next scan types
        // over it instead of being appended to "5*XYZ".
        QCOMPARE(code->selectedText(), QStringLiteral("5*XYZ"));
        QCOMPARE(tab->itemTable()->rowCount(), 0);
        // A refused item does not start the sale: the number field is still at "Ready", whereas
        // after an accepted first item it holds a receipt number or "Error".
        QCOMPARE(m_fx->saleNumber(), QStringLiteral("Ready"));
    }

    // The lookup matches the barcode, then the item code; a reply may name further codes of the item.
    void replyNamingTheScannedCodeIsTaken_data()
    {
        // The line column is the barcode the grid has to show. It comes from the item record and
        // not from what was typed: entering ZPLU9304 gives the line ZT-TEH-01.
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QByteArray>("reply"); // empty: the middleware's own answer
        QTest::addColumn<QString>("line");
        QTest::newRow("by its barcode") << "ZT-KOPI-01" << QByteArray() << "ZT-KOPI-01";
        QTest::newRow("by its item code") << "ZPLU9304" << QByteArray() << "ZT-TEH-01";
        QTest::newRow("among the codes the reply says it is known by")
            << "8990009"
            << QByteArray(R"({"id":9304,"code":"ZPLU9304","barcode":"ZT-TEH-01","name":"Teh Melati Zeta",)"
                          R"("sell_price":10000,"barcodes":["8990008","8990009"]})")
            << "ZT-TEH-01";
        // The further codes may come as plain strings or as objects with a "barcode" field; both
        // forms have to be searched for the scanned code.
        QTest::newRow("among them as objects") << "8990009"
            << QByteArray(R"({"id":9304,"code":"ZPLU9304","barcode":"ZT-TEH-01","name":"Teh Melati Zeta",)"
                          R"("sell_price":10000,"barcodes":[{"barcode":"8990009"}]})")
            << "ZT-TEH-01";
        // The comparison ignores case and surrounding blanks, but the stored barcode is not
        // tidied: the line keeps the blank at its end.
        QTest::newRow("stored with blanks and in other letters: the same item") << "zt-teh-01"
            << QByteArray(R"({"id":9304,"code":"ZPLU9304","barcode":"ZT-TEH-01 ","name":"Teh Melati Zeta",)"
                          R"("sell_price":10000})")
            << "ZT-TEH-01 ";
    }
    void replyNamingTheScannedCodeIsTaken()
    {
        QFETCH(QString, scanned);
        QFETCH(QByteArray, reply);
        QFETCH(QString, line);
        CashierWidget *tab = m_fx->openTab();
        if (!reply.isEmpty())
            m_fx->scriptJson(QStringLiteral("GET"), QStringLiteral("/api/v1/items/%1/cashier").arg(scanned), reply);
        m_fx->scan(scanned);
        QCOMPARE(m_fx->gridBarcodes(), QStringList{line});
        QCOMPARE(tab->itemEntryFields()->codeEdit()->text(), QString());
    }

    // A missing receipt number must not stop the sale. The item is added all the same, and the
    // next item's scan repeats the request.
    void failedReceiptNumberIsAskedAgain()
    {
        CashierWidget *tab = m_fx->openTab();
        ScriptedReply failure;
        failure.status = 503;
        failure.body = R"({"detail":"sequence locked"})";
        // The script is used up by the first request, so the second one reaches the middleware's
        // own route and gets a real number.
        failure.times = 1;
        m_fx->server().script(QStringLiteral("POST"), kNextNumberPath, failure);
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        QCOMPARE(m_fx->saleNumber(), QStringLiteral("Error"));
        QVERIFY(tab->posReference().isEmpty());
        QCOMPARE(tab->itemTable()->rowCount(), 1); // the sale goes on without a number

        m_fx->scan(QStringLiteral("ZT-GULA-01"));
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kNextNumberPath).size(), 2);
        QVERIFY(m_fx->saleNumber().startsWith(QStringLiteral("POS")));
        m_fx->scan(QStringLiteral("ZT-BERAS-01"));
        // Still 2 after the third item: once the sale has a number, later items ask for none.
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("POST"), kNextNumberPath).size(), 2);
    }

    // The length is taken without the blanks around the entry: "  KO  " has six characters but
    // counts as two and opens the search, while three characters are looked up as a code.
    void shortEntryOpensTheSearch_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("search");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("two characters") << "KO" << true;
        QTest::newRow("two characters in blanks") << "  KO  " << true;
        QTest::newRow("three characters are a code") << "ABC" << false;
    }
    void shortEntryOpensTheSearch()
    {
        QFETCH(QString, entry);
        QFETCH(bool, search);
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        ModalResponder responder;
        if (!search)
            responder.pressButton(QStringLiteral("OK")); // "ABC" is unknown
        m_fx->scan(entry);
        QCOMPARE(dialogs->searches, search ? 1 : 0);
        // The request count shows that the two ways exclude each other: an entry that opens the
        // search is not sent to the item lookup as well, and a code is looked up once.
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/items/ABC/cashier")).size(),
                 search ? 0 : 1);
        // No search result was set for the scripted dialog, so nothing is chosen and the entry
        // stays exactly as typed, blanks included.
        if (search)
            QCOMPARE(tab->itemEntryFields()->codeEdit()->text(), entry);
    }

    void searchResultIsFetchedAndOpenedForEditing()
    {
        CashierWidget *tab = m_fx->openTab();
        auto dialogs = m_fx->fakeDialogs(tab);
        // The id is empty and the title holds no code, so the barcode can be taken just from the
        // description text. Its price of 1 differs from the real 15.000 on purpose of the check
        // below: a line built from this text instead of the fetched record would show it.
        dialogs->searchResult = {QVariantMap{{"id", ""},
                                             {"title", "Gula Pasir Zeta 1 kg"},
                                             {"description", "Barcode: ZT-GULA-01 | Sell price: 1 | UOM: kg"}}};
        m_fx->scan(QStringLiteral("10*"));   // quantity kept for the next item, nothing fetched
        QCOMPARE(tab->itemTable()->rowCount(), 0);
        m_fx->scan(QStringLiteral("GU"));
        QCOMPARE(dialogs->searches, 1);
        // The cashier record of the item is fetched: the middleware's price, not the description's.
        // 10 x 15.000 reaches the demo store's 5 % order discount from Rp 100.000.
        QCOMPARE(m_fx->gridBarcodes(), (QStringList{"ZT-GULA-01", "DISCOUNT_904"}));
        // The 10 entered by itself before the search has been applied to the item chosen in it.
        QCOMPARE(tab->itemTable()->getItemQty(0), 10.0);
        QCOMPARE(tab->itemTable()->getItemPrice(0), 15000.0);
        // An item from the search is opened for editing, with its row current and the quantity
        // field focused; it does not get the colour of a scanned row.
        QVERIFY(tab->itemTable()->table()->item(0, 1)->background().color() != QColor(ItemTable::HIGHLIGHT_COLOR));
        QTRY_COMPARE(tab->itemEntryFields()->qtyEdit()->hasFocus(), true);
        QCOMPARE(tab->itemEntryFields()->codeEdit()->text(), QStringLiteral("ZT-GULA-01"));
        QCOMPARE(tab->itemTable()->currentRow(), 0);
    }

    // Two limits are tested from both sides. A decimal quantity depends on the item, with 0.001 as
    // the smallest accepted, and a quantity above 1000 needs a Yes. A quantity of 0 in the table
    // means that the entry is refused and must remain in CODE.
    void quantityChecks_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("answer"); // empty: no box expected
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<double>("quantity"); // 0: nothing added
        QTest::addColumn<QStringList>("rows");
        // Shared by the refused rows: the grid stays empty, without a line of quantity 0 and
        // without a discount line.
        const QStringList none;
        // From Rp 100.000 the demo store's 5 % order discount adds its line.
        const QStringList kopiDiscounted{"ZT-KOPI-01", "DISCOUNT_904"};
        QTest::newRow("decimal quantity of a whole-unit item")
            << "1.5*ZT-KOPI-01" << "OK" << "This product does not allow decimal quantities." << 0.0 << none;
        QTest::newRow("decimal quantity where allowed")
            << "1.5*ZT-BERAS-01" << "" << "" << 1.5 << QStringList{"ZT-BERAS-01"};
        QTest::newRow("decimal comma where allowed")
            << "1,5*ZT-BERAS-01" << "" << "" << 1.5 << QStringList{"ZT-BERAS-01"};
        QTest::newRow("decimal comma of a whole-unit item")
            << "1,5*ZT-KOPI-01" << "OK" << "This product does not allow decimal quantities." << 0.0 << none;
        // 0,0001 is a valid number and the item allows decimals, so it fails on the limit alone.
        // The message repeats the quantity with the comma as typed.
        QTest::newRow("decimal comma below the smallest quantity")
            << "0,0001*ZT-BERAS-01" << "OK" << "Quantity 0,0001 is not accepted: the smallest quantity is 0.001."
            << 0.0 << none;
        // 1000 itself is still accepted without a question and 1001 is the first to ask. 1000 x
        // 12.500 is far above Rp 100.000, so the discount line comes too.
        QTest::newRow("1000 needs no confirmation") << "1000*ZT-KOPI-01" << "" << "" << 1000.0 << kopiDiscounted;
        QTest::newRow("above 1000 confirmed") << "1001*ZT-KOPI-01" << "Yes" << "" << 1001.0 << kopiDiscounted;
        QTest::newRow("above 1000 refused") << "1001*ZT-KOPI-01" << "No" << "" << 0.0 << none;
        QTest::newRow("above 1000, Escape is No") << "5000*ZT-KOPI-01" << "Esc" << "" << 0.0 << none;
    }
    void quantityChecks()
    {
        QFETCH(QString, entry);
        QFETCH(QString, answer);
        QFETCH(QString, boxText);
        QFETCH(double, quantity);
        QFETCH(QStringList, rows);
        CashierWidget *tab = m_fx->openTab();
        ModalResponder responder;
        if (answer == QLatin1String("Esc"))
            responder.pressKey(Qt::Key_Escape);
        else if (!answer.isEmpty())
            responder.pressButton(answer);
        m_fx->scan(entry);
        // Exactly one box, or none: an entry must not ask twice, and a row without an answer fails
        // if a box appears after all.
        QCOMPARE(responder.shown().size(), answer.isEmpty() ? 0 : 1);
        if (!boxText.isEmpty())
            QCOMPARE(responder.last().text, boxText);
        QCOMPARE(m_fx->gridBarcodes(), rows);
        // The item is always in row 0, because a discount line is placed after it. In a refused
        // row there is no row 0 to read, so the entry field is checked instead.
        if (quantity > 0)
            QCOMPARE(tab->itemTable()->getItemQty(0), quantity);
        else
            QCOMPARE(tab->itemEntryFields()->codeEdit()->text(), entry);
    }

    // A scan made while another waits must neither be lost nor overtake it. The two later scans
    // come from timers that fire inside the first one's wait, so they enter the tab again while it
    // is busy.
    void scansDuringASlowFetchAreQueuedInOrder()
    {
        CashierWidget *tab = m_fx->openTab();
        m_fx->scan(QStringLiteral("ZT-BERAS-01")); // receipt number taken before the slow part
        for (const QString &barcode : {QStringLiteral("ZT-KOPI-01"), QStringLiteral("ZT-GULA-01"), QStringLiteral("ZT-TEH-01")})
            m_fx->delayItem(barcode, 300);
        // Both timers are set before the slow scan starts, since that call does not return until
        // its wait is over. At 50 and 100 ms they fall well inside the 300 ms delay of the first
        // reply.
        QTimer::singleShot(50, tab, [&] { m_fx->scan(QStringLiteral("ZT-GULA-01")); });
        QTimer::singleShot(100, tab, [&] { m_fx->scan(QStringLiteral("ZT-TEH-01")); });
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        // Queued scans may still be running when the first call returns, so the row count is
        // waited for: the line from before plus three.
        QTRY_COMPARE(tab->itemTable()->rowCount(), 4);
        QCOMPARE(m_fx->gridBarcodes(),
                 (QStringList{"ZT-BERAS-01", "ZT-KOPI-01", "ZT-GULA-01", "ZT-TEH-01"}));
        // Quantity 1 in all four rows shows that no queued scan was carried out twice; a repeat
        // would raise the quantity and leave the row count as it is.
        for (int row = 0; row < 4; ++row)
            QCOMPARE(tab->itemTable()->getItemQty(row), 1.0);
        QVERIFY(!tab->isBusy());
    }

    // A scanner types the next code while the tab still waits for the
    // middleware: every key must reach CODE, in order, and Enter queue the
    // entry it ends; a code left unfinished stays in CODE.
    void keysTypedWhileAScanWaitsReachTheEntry_data()
    {
        QTest::addColumn<QString>("first");            // scanned first; its item reply is held back
        QTest::addColumn<QString>("duringFetch");      // typed while that item is fetched
        QTest::addColumn<QString>("duringEvaluation"); // typed while its promotions are evaluated
        QTest::addColumn<QStringList>("lines");        // barcode x quantity of the grid afterwards
        QTest::addColumn<QString>("codeAfter");
        QTest::addColumn<int>("notFoundBoxes");

        const QStringList kopiGula{"ZT-KOPI-01 x1", "ZT-GULA-01 x1"};
        QTest::newRow("barcode and Enter while the item is fetched")
            << "ZT-KOPI-01" << "ZT-GULA-01\n" << "" << kopiGula << "" << 0;
        QTest::newRow("barcode and Enter while the promotions are evaluated")
            << "ZT-KOPI-01" << "" << "ZT-GULA-01\n" << kopiGula << "" << 0;
        // The keys of one code arrive in two different waits and must join in CODE: ZT-GU and
        // LA-01 give ZT-GULA-01. Clearing the field between the waits would leave LA-01.
        QTest::newRow("one barcode typed across both waits")
            << "ZT-KOPI-01" << "ZT-GU" << "LA-01\n" << kopiGula << "" << 0;
        // Two entries are completed by their Enter and become lines. The third, 3*ZT-B, has none,
        // so it is not looked up and must stay in the field for the cashier to finish.
        QTest::newRow("two barcodes and an unfinished third")
            << "ZT-KOPI-01" << "ZT-GULA-01\nZT-T" << "EH-01\n3*ZT-B"
            << QStringList{"ZT-KOPI-01 x1", "ZT-GULA-01 x1", "ZT-TEH-01 x1"} << "3*ZT-B" << 0;
        QTest::newRow("unknown code, the next one typed while it is fetched")
            << "ZT-NONE-99" << "2*ZT-GULA-01\n" << "" << QStringList{"ZT-GULA-01 x2"} << "" << 1;
        // After a failed lookup the failed code normally stays in CODE. Here the cashier has typed
        // on, and the newer text has to win over ZT-NONE-99.
        QTest::newRow("unknown code, the next one unfinished")
            << "ZT-NONE-99" << "ZT-GU" << "" << QStringList{} << "ZT-GU" << 1;
    }

    void keysTypedWhileAScanWaitsReachTheEntry()
    {
        QFETCH(QString, first);
        QFETCH(QString, duringFetch);
        QFETCH(QString, duringEvaluation);
        QFETCH(QStringList, lines);
        QFETCH(QString, codeAfter);
        QFETCH(int, notFoundBoxes);

        CashierWidget *tab = m_fx->openTab();
        ModalResponder responder;
        for (int i = 0; i < notFoundBoxes; ++i)
            responder.pressButton(QStringLiteral("OK"));
        // The unknown code needs its own delayed 404. An immediate one could end the wait before
        // the keys have been typed.
        if (first == QLatin1String("ZT-NONE-99")) {
            ScriptedReply notFound;
            notFound.status = 404;
            notFound.body = R"({"detail":"Item not found"})";
            notFound.delayMs = 300;
            m_fx->server().script(QStringLiteral("GET"), QStringLiteral("/api/v1/items/ZT-NONE-99/cashier"), notFound);
        } else {
            m_fx->delayItem(first, 300);
        }
        // The engine's wait: keys typed while it runs arrive inside it.
        bool evaluated = false;
        // The evaluator runs inside the tab's wait, so keys sent from it arrive in the middle of
        // the evaluation. The flag is set before the keys are typed, because an Enter among them
        // can lead to a further evaluation, which must not type them again.
        tab->setPromotionEvaluator([&](const QVariantList &, double, int) {
            if (!std::exchange(evaluated, true))
                m_fx->typeKeys(duringEvaluation);
            return QVariantMap();
        });

        // The code goes in without its Enter, then the timer is set, and then Enter starts the
        // scan. Set earlier, the timer could fire while the tab is still idle; set after Enter, it
        // would miss the wait.
        m_fx->typeKeys(first);
        // Fires in the first wait after Enter: the item fetch.
        QTimer::singleShot(0, tab, [&] {
            // A failed check inside the lambda leaves just the lambda. The test is marked as
            // failed but goes on, without the keys of the first wait.
            QVERIFY(tab->isBusy());
            m_fx->typeKeys(duringFetch);
        });
        m_fx->typeKeys(QStringLiteral("\n"));

        QTRY_VERIFY(!tab->isBusy());
        QCOMPARE(responder.shown().size(), notFoundBoxes);
        if (notFoundBoxes > 0)
            QCOMPARE(responder.last().text, QStringLiteral("Barang tidak ditemukan: ZT-NONE-99"));
        // Each row becomes one text such as "ZT-GULA-01 x2", so order, codes and quantities are
        // compared at once and a mismatch names the row.
        QStringList shown;
        for (int row = 0; row < tab->itemTable()->rowCount(); ++row)
            shown << QStringLiteral("%1 x%2").arg(tab->itemTable()->getItemBarcode(row)).arg(tab->itemTable()->getItemQty(row));
        QCOMPARE(shown, lines);
        QCOMPARE(m_fx->codeText(), codeAfter);
        // The focus is read from the window and not from the application, so the check also holds
        // when the window is not the active one.
        QCOMPARE(tab->window()->focusWidget(), static_cast<QWidget *>(tab->itemEntryFields()->codeEdit()));
    }

    // The sold item costs 10.000 in all rows. An unknown tax is not the same as no tax: both sell
    // with tax 0, but the unknown one is announced and loaded again with the next item. The stored
    // tax id changes just when a configured tax was found.
    void taxConfiguration_data()
    {
        QTest::addColumn<QByteArray>("taxes");      // reply of /taxes; empty: 503
        QTest::addColumn<QByteArray>("taxSetting"); // reply of /integration/tax-settings; empty: 503
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("taxText");  // "Tax:" after one 10000 item
        QTest::addColumn<QString>("dueText");  // amount due
        QTest::addColumn<int>("storedTaxId");  // "application/tax_id" afterwards (stored 9 before)
        // Contained in the price: 10000 x 11 / 111 = 990.99, shown as 991, and the amount due
        // stays 10.000. The next row puts the same 11 % on top: 1.100 and 11.100.
        QTest::newRow("percent included")
            << QByteArray(R"([{"id":2,"name":"PPN","amount":11,"amount_type":"percent","price_include":true}])")
            << QByteArray(R"({"tax_id":2})") << true << "991 (incl)" << "10.000" << 2;
        QTest::newRow("percent excluded")
            << QByteArray(R"([{"id":2,"name":"PPN","amount":11,"amount_type":"percent","price_include":false}])")
            << QByteArray(R"({"tax_id":2})") << true << "1.100" << "11.100" << 2;
        // The amount type is compared without regard to case, and a fixed tax is an amount of
        // money: 500 on top of 10.000, not 500 %.
        QTest::newRow("FIXED in capitals, excluded")
            << QByteArray(R"([{"id":2,"name":"Retribusi","amount":500,"amount_type":"FIXED","price_include":false}])")
            << QByteArray(R"({"tax_id":2})") << true << "500" << "10.500" << 2;
        // The settings service fills a missing "price_include" with false before the tab sees it.
        QTest::newRow("missing price_include from the middleware")
            << QByteArray(R"([{"id":2,"name":"PPN","amount":11,"amount_type":"percent"}])")
            << QByteArray(R"({"tax_id":2})") << true << "1.100" << "11.100" << 2;
        QTest::newRow("unknown amount type is percent")
            << QByteArray(R"([{"id":2,"name":"PPN","amount":10,"amount_type":"","price_include":false}])")
            << QByteArray(R"({"tax_id":2})") << true << "1.000" << "11.000" << 2;
        // Tax A is passed over for its id, then B and C share the id 2. The first match gives 10 %
        // = 1.000; taking the last would give 2.000.
        QTest::newRow("two taxes with one id: the first")
            << QByteArray(R"([{"id":3,"name":"A","amount":5,"price_include":false},)"
                          R"({"id":2,"name":"B","amount":10,"price_include":false},)"
                          R"({"id":2,"name":"C","amount":20,"price_include":false}])")
            << QByteArray(R"({"tax_id":2})") << true << "1.000" << "11.000" << 2;
        // Id 0 is a valid setting for selling without tax, so the tax counts as known, no notice
        // appears and nothing is asked again. The stored 9 is left alone.
        QTest::newRow("no tax configured sells without tax")
            << QByteArray(R"([{"id":2,"name":"PPN","amount":11}])") << QByteArray(R"({"tax_id":0})") << true << "0" << "10.000"
            << 9;
        // The list and the setting both load, but id 5 is not in the list. That counts as unknown,
        // so a wrong setting is reported instead of passing as a sale without tax.
        QTest::newRow("configured id missing from the list")
            << QByteArray(R"([{"id":2,"name":"PPN","amount":11}])") << QByteArray(R"({"tax_id":5})") << false << "0" << "10.000"
            << 9;
        QTest::newRow("taxes fail to load") << QByteArray() << QByteArray(R"({"tax_id":2})") << false << "0"
                                            << "10.000" << 9;
        QTest::newRow("tax id fails to load")
            << QByteArray(R"([{"id":2,"name":"PPN","amount":11}])") << QByteArray() << false << "0" << "10.000" << 9;
    }
    void taxConfiguration()
    {
        QFETCH(QByteArray, taxes);
        QFETCH(QByteArray, taxSetting);
        QFETCH(bool, known);
        QFETCH(QString, taxText);
        QFETCH(QString, dueText);
        QFETCH(int, storedTaxId);
        // A stored id that is in none of the replies, so afterwards 2 shows that the tab wrote the
        // configured one and 9 that it kept the old. It has to be set before the tab opens, as do
        // the two replies, which are fetched on opening.
        m_fx->setStoredTaxId(9);
        m_fx->scriptJson(QStringLiteral("GET"), QStringLiteral("/api/v1/taxes"), taxes);
        m_fx->scriptJson(QStringLiteral("GET"), QStringLiteral("/api/v1/integration/tax-settings"), taxSetting);
        CashierWidget *tab = m_fx->openTab();
        QCOMPARE(tab->isTaxKnown(), known);
        QCOMPARE(m_fx->storedTaxId(), storedTaxId);
        if (!known)
            QCOMPARE(m_fx->infoTitles().contains(QStringLiteral("Pajak belum dimuat")), true);

        // Opening the tab has already asked for the taxes, so the requests of the scan are counted
        // as a difference from here.
        const int taxRequests = m_fx->server().requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/taxes")).size();
        m_fx->scan(QStringLiteral("ZT-TEH-01")); // 10000
        QCOMPARE(m_fx->totals().value(3), taxText);
        QCOMPARE(m_fx->totals().value(4), dueText);
        // The line carries its own tax as well as the total; the two must agree on whether there
        // is any.
        QCOMPARE(tab->itemTable()->getItemData(0).value(QStringLiteral("tax")).toDouble() > 0,
                 taxText != QLatin1String("0"));
        // An unknown tax is asked again with the next item.
        QCOMPARE(m_fx->server().requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/taxes")).size(),
                 taxRequests + (known ? 0 : 1));
    }

    // Hands the tab its tax records directly, bypassing the settings service that fills in a
    // missing "price_include". The tab by itself takes the missing field as included, the opposite
    // of what the row with the middleware's reply gives.
    void taxRecordWithoutPriceIncludeIsIncluded()
    {
        CashierWidget *tab = m_fx->openTab();
        tab->onTaxesLoaded({QVariantMap{{"id", 4}, {"name", "PB1"}, {"amount", 10}}});
        // The id is handed over after the list it is looked up in. The result replaces the tax
        // loaded when the tab opened: 10000 x 10 / 110 = 909.09, shown as 909.
        tab->onConfiguredTaxIdLoaded(4);
        QVERIFY(tab->cartService()->pricesIncludeTax());
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        QCOMPARE(m_fx->totals().value(3), QStringLiteral("909 (incl)"));
        QCOMPARE(m_fx->storedTaxId(), 4);
    }

    void unknownTaxIsLoadedWithTheNextItem()
    {
        ScriptedReply down;
        down.status = 503;
        // One failure covers the load on opening. The request that comes with the first item is
        // answered normally, so that same item is already sold with its tax.
        down.times = 1;
        m_fx->server().script(QStringLiteral("GET"), QStringLiteral("/api/v1/taxes"), down);
        CashierWidget *tab = m_fx->openTab();
        QVERIFY(!tab->isTaxKnown());
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        QVERIFY(tab->isTaxKnown());
        QCOMPARE(m_fx->totals().value(3), QStringLiteral("991 (incl)"));
        // The line keeps the tax unrounded, 990.99..., while the total above shows 991.
        QCOMPARE(tab->itemTable()->getItemData(0).value(QStringLiteral("tax")).toDouble(), 11 * 10000.0 / 111);
    }

    // Each row gives one promotion and the cart it must lead to. The cart is the same in all rows:
    // two ZT-KOPI-01 for 25.000 and one ZT-TEH-01 for 10.000. The discounts column covers all grid
    // rows, reward rows included, and these carry 0 because their amount is in the price.
    void promotionResults_data()
    {
        QTest::addColumn<QVariantMap>("promotion");
        QTest::addColumn<QStringList>("barcodes");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<double>>("discounts");
        // Base for the next two rows. With trigger barcodes given, the 2.500 go to the lines with
        // those codes and no reward row is added.
        const QVariantMap lineDiscount{{"program_id", 7},
                                       {"program_name", "Kopi Hemat"},
                                       {"reward_type", "discount"},
                                       {"apply_as_line_discount", true},
                                       {"is_stackable", true},
                                       {"trigger_product_barcodes", QStringList{"ZT-KOPI-01"}},
                                       {"qualifying_subtotal", 25000.0},
                                       {"discount_type", "percentage"},
                                       {"program_sequence", 1},
                                       {"reward_line", QVariantMap{{"is_reward_line", true}, {"discount_amount", 2500.0}}}};
        QTest::newRow("stacked line discount on its trigger lines")
            << lineDiscount << QStringList{"ZT-KOPI-01", "ZT-TEH-01"}
            << QStringList{"[*] Kopi Tubruk Zeta", "Teh Melati Zeta"} << QList<double>{2500, 0};
        // A copy, so the changes below do not reach the first row. Without triggers the discount
        // is shared by line value: 3500 x 25000 / 35000 = 2500 and 3500 x 10000 / 35000 = 1000.
        QVariantMap percent = lineDiscount;
        percent.insert("is_stackable", false);
        percent.insert("trigger_product_barcodes", QStringList());
        percent.insert("qualifying_subtotal", 35000.0);
        percent.insert("reward_line", QVariantMap{{"is_reward_line", true}, {"discount_amount", 3500.0}});
        QTest::newRow("percent discount spread over every line")
            << percent << QStringList{"ZT-KOPI-01", "ZT-TEH-01"}
            << QStringList{"[*] Kopi Tubruk Zeta", "[*] Teh Melati Zeta"} << QList<double>{2500, 1000};

        // This reward becomes a row of its own, with a barcode made from discount_line_product_id.
        // It names a trigger barcode too, but is_order_based wins and puts the row at the end.
        const QVariantMap orderReward{{"is_reward_line", true},  {"discount_line_product_id", 501},
                                      {"reward_id", 31},         {"price_unit", -3500.0},
                                      {"discount_amount", 3500.0}, {"reward_identifier_code", "ORD-501"},
                                      {"trigger_product_barcode", "ZT-KOPI-01"}, {"is_order_based", true}};
        const QVariantMap order{{"program_id", 8}, {"program_name", "Belanja Hemat"}, {"reward_line", orderReward}};
        QTest::newRow("order discount at the end")
            << order << QStringList{"ZT-KOPI-01", "ZT-TEH-01", "DISCOUNT_501"}
            << QStringList{"Kopi Tubruk Zeta", "Teh Melati Zeta", "Discount: Belanja Hemat"} << QList<double>{0, 0, 0};
        QVariantMap afterTrigger = order;
        QVariantMap triggered = orderReward;
        // With this flag off, the same reward goes directly behind the row of its trigger barcode,
        // between the two products.
        triggered.insert("is_order_based", false);
        afterTrigger.insert("reward_line", triggered);
        QTest::newRow("order discount after its trigger")
            << afterTrigger << QStringList{"ZT-KOPI-01", "DISCOUNT_501", "ZT-TEH-01"}
            << QStringList{"Kopi Tubruk Zeta", "Discount: Belanja Hemat", "Teh Melati Zeta"} << QList<double>{0, 0, 0};
        QVariantMap noProduct = order;
        QVariantMap withoutProduct = orderReward;
        // A discount row needs a product to be booked on. With id 0 the reward is left out
        // altogether, and its amount is not moved to the sold lines either.
        withoutProduct.insert("discount_line_product_id", 0);
        noProduct.insert("reward_line", withoutProduct);
        QTest::newRow("order discount without a discount product adds nothing")
            << noProduct << QStringList{"ZT-KOPI-01", "ZT-TEH-01"}
            << QStringList{"Kopi Tubruk Zeta", "Teh Melati Zeta"} << QList<double>{0, 0};

        // The shown name drops the leading code in brackets: "[FD] Potongan Teh" becomes "Potongan
        // Teh". The trigger is the second product, so the row ends up last without being
        // order-based.
        const QVariantMap fixedReward{{"is_reward_line", true},
                                      {"discount_line_product_id", 502},
                                      {"price_unit", -2000.0},
                                      {"reward_identifier_code", "FIX-502"},
                                      {"reward_product_name", "[FD] Potongan Teh"},
                                      {"trigger_product_barcode", "ZT-TEH-01"},
                                      {"is_fixed_discount", true}};
        QTest::newRow("fixed discount after its trigger")
            << QVariantMap{{"program_id", 9}, {"program_name", "Teh"}, {"reward_type", "product"}, {"reward_line", fixedReward}}
            << QStringList{"ZT-KOPI-01", "ZT-TEH-01", "FIXED_DISCOUNT_502"}
            << QStringList{"Kopi Tubruk Zeta", "Teh Melati Zeta", "Potongan Teh"} << QList<double>{0, 0, 0};

        // A gift with a price makes two rows, the product at 10.000 and a discount of the same
        // amount behind it. The repeated words in the name are cut down: "Sabun" for the product
        // and "Free Product - Sabun" for the discount.
        const QVariantMap freeReward{{"is_reward_line", true},
                                     {"discount_line_product_id", 503},
                                     {"reward_product_id", 9304},
                                     {"reward_product_price", 10000.0},
                                     {"price_unit", -10000.0},
                                     {"reward_identifier_code", "FREE-1"},
                                     {"reward_product_name", "[X] Free Product - Free Product - Sabun"},
                                     {"trigger_product_barcode", "ZT-KOPI-01"}};
        const QVariantMap free{{"program_id", 10}, {"program_name", "Gratis Sabun"}, {"reward_type", "product"},
                               {"reward_line", freeReward}};
        QTest::newRow("free product with its discount line")
            << free << QStringList{"ZT-KOPI-01", "REWARD_PRODUCT_9304", "PRODUCT_DISCOUNT_503", "ZT-TEH-01"}
            << QStringList{"Kopi Tubruk Zeta", "Sabun", "Free Product - Sabun", "Teh Melati Zeta"}
            << QList<double>{0, 0, 0, 0};
        QVariantMap freeNoPrice = free;
        QVariantMap noPrice = freeReward;
        // At price 0 there is nothing to take off, so the gift stands alone without a discount
        // row. Its name keeps "[X]", because a code in brackets is cut off just when a blank
        // follows it.
        noPrice.insert("reward_product_price", 0.0);
        noPrice.insert("reward_product_name", "[X]Sabun");
        freeNoPrice.insert("reward_line", noPrice);
        QTest::newRow("free product of price 0 alone; a code without a blank stays")
            << freeNoPrice << QStringList{"ZT-KOPI-01", "REWARD_PRODUCT_9304", "ZT-TEH-01"}
            << QStringList{"Kopi Tubruk Zeta", "[X]Sabun", "Teh Melati Zeta"} << QList<double>{0, 0, 0};
        QVariantMap programName = free;
        QVariantMap unnamed = noPrice;
        unnamed.remove("reward_product_name");
        programName.insert("reward_line", unnamed);
        QTest::newRow("free product without names takes the program name")
            << programName << QStringList{"ZT-KOPI-01", "REWARD_PRODUCT_9304", "ZT-TEH-01"}
            << QStringList{"Kopi Tubruk Zeta", "Gratis Sabun", "Teh Melati Zeta"} << QList<double>{0, 0, 0};
        QVariantMap notReward = free;
        QVariantMap marked = freeReward;
        // The rest of the reward is complete, so this flag alone decides: without it neither the
        // gift nor its discount enters the cart.
        marked.insert("is_reward_line", false);
        notReward.insert("reward_line", marked);
        QTest::newRow("a reward line not marked as one is skipped")
            << notReward << QStringList{"ZT-KOPI-01", "ZT-TEH-01"}
            << QStringList{"Kopi Tubruk Zeta", "Teh Melati Zeta"} << QList<double>{0, 0};
    }
    // Feeds the same promotion into three evaluations, one for each scan and one called directly,
    // and checks that the cart is rebuilt and not added to.
    void promotionResults()
    {
        QFETCH(QVariantMap, promotion);
        QFETCH(QStringList, barcodes);
        QFETCH(QStringList, names);
        QFETCH(QList<double>, discounts);
        CashierWidget *tab = m_fx->openTab();
        QList<double> bases;
        // Records the subtotal handed to it before answering. The answer does not depend on the
        // cart, so any growth between evaluations comes from the tab.
        tab->setPromotionEvaluator([&](const QVariantList &, double subtotal, int) {
            bases.append(subtotal);
            return QVariantMap{{"applicable_promotions", QVariantList{promotion}}};
        });
        m_fx->scan(QStringLiteral("2*ZT-KOPI-01"));
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        tab->evaluatePromotions(); // a second evaluation gives the same cart
        QCOMPARE(m_fx->gridBarcodes(), barcodes);
        QList<double> shownDiscounts;
        QStringList shownNames;
        for (int row = 0; row < tab->itemTable()->rowCount(); ++row) {
            shownNames.append(tab->itemTable()->table()->item(row, 1)->text());
            shownDiscounts.append(tab->itemTable()->getItemDiscount(row));
            // Grid rows and cart lines are addressed by the same index elsewhere, so inserted
            // reward rows have to stand at the same place in both.
            QCOMPARE(tab->itemTable()->getItemBarcode(row), tab->cartService()->getItemAt(row).barcode);
        }
        QCOMPARE(shownNames, names);
        QCOMPARE(shownDiscounts, discounts);
        // Reward lines never count towards the base: the same base on every evaluation.
        QCOMPARE(bases, (QList<double>{25000, 35000, 35000}));
        // The scanned row keeps the highlight through the rebuild.
        const int teh = tab->cartService()->findItemByBarcode(QStringLiteral("ZT-TEH-01"));
        QCOMPARE(tab->itemTable()->table()->item(teh, 1)->background().color(), QColor(ItemTable::HIGHLIGHT_COLOR));
        QCOMPARE(m_fx->totals().value(5), QString::number(barcodes.size()));
    }

    // Covers the parts of an evaluation's answer that do not become reward rows, and a voucher
    // line that did not come from the evaluation and must therefore survive it.
    void shortfallsPointsAndVoucherLines()
    {
        CashierWidget *tab = m_fx->openTab();
        // 8 pieces qualify but the quota covers 5, so this one is reported as a shortfall. In the
        // second promotion 5 of 5 are covered, and the entry that is no map is skipped; one
        // shortfall is left.
        const QVariantMap limited{{"program_name", "Kuota Kopi"}, {"limit_quantity", true}, {"qualifying_qty", 8.0},
                                  {"effective_qty", 5.0}, {"remaining_qty", 5.0}};
        const QVariantMap covered{{"program_name", "Kuota Teh"}, {"limit_quantity", true}, {"qualifying_qty", 5.0},
                                  {"effective_qty", 5.0}, {"remaining_qty", 9.0}};
        // Captured by reference in the evaluator, so changing it later changes the answer of the
        // next evaluation without setting a new one.
        double points = 12.7;
        tab->setPromotionEvaluator([&](const QVariantList &, double, int) {
            return QVariantMap{{"applicable_promotions", QVariantList{limited, covered, QStringLiteral("no map")}},
                               {"earned_points", points}};
        });
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        // Put straight into the cart. Both the evaluation that follows and the one with 0 points
        // rebuild the promotion rows around it.
        tab->cartService()->addRewardItem(QVariantMap{{"barcode", "VOUCHER_VCR-1_1700000000000"},
                                                      {"name", "Voucher VCR-1"},
                                                      {"price", -5000.0},
                                                      {"coupon_id", 77},
                                                      {"reward_identifier_code", "VOUCHER_VCR-1_1700000000000"}});
        tab->evaluatePromotions();
        QCOMPARE(tab->promoQuotaShortfalls().size(), 1);
        const QVariantMap shortfall = tab->promoQuotaShortfalls().first().toMap();
        QCOMPARE(shortfall.value("program_name").toString(), QStringLiteral("Kuota Kopi"));
        QCOMPARE(shortfall.value("qualifying_qty").toDouble(), 8.0);
        QCOMPARE(shortfall.value("effective_qty").toDouble(), 5.0);
        QCOMPARE(shortfall.value("remaining_qty").toDouble(), 5.0);
        QCOMPARE(tab->earnedPoints(), 12.7);
        QLabel *member = tab->bottomPanel()->memberInfoLabel();
        // The label rounds 12.7 to 13, while earnedPoints() keeps the exact value.
        QCOMPARE(member->text(), QStringLiteral("[+] Earn: +13 pts"));
        QVERIFY(member->isVisible());
        // The voucher line stays through the evaluation.
        QCOMPARE(m_fx->gridBarcodes(), (QStringList{"ZT-TEH-01", "VOUCHER_VCR-1_1700000000000"}));

        // With no points the label is hidden rather than showing +0, and the value of the previous
        // evaluation is not kept.
        points = 0;
        tab->evaluatePromotions();
        QVERIFY(!member->isVisible());
        QCOMPARE(tab->earnedPoints(), 0.0);
    }

    void cartDependentButtonsFollowTheCart()
    {
        CashierWidget *tab = m_fx->openTab();
        const QStringList names{"paymentBtn", "selectItemBtn", "deleteBtn", "cancelBtn"};
        for (const QString &name : names)
            QVERIFY2(!m_fx->button(name)->isEnabled(), qPrintable(name));
        // The product button stays usable with an empty cart, since it is not among the buttons
        // that need a line to work on.
        QVERIFY(m_fx->button(QStringLiteral("productBtn"))->isEnabled());
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        for (const QString &name : names)
            QVERIFY2(m_fx->button(name)->isEnabled(), qPrintable(name));
        // The line is taken out through the cart service and not through a button, so the grid and
        // the buttons have to follow the cart's own change.
        tab->cartService()->removeItem(0);
        for (const QString &name : names)
            QVERIFY2(!m_fx->button(name)->isEnabled(), qPrintable(name));
        QCOMPARE(tab->itemTable()->rowCount(), 0);
    }

    // Closing asks for approval and takes its answer. The refused request is recorded too, so two
    // reasons in the list mean that the second call asked anew instead of reusing the first
    // answer.
    void closingNeedsApproval()
    {
        CashierWidget *tab = m_fx->openTab();
        ApprovalRecorder approvals;
        approvals.approve = false;
        QVERIFY(!tab->requestClose());
        approvals.approve = true;
        QVERIFY(tab->requestClose()); // asked also with an empty cart
        QCOMPARE(approvals.reasons, (QStringList{"Close cashier tab", "Close cashier tab"}));
    }

    // The first tab has to stay, whichever tab is on screen, and a later one goes without asking.
    // Approval is set to refuse, so a close that asked for it would fail here.
    void onlyALaterTabClosesItself()
    {
        ApprovalRecorder approvals;
        approvals.approve = false;
        TwoCashierTabs tabs;
        auto &group = tabs.group;
        CashierWidget *first = tabs.first;
        CashierWidget *second = tabs.second;
        // The second tab is made current before the first is told to close, so the first is kept
        // for its position and not for being the one in view.
        group.setCurrentIndex(1);
        first->closeIfNonMainTab();
        QCOMPARE(group.count(), 2);
        // A QPointer becomes null when its object is deleted. The tab leaves the group at once but
        // may be deleted later from the event loop, hence the waiting check at the end.
        QPointer<CashierWidget> closing(second);
        second->closeIfNonMainTab();
        QCOMPARE(group.count(), 1);
        QCOMPARE(group.currentIndex(), 0);
        QCOMPARE(group.widget(0), first);
        QVERIFY(approvals.reasons.isEmpty());
        QTRY_VERIFY(closing.isNull());
    }

    // The messages are fetched once on opening, limited to 50.
    void infoMessagesAndDegradedPromotions()
    {
        CashierWidget *tab = m_fx->openTab();
        const auto requests = m_fx->server().requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/pos-info-messages"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(MiddlewareFixture::queryItem(requests.first(), QStringLiteral("limit")), QStringLiteral("50"));
        // The signal is raised by hand instead of failing a lookup. The notice may reach the feed
        // after this call returns, so its title is waited for.
        emit tab->promotionCache()->promoFetchDegraded();
        QTRY_VERIFY(m_fx->infoTitles().contains(QStringLiteral("Promo tidak terverifikasi")));
    }

    void logoFallsBackToTheCartIcon()
    {
        CashierWidget *tab = m_fx->openTab();
        QLabel *logo = tab->topPanel()->logoLabel();
        // A label without a logo would have an empty pixmap, so the size is enough to show that
        // the icon took its place.
        QCOMPARE(logo->pixmap().size(), QSize(128, 128));
    }

private:
    static inline const QString kNextNumberPath = QStringLiteral("/api/v1/receipts/next-number");
    // Null before initTestCase() and after cleanupTestCase(), so code in the _data functions must
    // not rely on a tab or on scripted replies.
    std::unique_ptr<CashierTabFixture> m_fx;
};

// Starts the application and runs the slots. The class with Q_OBJECT is declared in a source file,
// so the generated moc code has to be included below it; without it the test does not link.
QTEST_MAIN(TestCashierWidget)
#include "tst_cashierwidget.moc"
