// The promotions page's detail dialog: its frame and its three tables.

#include "config/configmanager.h"
#include "ui/widgets/promotionwidget.h"
#include "support/modalresponder.h"
#include "support/testenvironment.h"

#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

using Tillora::UI::Widgets::PromotionWidget;
using namespace Tillora::Test;

namespace {

// Each row as "cell | cell | ...".
QStringList rows(const QTableWidget *table)
{
    QStringList out;
    if (!table)
        return out;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells << (table->item(row, column) ? table->item(row, column)->text() : QStringLiteral("<none>"));
        out << cells.join(QStringLiteral(" | "));
    }
    return out;
}

const QVariantList kOneRule{QVariantMap{{"minimum_amount", 0}}};
const QVariantList kOneReward{QVariantMap{{"reward_type", "discount"}, {"discount", 10}}};

} // namespace

class TestPromotionDetailDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useApplicationIdentity();
        // Logged out: the page's own first request fails at once, without the network.
        Tillora::Config::ConfigManager::instance()->clearAccessToken();
        m_page = std::make_unique<PromotionWidget>(nullptr);
    }

    void cleanupTestCase() { m_page.reset(); }

    void informationRows_data()
    {
        QTest::addColumn<QVariantMap>("program");
        QTest::addColumn<QStringList>("expected");

        const QStringList head{"Name | Kopi Hemat", "Type | promotion", "Trigger | auto", "Member Only | No",
                               "Status | Active"};
        const QVariantMap base{{"name", "Kopi Hemat"}, {"program_type", "promotion"}, {"active", true}};
        const auto with = [&base](const QVariantMap &more) {
            QVariantMap p = base;
            for (auto it = more.cbegin(); it != more.cend(); ++it)
                p.insert(it.key(), it.value());
            return p;
        };

        QTest::newRow("usage limit with what is left")
            << with({{"limit_usage", true}, {"max_usage", 100}, {"total_order_count", 30}})
            << head + QStringList{"Usage Limit | 30 / 100 times", "Remaining | 70 times"};
        QTest::newRow("used beyond the limit leaves 0")
            << with({{"limit_usage", true}, {"max_usage", 100}, {"total_order_count", 120}})
            << head + QStringList{"Usage Limit | 120 / 100 times", "Remaining | 0 times"};
        QTest::newRow("a maximum without the limit flag") << with({{"limit_usage", false}, {"max_usage", 5}})
                                                          << head + QStringList{"Max Usage | 5 times"};
        QTest::newRow("no maximum, no usage row") << with({{"limit_usage", true}, {"max_usage", 0}}) << head;
        QTest::newRow("dates: empty start left out, null end")
            << with({{"date_from", ""}, {"date_to", "null"}}) << head + QStringList{"Valid Until | No date"};
        QTest::newRow("both dates")
            << with({{"date_from", "2026-01-01"}, {"date_to", "2027-01-31T23:59:59"}})
            << head + QStringList{"Valid From | 01/01/2026", "Valid Until | 31/01/2027"};
        QTest::newRow("member only, inactive, own trigger")
            << QVariantMap{{"name", "Member"}, {"is_nominative", true}, {"trigger", "with_code"}}
            << QStringList{"Name | Member", "Type | ", "Trigger | with_code", "Member Only | Yes", "Status | Inactive"};
    }

    void informationRows()
    {
        QFETCH(QVariantMap, program);
        QFETCH(QStringList, expected);
        std::unique_ptr<QWidget> content(m_page->createDetailDialogContent(program, {}, {}));
        const auto *info = content->findChild<QTableWidget *>("promotionInfoTable");
        QCOMPARE(rows(info), expected);
        QCOMPARE(info->horizontalHeaderItem(0)->text(), QStringLiteral("Field"));
        QCOMPARE(info->horizontalHeaderItem(1)->text(), QStringLiteral("Value"));
        QVERIFY(info->columnWidth(0) >= 150);
        QCOMPARE(info->item(0, 0)->foreground().color(), QColor("#757575"));
        QCOMPARE(info->item(0, 1)->foreground().color(), QColor("#212121"));
        // Without rules and rewards only the information section is there.
        QVERIFY(!content->findChild<QTableWidget *>("promotionRulesTable"));
        QVERIFY(!content->findChild<QTableWidget *>("promotionRewardsTable"));
        QCOMPARE(content->findChildren<QTableWidget *>().size(), 1);
        QVERIFY(!labelTexts(content.get()).contains("Rules (Earning Conditions)"));
    }

    void ruleRows_data()
    {
        QTest::addColumn<QVariantMap>("rule");
        QTest::addColumn<QString>("expected");

        QTest::newRow("zero minimums, all products")
            << QVariantMap{{"minimum_amount", 0}, {"minimum_qty", 0}, {"any_product", true}}
            << "- | - | - | All Products | - | - | - | auto";
        QTest::newRow("amounts whole and ungrouped, names joined, own mode")
            << QVariantMap{{"minimum_amount", 100000.4}, {"minimum_qty", 3}, {"code", "HEMAT"},
                           {"product_category_name", "Sembako"}, {"product_tag_name", "Gajian"},
                           {"product_names", QVariantList{"Beras 5 kg", 12, "Gula 1 kg"}}, {"mode", "with_code"}}
            << "Rp 100000 | 3 items | HEMAT | Specific | Sembako | Gajian | Beras 5 kg, Gula 1 kg | with_code";
        QTest::newRow("an amount that is not a number reads 0")
            << QVariantMap{{"minimum_amount", "50000"}, {"minimum_qty", 1}, {"product_names", QVariantList{}}}
            << "- | 1 items | - | Specific | - | - | - | auto";
    }

    void ruleRows()
    {
        QFETCH(QVariantMap, rule);
        QFETCH(QString, expected);
        std::unique_ptr<QWidget> content(m_page->createDetailDialogContent({}, {rule, "not a rule"}, {}));
        const auto *table = content->findChild<QTableWidget *>("promotionRulesTable");
        QVERIFY(table);
        QCOMPARE(rows(table), QStringList{expected});
        QCOMPARE(headers(table), (QStringList{"Min Amount", "Min Qty", "Code", "Applies To", "Category", "Tag",
                                              "Products", "Mode"}));
        QVERIFY(labelTexts(content.get()).contains("Rules (Earning Conditions)"));
        QVERIFY(!content->findChild<QTableWidget *>("promotionRewardsTable"));
    }

    void rewardRows_data()
    {
        QTest::addColumn<QVariantMap>("reward");
        QTest::addColumn<QString>("expected");

        QTest::newRow("percent with a cap and products")
            << QVariantMap{{"reward_type", "discount"}, {"description", "Diskon 12,5%"}, {"discount_mode", "percent"},
                           {"discount", 12.5}, {"discount_max_amount", 20000},
                           {"discount_product_names", QVariantList{"Susu UHT", "Keju"}}}
            << "discount | Diskon 12,5% | 12.5% | Rp 20000 | - | - | Susu UHT, Keju";
        QTest::newRow("fixed amount, no maximum, no description")
            << QVariantMap{{"reward_type", "discount"}, {"discount_mode", "per_order"}, {"discount", 15000},
                           {"discount_max_amount", 0}}
            << "discount | Discount | Rp 15000 | - | - | - | -";
        QTest::newRow("free product") << QVariantMap{{"reward_type", "product"}, {"description", "Gratis"},
                                                     {"reward_product_name", "Teh Kotak"}, {"reward_product_qty", 2}}
                                      << "product | Gratis | - | - | Teh Kotak | 2 unit | -";
        QTest::newRow("free product without a name or quantity")
            << QVariantMap{{"reward_type", "product"}, {"description", ""}, {"reward_product_name", ""}}
            << "product |  | - | - | - | - | -";
        QTest::newRow("another kind shows type and description only")
            << QVariantMap{{"reward_type", "points"}, {"description", "Poin"}, {"discount", 5},
                           {"reward_product_name", "X"}}
            << "points | Poin | - | - | - | - | -";
    }

    void rewardRows()
    {
        QFETCH(QVariantMap, reward);
        QFETCH(QString, expected);
        std::unique_ptr<QWidget> content(m_page->createDetailDialogContent({}, {}, {reward}));
        const auto *table = content->findChild<QTableWidget *>("promotionRewardsTable");
        QVERIFY(table);
        QCOMPARE(rows(table), QStringList{expected});
        QCOMPARE(headers(table),
                 (QStringList{"Type", "Description", "Discount", "Max", "Product", "Qty", "Products"}));
        QVERIFY(labelTexts(content.get()).contains("Rewards (Discounts)"));
        QVERIFY(!content->findChild<QTableWidget *>("promotionRulesTable"));
    }

    void sectionsInOrder()
    {
        std::unique_ptr<QWidget> content(m_page->createDetailDialogContent({{"name", "A"}}, kOneRule, kOneReward));
        const QStringList sections = labelTexts(content.get());
        QCOMPARE(sections, (QStringList{"Promotion Information", "Rules (Earning Conditions)", "Rewards (Discounts)"}));
        const auto tables = content->findChildren<QTableWidget *>();
        QCOMPARE(tables.size(), 3);
        for (const QTableWidget *table : tables) {
            QCOMPARE(table->focusPolicy(), Qt::NoFocus);
            QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
            QVERIFY(!table->verticalHeader()->isVisible());
        }
    }

    void dialogFrame_data()
    {
        QTest::addColumn<QVariantMap>("program");
        QTest::addColumn<QString>("heading");
        QTest::newRow("named") << QVariantMap{{"name", "Promo Gajian"}} << "Promo Gajian";
        QTest::newRow("without a name") << QVariantMap{{"id", 4}} << "Promotion Details";
        QTest::newRow("markup shown as text") << QVariantMap{{"name", "<i>Promo</i>"}} << "<i>Promo</i>";
    }

    void dialogFrame()
    {
        QFETCH(QVariantMap, program);
        QFETCH(QString, heading);
        QPointer<QDialog> shown;
        QString headingText;
        Qt::TextFormat format = Qt::AutoText;
        QSize size;
        ModalResponder responder;
        responder.run([&](QWidget *modal) {
            shown = qobject_cast<QDialog *>(modal);
            auto *label = modal->findChild<QLabel *>("promotionDetailHeading");
            headingText = label->text();
            format = label->textFormat();
            size = modal->size();
            QCOMPARE(m_page->detailDialog(), shown.data());
            QVERIFY(modal->findChild<QWidget *>("promotionDetailContent"));
            ModalResponder::findButton(modal, "Close")->click();
        });
        m_page->showDetailDialog(program, kOneRule, {});
        QCOMPARE(responder.shown().size(), 1);
        QCOMPARE(responder.last().title, QStringLiteral("Promotion Details"));
        QCOMPARE(headingText, heading);
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(size, QSize(900, 600)); // the page is not shown in a window
        QVERIFY(!m_page->detailDialog());
        QTRY_VERIFY(shown.isNull());
    }

    // A second dialog replaces the first; Escape ends it like Close.
    void oneDialogAtATime()
    {
        ModalResponder responder;
        responder.pressKey(Qt::Key_Escape).pressKey(Qt::Key_Escape);
        m_page->showDetailDialog({{"name", "Satu"}}, {}, {});
        m_page->showDetailDialog({{"name", "Dua"}}, {}, {});
        QCOMPARE(responder.shown().size(), 2);
        QTRY_COMPARE(m_page->findChildren<QDialog *>().size(), 0);
    }

private:
    static QStringList headers(const QTableWidget *table)
    {
        QStringList out;
        for (int column = 0; column < table->columnCount(); ++column)
            out << table->horizontalHeaderItem(column)->text();
        return out;
    }

    // The section labels in the order they were made (top to bottom).
    static QStringList labelTexts(QWidget *content)
    {
        QStringList out;
        for (const QLabel *l : content->findChildren<QLabel *>()) {
            if (!l->text().isEmpty())
                out << l->text();
        }
        return out;
    }

    std::unique_ptr<PromotionWidget> m_page;
};

QTEST_MAIN(TestPromotionDetailDialog)
#include "tst_promotiondetaildialog.moc"
