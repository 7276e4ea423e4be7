// The promotions page against the development middleware.

#include "services/promotion/promotionapiservice.h"
#include "ui/widgets/promotionwidget.h"
#include "services/websocket/websocketeventhandler.h"
#include "support/logcapture.h"
#include "support/middlewarefixture.h"
#include "support/modalresponder.h"
#include "ui/common/paginationwidget.h"

#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

using Tillora::DevMiddleware::ScriptedReply;
using Tillora::Services::Promotion::PromotionApiService;
using Tillora::Services::WebSocket::WebSocketEventHandler;
using Tillora::UI::Widgets::PaginationWidget;
using Tillora::UI::Widgets::PromotionWidget;
using namespace Tillora::Test;

namespace {

// The scripted replies and listRequests() share this path, so a test that scripts the list also
// counts requests to the same endpoint.
const QString kListPath = QStringLiteral("/api/v1/loyalty-programs");

// Builds one record for the middleware's store. It is marked active because the page asks with
// activeOnly=true, and its single rule gets the id times 100, so program 3 owns rule 300, which
// points back to program 3.
QJsonObject storedProgram(int id, const QString &name)
{
    return QJsonObject{{"id", id},           {"name", name},          {"program_type", "promotion"},
                       {"trigger", "auto"},  {"active", true},        {"pos_ok", true},
                       {"is_nominative", false}, {"date_from", "2026-01-01"}, {"date_to", "false"},
                       {"rules", QJsonArray{QJsonObject{{"id", id * 100}, {"program_id", id}}}},
                       {"rewards", QJsonArray{}}};
}

// A cell without an item becomes an empty string, so the result has one entry per column and a gap
// does not shift the later texts. A six-column row therefore always compares against six entries.
QStringList rowTexts(const QTableWidget *table, int row)
{
    QStringList cells;
    for (int column = 0; column < table->columnCount(); ++column)
        cells << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return cells;
}

// Finds a pager button by its exact tool tip and gives nullptr when none matches. Callers use the
// result directly, so the texts they pass have to follow the pager's tool tips.
QPushButton *pagerButton(PaginationWidget *pager, const QString &toolTip)
{
    for (QPushButton *button : pager->findChildren<QPushButton *>()) {
        if (button->toolTip() == toolTip)
            return button;
    }
    return nullptr;
}

} // namespace

// Each test talks to a fresh middleware fixture, opens the page with openPage(), drives it through
// its pager, its table or its slots, then compares the requests in the server's journal with what
// the table, pager and error label show. The tests read results right after the triggering call,
// without waiting: a load has to be finished when the constructor, click or slot returns.
class TestPromotionWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useApplicationIdentity(); }

    // Runs before each test and each data row, so store contents, scripts and journal entries do
    // not carry over. The page is not created here because some tests must change the store before
    // the first load.
    void init()
    {
        m_fx = std::make_unique<MiddlewareFixture>();
        m_fx->startTest();
    }

    // The page goes first, while the fixture whose server it talks to still exists.
    void cleanup()
    {
        m_page.reset();
        m_fx.reset();
    }

    void firstPageIsRequestedAtTwentyFive()
    {
        openPage();
        // Read straight after the constructor returned: opening the page already sends the first
        // request, and exactly one.
        const auto lists = listRequests();
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.first().query, QStringLiteral("skip=0&limit=25&activeOnly=true"));
        QCOMPARE(lists.first().header("Authorization"), "Bearer " + m_fx->token.toUtf8());
        QCOMPARE(pager()->findChild<QComboBox *>()->currentText(), QStringLiteral("25/page"));
        QCOMPARE(pager()->currentPage(), 1);
        // The 11 programs counted below fit in one page of 25.
        QCOMPARE(pager()->maxPage(), 1);
        // The demo store's active programs, in its order.
        QCOMPARE(table()->rowCount(), 11);
        QCOMPARE(rowTexts(table(), 0), (QStringList{"Sahabat Sumber Rejeki [Member Only]", "auto", "loyalty",
                                                    "Active", "Yes", "No date range"}));
        QCOMPARE(rowTexts(table(), 9), (QStringList{"Flash Sale Kopi Susu Kaleng", "auto", "promotion", "Active", "Yes",
                                                    "01/01/2026 - 31/01/2027"}));
        // Column 0 carries the program's id under Qt::UserRole and the whole program map under the
        // next role. Row 9 holds id 10, so a row number must not be taken for an id.
        QCOMPARE(table()->item(9, 0)->data(Qt::UserRole).toInt(), 10);
        QCOMPARE(table()->item(9, 0)->data(Qt::UserRole + 1).toMap().value("name").toString(),
                 QStringLiteral("Flash Sale Kopi Susu Kaleng"));
        // isHidden() reads the label's own flag. The page is not shown here, so isVisible() would
        // be false whether or not there was an error.
        QVERIFY(errorLabel()->isHidden());
        QCOMPARE(table()->columnCount(), 6);
        QVERIFY(table()->columnWidth(0) >= 200);
        QVERIFY(table()->columnWidth(2) >= 100);
        QVERIFY(table()->horizontalHeader()->stretchLastSection());
    }

    void pagerRequestsTheChosenPage()
    {
        // Has to come before openPage(), which already loads the first page. 60 programs at 25 a
        // page make pages of 25, 25 and 10, hence three.
        storePrograms(60);
        openPage();
        QCOMPARE(pager()->maxPage(), 3);

        // The skip is the pages before the chosen one times the page size: page 2 gives 1 * 25 =
        // 25, so the first row is Program 26.
        pagerButton(pager(), "Next page")->click();
        QCOMPARE(lastListQuery(), QStringLiteral("skip=25&limit=25&activeOnly=true"));
        QCOMPARE(pager()->currentPage(), 2);
        QCOMPARE(table()->item(0, 0)->text(), QStringLiteral("Program 26"));

        pagerButton(pager(), "First page")->click();
        QCOMPARE(lastListQuery(), QStringLiteral("skip=0&limit=25&activeOnly=true"));
        QCOMPARE(pager()->currentPage(), 1);

        pagerButton(pager(), "Last page")->click();
        QCOMPARE(lastListQuery(), QStringLiteral("skip=50&limit=25&activeOnly=true"));
        QCOMPARE(pager()->currentPage(), 3);
        // Page 3 skips 50 of the 60 programs and is left with 10.
        QCOMPARE(table()->rowCount(), 10);
        // The widget counts pages from 0 and the pager from 1, so the pager's page 3 is the
        // widget's page 2.
        QCOMPARE(m_page->currentPage(), 2);

        // A new size goes back to the first page.
        const int before = listRequests().size();
        pager()->findChild<QComboBox *>()->setCurrentIndex(0); // "10/page"
        // One request for the whole change: resetting the page must not send a second one next to
        // the new size. 60 programs at 10 a page then give six pages.
        QCOMPARE(listRequests().size(), before + 1);
        QCOMPARE(lastListQuery(), QStringLiteral("skip=0&limit=10&activeOnly=true"));
        QCOMPARE(pager()->currentPage(), 1);
        QCOMPARE(pager()->maxPage(), 6);
        QCOMPARE(table()->rowCount(), 10);
        QCOMPARE(m_page->itemsPerPage(), 10);
        QCOMPARE(m_page->currentPage(), 0);
    }

    // An empty list still fills the table with one placeholder row across the six columns. It must
    // not react to the mouse, the keyboard or a direct call of the slot, because there is no
    // program behind it.
    void noProgramsGiveOneInertRow()
    {
        m_fx->server.store().insert("loyalty_programs", QJsonArray());
        openPage();
        QCOMPARE(m_page->totalCount(), 0);
        // calculateMaxPage(0, 25) is 0, as pageCount() checks, yet the pager still reports one
        // page.
        QCOMPARE(pager()->maxPage(), 1);
        QCOMPARE(table()->rowCount(), 1);
        QCOMPARE(table()->columnSpan(0, 0), 6);
        const QTableWidgetItem *item = table()->item(0, 0);
        QCOMPARE(item->text(), QStringLiteral("No promotions found"));
        QVERIFY(!(item->flags() & Qt::ItemIsSelectable));
        QVERIFY(!(item->flags() & Qt::ItemIsEnabled));

        QSignalSpy progress(m_page.get(), &PromotionWidget::showProgress);
        // Drops the request made by opening the page, so whatever is in the journal at the end
        // came from the clicks and keys below.
        m_fx->server.clearJournal();
        m_page->show();
        // The click position comes from the item's rectangle in the view, so the window has to be
        // up before it is computed.
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, table()->visualItemRect(item).center());
        // The view may hold back a click on a disabled item, so the slot is also called directly
        // to reach its own check for the placeholder row.
        m_page->onTableItemClicked(0, 3);
        table()->setFocus();
        QTest::keyClick(table(), Qt::Key_Return);
        QVERIFY(m_fx->server.journal().isEmpty());
        QCOMPARE(progress.count(), 0);
    }

    // Each row pairs a program as received with its six texts: name, trigger, type, state, point
    // of sale and dates. The sparse maps give the defaults too: a missing trigger reads "auto", a
    // missing type is blank, and missing flags read "Inactive" and "No".
    void listCells_data()
    {
        QTest::addColumn<QVariantMap>("program");
        QTest::addColumn<QStringList>("cells");

        // One missing side keeps the other and reads "No date" in its place. With both sides
        // missing the cell says "No date range" instead.
        QTest::newRow("member only, start date without end")
            << QVariantMap{{"id", 1}, {"name", "Diskon Member"}, {"is_nominative", true}, {"active", true},
                           {"pos_ok", true}, {"program_type", "promotion"}, {"date_from", "2025-01-01"}, {"date_to", ""}}
            << QStringList{"Diskon Member [Member Only]", "auto", "promotion", "Active", "Yes", "01/01/2025 - No date"};
        QTest::newRow("no dates, inactive, not for the point of sale, own trigger")
            << QVariantMap{{"id", 2}, {"name", "Kupon"}, {"trigger", "with_code"}, {"program_type", "coupons"}}
            << QStringList{"Kupon", "with_code", "coupons", "Inactive", "No", "No date range"};
        // The start is not in ISO order and stays as it came. The end is ISO with a time, which is
        // dropped: 2026-02-03T10:15:00 becomes 03/02/2026.
        QTest::newRow("a date text that is no ISO date shows unchanged")
            << QVariantMap{{"id", 3}, {"name", "Lama"}, {"date_from", "31-12-2025"}, {"date_to", "2026-02-03T10:15:00"}}
            << QStringList{"Lama", "auto", "", "Inactive", "No", "31-12-2025 - 03/02/2026"};
        // The text "null" and the boolean false both count as an absent date, the same as an empty
        // text or a missing key.
        QTest::newRow("null and false are no date")
            << QVariantMap{{"id", 4}, {"name", "Tanpa Batas"}, {"date_from", "null"}, {"date_to", false}}
            << QStringList{"Tanpa Batas", "auto", "", "Inactive", "No", "No date range"};
        QTest::newRow("a missing end only") << QVariantMap{{"id", 5}, {"name", "Akhir"}, {"date_to", "2026-12-31"}}
                                            << QStringList{"Akhir", "auto", "", "Inactive", "No", "No date - 31/12/2026"};
        QTest::newRow("markup in a name is text")
            << QVariantMap{{"id", 6}, {"name", "<b>Promo</b>"}}
            << QStringList{"<b>Promo</b>", "auto", "", "Inactive", "No", "No date range"};
    }

    void listCells()
    {
        QFETCH(QVariantMap, program);
        QFETCH(QStringList, cells);
        openPage();
        // Hands the list to the slot directly, replacing the rows loaded by openPage(). The second
        // entry is a plain string, not a program: it keeps a row with six empty cells, so row
        // numbers still match list positions.
        m_page->onPromotionsLoaded({program, "not a program"}, 2);
        QCOMPARE(table()->rowCount(), 2);
        QCOMPARE(rowTexts(table(), 0), cells);
        QCOMPARE(rowTexts(table(), 1), QStringList(6));
        QCOMPARE(table()->item(0, 0)->data(Qt::UserRole).toInt(), program.value("id").toInt());
    }

    void failedLoadKeepsTheRowsUntilTheNextGoodOne()
    {
        openPage();
        // 11 programs at 10 a page leave a single row on page 2. Failing there shows that neither
        // the rows nor the page number fall back to the first page.
        pager()->findChild<QComboBox *>()->setCurrentIndex(0); // 10 a page: two pages
        pagerButton(pager(), "Next page")->click();
        QCOMPARE(table()->rowCount(), 1);
        const QStringList shown = rowTexts(table(), 0);

        ScriptedReply down;
        down.status = 503;
        down.body = R"({"detail":"Database sedang sibuk"})";
        m_fx->server.script("GET", kListPath, down);
        QSignalSpy progress(m_page.get(), &PromotionWidget::showProgress);
        // Has to exist before the reload, whose log message it is to catch.
        LogCapture log;
        m_page->onMasterdataUpdated("promotion", {});
        // Progress is switched on and off again within the call, also when the load fails.
        QCOMPARE(progress.count(), 2);
        QCOMPARE(progress.at(0).first().toBool(), true);
        QCOMPARE(progress.at(1).first().toBool(), false);
        QVERIFY(!errorLabel()->isHidden());
        QCOMPARE(errorLabel()->text(), QStringLiteral("Error: Database sedang sibuk"));
        QVERIFY(log.contains("Failed to load promotions: Database sedang sibuk"));
        QCOMPARE(rowTexts(table(), 0), shown);
        QCOMPARE(pager()->currentPage(), 2);
        QCOMPARE(pager()->maxPage(), 2);

        // With the scripts gone the store answers again. The good reload hides the error and asks
        // for skip=10, still the second page.
        m_fx->server.clearScripts();
        m_page->onMasterdataUpdated("promotion", {});
        QVERIFY(errorLabel()->isHidden());
        QCOMPARE(lastListQuery(), QStringLiteral("skip=10&limit=10&activeOnly=true"));
    }

    void failedDetailsOpenNothingThenAnotherRowOpensItsProgram()
    {
        openPage();
        QSignalSpy progress(m_page.get(), &PromotionWidget::showProgress);
        // Without a login the details fail with the service's own no-token text. The program list
        // loaded before stays in the table, so there is still a row to click.
        m_fx->logOut();
        LogCapture log;
        {
            ModalResponder none; // any dialog would fail the test
            m_page->onTableItemClicked(1, 4);
        }
        QCOMPARE(errorLabel()->text(),
                 "Error loading promotion details: " + PromotionApiService::noTokenText());
        QVERIFY(!errorLabel()->isHidden());
        QVERIFY(log.contains("Failed to load promotion details: " + PromotionApiService::noTokenText()));
        QCOMPARE(progress.count(), 2);
        QVERIFY(!m_page->detailDialog());

        // The journal is cleared as well, so the counts for rules and rewards below belong to the
        // second click alone.
        m_fx->logIn();
        m_fx->server.clearJournal();
        QString heading;
        QStringList infoFirstRow;
        QPointer<QDialog> opened;
        ModalResponder responder;
        // Queued before the click, because onTableItemClicked() returns only after the dialog is
        // closed. The texts are copied while it is open, since its widgets are gone afterwards.
        responder.run([&](QWidget *modal) {
            opened = qobject_cast<QDialog *>(modal);
            heading = modal->findChild<QLabel *>("promotionDetailHeading")->text();
            infoFirstRow = rowTexts(modal->findChild<QTableWidget *>("promotionInfoTable"), 0);
            ModalResponder::findButton(modal, "Close")->click();
        });
        // Row 2 is the third program, id 3, which is the id expected in the rules and rewards
        // paths.
        m_page->onTableItemClicked(2, 0);
        QCOMPARE(responder.shown().size(), 1);
        QCOMPARE(responder.last().title, QStringLiteral("Promotion Details"));
        QCOMPARE(heading, QStringLiteral("Promo Gajian Sembako"));
        QCOMPARE(infoFirstRow, (QStringList{"Name", "Promo Gajian Sembako"}));
        QCOMPARE(m_fx->requests("GET", "/api/v1/loyalty-programs/3/rules").size(), 1);
        QCOMPARE(m_fx->requests("GET", "/api/v1/loyalty-programs/3/rewards").size(), 1);
        // The detail error stays until the next page request.
        QVERIFY(!errorLabel()->isHidden());
        QVERIFY(!m_page->detailDialog());
        // The dialog may be deleted later by the event loop, so the test keeps trying until the
        // pointer clears itself.
        QTRY_VERIFY(opened.isNull());
    }

    void enterOnARowOpensItsDetails()
    {
        openPage();
        m_page->show();
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        // Focus given to the page has to end up in the table, otherwise the keys below would not
        // reach the rows.
        m_page->setFocus();
        QVERIFY(table()->hasFocus());
        QTest::keyClick(table(), Qt::Key_Down);
        // Which row the Down key lands on depends on where the table started, so the row is read
        // back and the expected name and id are taken from it.
        const int row = table()->currentRow();
        QVERIFY(row >= 0);
        const QString name = table()->item(row, 0)->data(Qt::UserRole + 1).toMap().value("name").toString();

        QString heading;
        ModalResponder responder;
        responder.run([&](QWidget *modal) {
            heading = modal->findChild<QLabel *>("promotionDetailHeading")->text();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        QTest::keyClick(table(), Qt::Key_Return);
        QCOMPARE(responder.shown().size(), 1);
        QCOMPARE(heading, name);
        QCOMPARE(m_fx->requests("GET", QStringLiteral("/api/v1/loyalty-programs/%1/rules")
                                           .arg(table()->item(row, 0)->data(Qt::UserRole).toInt())).size(), 1);
        QVERIFY(!m_page->detailDialog());
    }

    // The kind is compared exactly: three names reload the list, while another model or a capital
    // letter does not.
    void pushedChanges_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("promotion") << "promotion" << true;
        QTest::newRow("loyalty.program") << "loyalty.program" << true;
        QTest::newRow("loyalty") << "loyalty" << true;
        QTest::newRow("product") << "product" << false;
        QTest::newRow("promotion in another case") << "Promotion" << false;
    }

    void pushedChanges()
    {
        QFETCH(QString, kind);
        QFETCH(bool, reloads);
        WebSocketEventHandler handler;
        openPage(&handler);
        // Moves to page 2 of 10 a page first, so a reload that forgot the page or the size would
        // show up in the query as something other than skip=10&limit=10.
        pager()->findChild<QComboBox *>()->setCurrentIndex(0); // 10 a page
        pagerButton(pager(), "Next page")->click();
        m_fx->server.clearJournal();

        LogCapture log;
        // The slot runs inside the emit and waits for its reply there, so the journal can be read
        // on the next line.
        emit handler.masterdataUpdated(kind, {{"id", 3}});
        QCOMPARE(listRequests().size(), reloads ? 1 : 0);
        QCOMPARE(log.contains("PromotionWidget: Received promotion update notification, refreshing data"), reloads);
        if (reloads)
            QCOMPARE(lastListQuery(), QStringLiteral("skip=10&limit=10&activeOnly=true"));
    }

    // The handler names a change of the model "loyalty.program" as kind "promotion".
    void pushedMessageOfTheProgramModelReloads()
    {
        WebSocketEventHandler handler;
        openPage(&handler);
        m_fx->server.clearJournal();
        handler.handleEvent("masterdata.update",
                            {{"type", "masterdata.update"}, {"data", QVariantMap{{"model", "loyalty.program"}, {"id", 2}}}});
        QCOMPARE(listRequests().size(), 1);
        // A product change goes through the same handler but leaves the list alone: the count
        // stays at 1.
        handler.handleEvent("masterdata.update",
                            {{"type", "masterdata.update"}, {"data", QVariantMap{{"model", "product.product"}}}});
        QCOMPARE(listRequests().size(), 1);
    }

    // The HTTP wait runs the event loop: a page chosen meanwhile follows the
    // request under way instead of overlapping it.
    void pageChosenDuringAWaitFollowsIt()
    {
        // 30 programs at 25 a page: the second page holds Program 26 to Program 30, five rows.
        storePrograms(30);
        openPage();

        ScriptedReply slow;
        slow.delayMs = 300;
        // Only the first reply is slow. The request for page 2 that follows is answered from the
        // store.
        slow.times = 1;
        // The body carries one program but a count of 30, so the pager keeps its second page.
        slow.body = QJsonDocument(QJsonObject{{"data", QJsonArray{storedProgram(1, "Program 1")}}, {"count", 30}})
                        .toJson(QJsonDocument::Compact);
        m_fx->server.script("GET", kListPath, slow);
        m_fx->server.clearJournal();
        // Due after 50 ms, well inside the 300 ms wait of the reload started on the next line.
        QTimer::singleShot(50, pagerButton(pager(), "Next page"), &QPushButton::click);
        m_page->onMasterdataUpdated("promotion", {});

        // Both requests are finished when the outer call returns. The journal shows them in order
        // and the table holds the page chosen last.
        const auto lists = listRequests();
        QCOMPARE(lists.size(), 2);
        QCOMPARE(lists.at(0).query, QStringLiteral("skip=0&limit=25&activeOnly=true"));
        QCOMPARE(lists.at(1).query, QStringLiteral("skip=25&limit=25&activeOnly=true"));
        QCOMPARE(pager()->currentPage(), 2);
        QCOMPARE(table()->rowCount(), 5);
        QCOMPARE(table()->item(0, 0)->text(), QStringLiteral("Program 26"));
    }

    // Pages are rounded up: 51 programs at 25 need a third page for the last one. A page size of 0
    // gives one page rather than a division by zero, and no programs give 0.
    void pageCount_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("pages");
        QTest::newRow("none") << 0 << 25 << 0;
        QTest::newRow("exact") << 50 << 25 << 2;
        QTest::newRow("one over") << 51 << 25 << 3;
        QTest::newRow("no page size") << 51 << 0 << 1;
    }

    void pageCount()
    {
        QFETCH(int, total);
        QFETCH(int, perPage);
        QFETCH(int, pages);
        QCOMPARE(PromotionWidget::calculateMaxPage(total, perPage), pages);
    }

private:
    // The handler stays with the caller. The tests keep it on their stack, so it is gone before
    // cleanup() destroys the page, which must not need it by then.
    void openPage(WebSocketEventHandler *handler = nullptr)
    {
        m_page = std::make_unique<PromotionWidget>(handler);
        m_page->resize(1000, 700);
    }

    // The store's programs become "Program 1" .. "Program <count>".
    void storePrograms(int count)
    {
        // Replaces the whole list in the store. Ids run from 1 in list order, so with pages of 25
        // the number in a row's name tells its position.
        QJsonArray programs;
        for (int id = 1; id <= count; ++id)
            programs.append(storedProgram(id, QStringLiteral("Program %1").arg(id)));
        m_fx->server.store().insert("loyalty_programs", programs);
    }

    PaginationWidget *pager() const { return m_page->findChild<PaginationWidget *>(); }
    QTableWidget *table() const { return m_page->findChild<QTableWidget *>("promotionTable"); }
    QLabel *errorLabel() const { return m_page->findChild<QLabel *>("promotionErrorLabel"); }
    QList<JournalEntry> listRequests() const { return m_fx->requests("GET", kListPath); }
    // Gives an empty text when nothing was requested, so a comparison fails with a readable
    // message instead of reading past an empty list.
    QString lastListQuery() const { return listRequests().isEmpty() ? QString() : listRequests().last().query; }

    // Declared before the page, so even without cleanup() the page would be destroyed first.
    std::unique_ptr<MiddlewareFixture> m_fx;
    std::unique_ptr<PromotionWidget> m_page;
};

QTEST_MAIN(TestPromotionWidget)
#include "tst_promotionwidget.moc"
