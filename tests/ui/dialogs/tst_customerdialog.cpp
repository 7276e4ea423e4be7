/*
 * Drives the customer search dialog with simulated keys and checks its rows, status line, focus,
 * result and the customer it hands back. One middleware fixture and one API service serve the
 * whole run, while init() and cleanup() give each test a dialog of its own. Typed keywords go
 * through the service to the fixture's server; the tests then read the widgets by object name and
 * the server's list of requests. Most results are compared straight after the key press, so a
 * search has to be finished when the key click returns.
 */
#include "support/activeelsewhere.h"
#include "support/middlewarefixture.h"
#include "services/cashier/customerapiservice.h"
#include "ui/dialogs/customerdialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <memory>

using Tillora::DevMiddleware::ScriptedReply;
using Tillora::Models::Customer;
using Tillora::Services::Cashier::CustomerApiService;
using Tillora::UI::Widgets::CustomerDialog;
using namespace Tillora::Test;

namespace {
const QString kSearchPath = QStringLiteral("/api/v1/members/search");
const QString kFirstHint = QStringLiteral("Enter search keyword (minimum 3 characters)");

// Builds one stored member whose texts follow from the id: 9701 gives number QM-9701, phone
// 08779701 and card id 10701. The keys here are loyalty_card_code and loyalty_points, while the
// rows tableCells() hands to the dialog use member_card_code and member_points.
QJsonObject member(int id, const QString &name, const QString &cardCode)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("number"), QStringLiteral("QM-%1").arg(id)},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("address"), QStringLiteral("Jl. Anggrek %1").arg(id)},
                       {QStringLiteral("phone"), QStringLiteral("0877%1").arg(id)},
                       {QStringLiteral("reward"), 7},
                       {QStringLiteral("loyalty_card_id"), id + 1000},
                       {QStringLiteral("loyalty_card_code"), cardCode},
                       {QStringLiteral("member_type"), QStringLiteral("Silver")},
                       {QStringLiteral("loyalty_points"), 300}};
}

} // namespace

// Qt Test calls init() and cleanup() around each data row as well, so a row cannot see what the
// one before it typed or took.
class TestCustomerDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useApplicationIdentity();
        m_fx = std::make_unique<MiddlewareFixture>();
        m_service = std::make_unique<CustomerApiService>(&m_fx->api, &m_fx->http, MiddlewareFixture::config());
        // Chosen for predictable hits: "qduo" finds 9704 and 9705, and the card code QDUO-01 is
        // also the beginning of QDUO-015.
        m_fx->addRecords(QStringLiteral("members"),
                         {member(9701, QStringLiteral("Qorina Satu"), QStringLiteral("QCARD-001")),
                          member(9702, QStringLiteral("Qother Dua"), QStringLiteral("QX-9")),
                          member(9704, QStringLiteral("Qduo Empat"), QStringLiteral("QDUO-01")),
                          member(9705, QStringLiteral("Qduo Lima"), QStringLiteral("QDUO-015"))});
    }

    void cleanupTestCase()
    {
        m_service.reset();
        m_fx.reset();
    }

    void init()
    {
        m_fx->startTest();
        m_dialog = std::make_unique<CustomerDialog>(m_service.get());
        m_dialog->show();
        // hasFocus() is true only in the active window, so the focus checks would fail without
        // this wait.
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
    }

    void cleanup() { m_dialog.reset(); }

    void typingSearchesFromTheThirdCharacter()
    {
        const QString keyword = QStringLiteral("Qorin");
        // Requests seen after each character: Q and Qo send none, Qor sends the first, Qori the
        // second and Qorin the third.
        const QList<int> requestsAfter{0, 0, 1, 2, 3};
        for (int i = 0; i < keyword.size(); ++i) {
            QTest::keyClick(input(), keyword.at(i).toLatin1());
            QCOMPARE(searches().size(), requestsAfter.at(i));
        }
        QCOMPARE(MiddlewareFixture::queryItem(searches().at(0), "q"), QStringLiteral("Qor"));
        QCOMPARE(MiddlewareFixture::queryItem(searches().at(2), "q"), QStringLiteral("Qorin"));
        QCOMPARE(MiddlewareFixture::queryItem(searches().at(2), "limit"), QStringLiteral("50"));
        QCOMPARE(shownNames(), QStringList{"Qorina Satu"});
        QCOMPARE(status(), QStringLiteral("Found 1 customer(s)"));
    }

    void keywordTrimmingToTwoAsksForMore()
    {
        // Four characters as typed but two once trimmed; a length check before trimming would
        // already search at the third key.
        QTest::keyClicks(input(), QStringLiteral(" Qo "));
        QCOMPARE(status(), QStringLiteral("Please enter at least 3 characters"));
        QTest::keyClick(input(), Qt::Key_Return);
        QCOMPARE(status(), QStringLiteral("Please enter at least 3 characters"));
        QCOMPARE(searches().size(), 0);
        QVERIFY(m_dialog->isVisible());
    }

    void singleHitWithTheCardCode_data()
    {
        // takenAtOnce means the dialog closes on the last typed character, without Return.
        // takenByEnter is the expected id in either case.
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("takenAtOnce");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("takenByEnter");
        // The stored code is QCARD-001, so the match ignores case; it is complete only with the
        // last character, which closes the dialog.
        QTest::newRow("single hit, card code in other letter case") << "qcard-001" << true << 1 << 9701;
        QTest::newRow("single hit with another card code") << "Qother" << false << 1 << 9702;
        // The keyword equals one card code but both members are hits, so the dialog waits for a
        // choice. Row 0 is 9704.
        QTest::newRow("two hits, one with the card code") << "qduo-01" << false << 2 << 9704;
    }
    void singleHitWithTheCardCode()
    {
        QFETCH(QString, keyword);
        QFETCH(bool, takenAtOnce);
        QFETCH(int, rows);
        QFETCH(int, takenByEnter);
        QTest::keyClicks(input(), keyword);
        QCOMPARE(table()->rowCount(), rows);
        QCOMPARE(m_dialog->isVisible(), !takenAtOnce);
        if (!takenAtOnce) {
            // The search itself selects the first hit, which is why Return in the keyword field
            // has a row to take.
            QCOMPARE(table()->currentRow(), 0);
            QVERIFY(table()->item(0, 0)->isSelected());
            QTest::keyClick(input(), Qt::Key_Return);
            QVERIFY(!m_dialog->isVisible());
        }
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        QCOMPARE(m_dialog->selectedCustomer().id, takenByEnter);
    }

    void takenCustomerCarriesTheListedFieldsOnly()
    {
        QSignalSpy accepted(m_dialog.get(), &QDialog::accepted);
        QTest::keyClicks(input(), QStringLiteral("QCARD-001"));
        QTest::keyClick(input(), Qt::Key_Return); // a scanner's Return after the take
        QCOMPARE(accepted.count(), 1);
        const Customer c = m_dialog->selectedCustomer();
        QCOMPARE(c.id, 9701);
        QCOMPARE(c.number, QStringLiteral("QM-9701"));
        QCOMPARE(c.name, QStringLiteral("Qorina Satu"));
        QCOMPARE(c.address, QStringLiteral("Jl. Anggrek 9701"));
        QCOMPARE(c.phone, QStringLiteral("08779701"));
        QCOMPARE(c.reward, 7);
        // The stored record has card code QCARD-001, card id 10701 and 300 points, yet these three
        // members keep their defaults: the taken customer does not carry them.
        QCOMPARE(c.loyaltyCardCode, QString());
        QCOMPARE(c.loyaltyCardId, 0);
        QCOMPARE(c.loyaltyPoints, 0.0);
    }

    void tableCells_data()
    {
        QTest::addColumn<QVariantMap>("member");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("points and card code present")
            << QVariantMap({{"number", "N1"}, {"name", "Ani"}, {"address", "Jl. A"}, {"phone", "0811"},
                    {"member_card_code", "C-1"}, {"member_type", "Gold"}, {"member_points", 1250}, {"reward", 3}})
            << QStringList{"N1", "Ani", "Jl. A", "0811", "C-1", "Gold", "1250"};
        // A missing text gives an empty cell, a missing card code a dash, and missing points fall
        // back to the reward, here 15.
        QTest::newRow("no member_points: the reward, no card: a dash")
            << QVariantMap({{"number", "N2"}, {"name", "Budi"}, {"reward", 15}})
            << QStringList{"N2", "Budi", "", "", "-", "", "15"};
        // A key that is present but null counts as missing, so the reward 40 is shown; an empty
        // card code gives the dash just like an absent one.
        QTest::newRow("null member_points: the reward")
            << QVariantMap({{"number", "N3"}, {"member_card_code", ""}, {"member_points", QVariant::fromValue(nullptr)},
                    {"reward", 40}})
            << QStringList{"N3", "", "", "", "-", "", "40"};
        // 12.6 becomes 13: rounded, not cut off.
        QTest::newRow("points shown without decimals")
            << QVariantMap({{"member_points", 12.6}}) << QStringList{"", "", "", "", "-", "", "13"};
    }
    void tableCells()
    {
        QFETCH(QVariantMap, member);
        QFETCH(QStringList, cells);
        // Calls the result handler without a search. The second entry is no map and still gets a
        // row, with an empty number. The total of 120 goes to the status line as passed, whatever
        // the number of rows.
        m_dialog->onCustomersSearched({member, QStringLiteral("not a member")}, 120);
        QCOMPARE(table()->rowCount(), 2);
        for (int column = 0; column < cells.size(); ++column)
            QCOMPARE(table()->item(0, column)->text(), cells.at(column));
        // The whole member map is kept in the first cell, so values without a column, such as the
        // reward, stay with the row.
        QCOMPARE(table()->item(0, 0)->data(Qt::UserRole).toMap(), member);
        QCOMPARE(table()->item(1, 0)->text(), QString());
        QCOMPARE(status(), QStringLiteral("Found 120 customer(s)"));
        QVERIFY(m_dialog->isVisible());
    }

    void emptyCardCodeIsNeverTakenAtOnce()
    {
        // The keyword is empty as well: an empty code must still not count as a match.
        m_dialog->onCustomersSearched({QVariantMap({{"id", 5}, {"name", "Tanpa Kartu"}, {"member_card_code", ""}})}, 1);
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(m_dialog->selectedCustomer().id, 0);
        m_dialog->onCustomersSearched({}, 0);
        QCOMPARE(status(), QStringLiteral("No customers found"));
    }

    void everyOpeningStartsEmpty_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("after a cancel") << true;
        QTest::newRow("after a taken member") << false;
    }
    void everyOpeningStartsEmpty()
    {
        QFETCH(bool, cancel);
        QTest::keyClicks(input(), QStringLiteral("Qother"));
        QCOMPARE(table()->rowCount(), 1);
        // Escape goes to the table and Ctrl+Return to the keyword field; the second takes the
        // single hit just as plain Return does.
        if (cancel)
            QTest::keyClick(table(), Qt::Key_Escape);
        else
            QTest::keyClick(input(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_dialog->result(), cancel ? int(QDialog::Rejected) : int(QDialog::Accepted));

        // Wipes the Accepted left by the first round; otherwise the later check for 0 would fail
        // even if Return did nothing.
        m_dialog->setResult(0);
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
        QCOMPARE(input()->text(), QString());
        QCOMPARE(table()->rowCount(), 0);
        QCOMPARE(status(), kFirstHint);
        QCOMPARE(m_dialog->selectedCustomer().id, 0);
        QTest::keyClick(input(), Qt::Key_Return);
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(m_dialog->result(), 0);
        QCOMPARE(m_dialog->selectedCustomer().id, 0);
    }

    // Walks the focus between the keyword field and the two rows. Down enters the table and the
    // next Down reaches row 1; the first Up returns to row 0, and only the second, pressed on the
    // first row, leaves the table.
    void keys()
    {
        QTest::keyClick(input(), Qt::Key_Down); // empty table: stays
        QVERIFY(input()->hasFocus());
        QTest::keyClicks(input(), QStringLiteral("qduo"));
        QTest::keyClick(input(), Qt::Key_Down);
        QVERIFY(table()->hasFocus());
        QTest::keyClick(table(), Qt::Key_Down);
        QCOMPARE(table()->currentRow(), 1);
        QTest::keyClick(table(), Qt::Key_Up);
        QVERIFY(table()->hasFocus());
        QTest::keyClick(table(), Qt::Key_Up);
        QVERIFY(input()->hasFocus());
        QCOMPARE(input()->selectedText(), QStringLiteral("qduo"));

        table()->setFocus();
        QTest::keyClick(table(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(input()->hasFocus());
        QCOMPARE(input()->selectedText(), QStringLiteral("qduo"));

        table()->setFocus();
        QTest::keyClick(table(), Qt::Key_Down);
        QTest::keyClick(table(), Qt::Key_Enter);
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        QCOMPARE(m_dialog->selectedCustomer().id, 9705);
    }

    // Without a window manager the dialog may never be the active window; the
    // keys reach the widget the window has focused, and move between the
    // keyword and the rows as they do in an active window.
    void keysInAnInactiveWindow()
    {
        Tillora::Test::ActiveElsewhere elsewhere;
        QVERIFY(elsewhere.isActive());
        QVERIFY(!m_dialog->isActiveWindow());
        // Asks for the focus widget at each press, so the keys follow the focus as it moves.
        // focusWidget() also works in an inactive window, where hasFocus() is false.
        const auto press = [this](Qt::Key key) { QTest::keyClick(m_dialog->focusWidget(), key); };

        QCOMPARE(m_dialog->focusWidget(), static_cast<QWidget *>(input()));
        QTest::keyClicks(m_dialog->focusWidget(), QStringLiteral("qduo"));
        QCOMPARE(table()->rowCount(), 2);
        press(Qt::Key_Down);
        QCOMPARE(m_dialog->focusWidget(), static_cast<QWidget *>(table()));
        press(Qt::Key_Down);
        QCOMPARE(table()->currentRow(), 1);
        press(Qt::Key_Up);
        press(Qt::Key_Up);
        QCOMPARE(m_dialog->focusWidget(), static_cast<QWidget *>(input()));
        QCOMPARE(input()->selectedText(), QStringLiteral("qduo"));
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        QCOMPARE(m_dialog->selectedCustomer().id, 9705);
    }

    void failedSearch()
    {
        QTest::keyClicks(input(), QStringLiteral("qduo"));
        QCOMPARE(table()->rowCount(), 2);
        ScriptedReply reply;
        reply.status = 500;
        reply.body = R"({"detail":"Member service down"})";
        // Scripted only after the rows have come in; earlier, the searches sent while typing would
        // have failed too.
        m_fx->server.script(QStringLiteral("GET"), kSearchPath, reply);
        // Return in the keyword field searches again before it takes a row. As that search fails,
        // the old rows are removed and nothing is accepted, although there were hits to take.
        QTest::keyClick(input(), Qt::Key_Return);
        QCOMPARE(status(), QStringLiteral("Search failed: Member service down"));
        QCOMPARE(table()->rowCount(), 0);
        QVERIFY(m_dialog->isVisible());
    }

    // The first search answers late with a member whose card code is the
    // first keyword: it must neither replace the later rows nor be taken.
    void laterKeywordWinsOverALateReply()
    {
        ScriptedReply late;
        late.delayMs = 1500;
        late.times = 1;
        late.body = R"({"data":[{"id":99,"number":"LATE","name":"Late Member","member_card_code":"QOR"}],"count":1})";
        m_fx->server.script(QStringLiteral("GET"), kSearchPath, late);

        int requestsWhileFirstPending = -1;
        // The timer fires once events are handled, which happens while the key click for "r" waits
        // for its reply; the lambda then types "ina" inside that wait. If the first request does
        // not show up, QTRY_COMPARE leaves the lambda and the count stays -1, which fails the
        // check below.
        QTimer::singleShot(0, m_dialog.get(), [&] {
            QTRY_COMPARE(searches().size(), 1);
            QTest::keyClicks(input(), QStringLiteral("ina"));
            requestsWhileFirstPending = searches().size();
        });
        QTest::keyClicks(input(), QStringLiteral("Qor"));

        QCOMPARE(requestsWhileFirstPending, 1);
        // Qori and Qorin are not sent: while Qor is pending further keys only change the keyword,
        // and one search with the latest text, Qorina, follows.
        QCOMPARE(searches().size(), 2);
        QCOMPARE(MiddlewareFixture::queryItem(searches().at(1), "q"), QStringLiteral("Qorina"));
        QCOMPARE(shownNames(), QStringList{"Qorina Satu"});
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(m_dialog->selectedCustomer().id, 0);
    }

    // The development middleware's demo members carry what the dialog reads.
    void demoMembers()
    {
        QTest::keyClicks(input(), QStringLiteral("M000"));
        QHash<QString, QStringList> rows;
        for (int row = 0; row < table()->rowCount(); ++row)
            rows.insert(table()->item(row, 0)->text(),
                        {table()->item(row, 4)->text(), table()->item(row, 5)->text(), table()->item(row, 6)->text()});
        QCOMPARE(rows.value("M0001"), (QStringList{"MBR0001", "Gold", "1250"}));
        QCOMPARE(rows.value("M0007"), (QStringList{"MBR0007", "Reguler", "15"}));
        QCOMPARE(rows.value("M0008"), (QStringList{"-", "", "40"}));

        input()->clear();
        QTest::keyClicks(input(), QStringLiteral("mbr0001"));
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_dialog->selectedCustomer().id, 1);
    }

    void withoutAServiceNothingIsSearched()
    {
        CustomerDialog dialog(nullptr);
        dialog.show();
        // Four characters, enough to pass the length check and reach the point where the service
        // is needed.
        QTest::keyClicks(dialog.findChild<QLineEdit *>(QStringLiteral("keywordInput")), QStringLiteral("budi"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("statusLabel"))->text(),
                 QStringLiteral("Customer API service not available"));
    }

    void indonesianColumnTitles()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/i18n/Tillora_id_ID.qm")));
        // The translator is needed only while the constructor runs, because the titles are set
        // there. Taking it out at once leaves the English texts to the other tests.
        QCoreApplication::installTranslator(&translator);
        CustomerDialog dialog(m_service.get());
        QCoreApplication::removeTranslator(&translator);
        auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("resultTable"));
        QStringList titles;
        for (int column = 0; column < table->columnCount(); ++column)
            titles << table->horizontalHeaderItem(column)->text();
        QCOMPARE(titles, (QStringList{"Nomor", "Nama", "Alamat", "Telepon", "Kartu Member", "Tipe", "Poin"}));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Cari Member"));
    }

private:
    // Found by object name, so renaming a widget in the dialog breaks these lookups: findChild()
    // then returns null.
    QLineEdit *input() const { return m_dialog->findChild<QLineEdit *>(QStringLiteral("keywordInput")); }
    QTableWidget *table() const { return m_dialog->findChild<QTableWidget *>(QStringLiteral("resultTable")); }
    QString status() const { return m_dialog->findChild<QLabel *>(QStringLiteral("statusLabel"))->text(); }
    QStringList shownNames() const
    {
        QStringList names;
        for (int row = 0; row < table()->rowCount(); ++row)
            names << table()->item(row, 1)->text();
        return names;
    }
    // Tests compare absolute counts on a shared fixture, so they rely on startTest() in init() to
    // begin each one with no requests recorded.
    QList<JournalEntry> searches() const { return m_fx->requests(QStringLiteral("GET"), kSearchPath); }

    // The order matters: members are destroyed from last to first, so the dialog goes before the
    // service it uses, and the service before the fixture it points into.
    std::unique_ptr<MiddlewareFixture> m_fx;
    std::unique_ptr<CustomerApiService> m_service;
    std::unique_ptr<CustomerDialog> m_dialog;
};

QTEST_MAIN(TestCustomerDialog)
#include "tst_customerdialog.moc"
