/*
 * Builds the rewards dialog for one card and order total, feeds it reward maps through
 * setRewards() and drives it with clicks and keys, then checks the labels, the rows and what it
 * emits. A test starts with open(), as the lookup helpers dereference the dialog it creates; then
 * come the rewards, the signal spies and the input. A spy has to exist before the click or key it
 * watches, since it records only later signals. The dialog is the one piece of shared state, and
 * cleanup() destroys it, so no choice or order total reaches the next test.
 */
#include "ui/dialogs/loyaltyrewardsdialog.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Tillora::UI::Dialogs::LoyaltyRewardsDialog;

namespace {

// Given to the dialog by open() and expected back as loyalty_card_id in the emitted reward.
constexpr int kCardId = 77;

// Holds just the three keys the row text and its enabled state depend on. Tests that need an id or
// discount terms insert them into the returned map.
QVariantMap reward(const QString &description, double points, bool canRedeem)
{
    return QVariantMap{{"description", description}, {"required_points", points}, {"can_redeem", canRedeem}};
}

} // namespace

class TestLoyaltyRewardsDialog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and after each data row, also when one has
    // failed, so a dialog left open by a failed check does not linger.
    void cleanup() { m_dialog.reset(); }

    void startsEmptyAndLoading()
    {
        open(150000);
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Redeem Loyalty Points"));
        QCOMPARE(label("pointsLabel")->text(), QStringLiteral("Loading..."));
        QVERIFY(!applyButton()->isEnabled());
        QVERIFY(applyButton()->isDefault());
        // The window is already on screen here, so false means the label itself is hidden and not
        // merely that its parent has yet to be shown.
        QVERIFY(!label("discountLabel")->isVisible());
    }

    void listsTheRewards()
    {
        open(150000);
        // The third map has neither description nor points, which makes the dialog fall back to
        // "Reward" and 0. The balance of 1500.4 is given a fraction to show that the label drops
        // it.
        m_dialog->setRewards({reward("Diskon 10%", 500, true), reward("Gratis Kopi", 800, false),
                              QVariantMap{{"can_redeem", true}}},
                             1500.4, "Member Gold");
        QCOMPARE(label("pointsLabel")->text(), QStringLiteral("Your Points: 1500 - Member Gold"));
        QCOMPARE(list()->count(), 3);
        QCOMPARE(list()->item(0)->text(), QStringLiteral("Diskon 10%\n500 pts required [OK]"));
        QVERIFY(list()->item(0)->flags() & Qt::ItemIsEnabled);
        QVERIFY(list()->item(0)->toolTip().isEmpty());
        QCOMPARE(list()->item(1)->text(), QStringLiteral("Gratis Kopi\n800 pts required [X]"));
        QVERIFY(!(list()->item(1)->flags() & Qt::ItemIsEnabled));
        QCOMPARE(list()->item(1)->toolTip(), QStringLiteral("Not enough points (need 800)"));
        QCOMPARE(list()->item(2)->text(), QStringLiteral("Reward\n0 pts required [OK]"));
        // The row keeps its position in the list given to setRewards(). The last row is the
        // telling one: toInt() on missing data would give 0, which row 0 could not tell apart from
        // a real index.
        QCOMPARE(list()->item(2)->data(Qt::UserRole).toInt(), 2);
    }

    void noRewards()
    {
        open(150000);
        m_dialog->setRewards({}, 20, "Member Gold");
        // The notice is itself a list item, so an empty reward list gives a count of 1 and not 0.
        QCOMPARE(list()->count(), 1);
        QCOMPARE(list()->item(0)->text(), QStringLiteral("No rewards available for this program"));
        QVERIFY(!(list()->item(0)->flags() & Qt::ItemIsEnabled));
        // The notice row has no reward behind it; clicking it must leave the redeem button
        // disabled.
        clickItem(0);
        QVERIFY(!applyButton()->isEnabled());
    }

    // The terms are merged into a redeemable reward by discount(), and the last column is the
    // amount expected both in the label and in the signal.
    void discount_data()
    {
        QTest::addColumn<QVariantMap>("terms");
        QTest::addColumn<double>("orderTotal");
        QTest::addColumn<double>("discount");
        QTest::newRow("percent 10 of 150.000") << QVariantMap{{"discount_mode", "percent"}, {"discount", 10}}
                                               << 150000.0 << 15000.0;
        // 10 percent of 150000 is 15000, which the maximum cuts to 10000.
        QTest::newRow("percent capped at 10.000")
            << QVariantMap{{"discount_mode", "percent"}, {"discount", 10}, {"discount_max_amount", 10000}} << 150000.0
            << 10000.0;
        QTest::newRow("cap 0 is no cap")
            << QVariantMap{{"discount_mode", "percent"}, {"discount", 10}, {"discount_max_amount", 0}} << 150000.0
            << 15000.0;
        QTest::newRow("cap above the discount")
            << QVariantMap{{"discount_mode", "percent"}, {"discount", 10}, {"discount_max_amount", 20000}}
            << 150000.0 << 15000.0;
        // A discount never exceeds the order: 200000 off an order of 150000 becomes 150000.
        QTest::newRow("per_order above the order gives the order")
            << QVariantMap{{"discount_mode", "per_order"}, {"discount", 200000}} << 150000.0 << 150000.0;
        QTest::newRow("per_order as given") << QVariantMap{{"discount_mode", "per_order"}, {"discount", 25000}}
                                            << 150000.0 << 25000.0;
        QTest::newRow("per_point as given") << QVariantMap{{"discount_mode", "per_point"}, {"discount", 7500}}
                                            << 150000.0 << 7500.0;
        // An unknown mode gives a discount of 0, yet the reward can still be chosen and is
        // emitted.
        QTest::newRow("fixed is no mode of ours") << QVariantMap{{"discount_mode", "fixed"}, {"discount", 5000}}
                                                  << 150000.0 << 0.0;
        // Modes are matched with their case, so this one counts as unknown and not as percent.
        QTest::newRow("Percent with a capital P") << QVariantMap{{"discount_mode", "Percent"}, {"discount", 10}}
                                                  << 150000.0 << 0.0;
        QTest::newRow("no mode counts as percent") << QVariantMap{{"discount", 10}} << 150000.0 << 15000.0;
        // 150 percent of 80000 would be 120000; the order total limits it to 80000.
        QTest::newRow("percent above 100 stops at the order")
            << QVariantMap{{"discount_mode", "percent"}, {"discount", 150}} << 80000.0 << 80000.0;
    }
    void discount()
    {
        QFETCH(QVariantMap, terms);
        QFETCH(double, orderTotal);
        QFETCH(double, discount);
        open(orderTotal);
        QVariantMap r = reward("Diskon", 500, true);
        // Merges the row's terms into the map; for a key present in both, the inserted value would
        // win.
        r.insert(terms);
        m_dialog->setRewards({r}, 1000, "Prog");
        QSignalSpy selected(m_dialog.get(), &LoyaltyRewardsDialog::rewardSelected);
        clickItem(0);
        // Two decimals and no grouping, so 15000 is expected as "Discount: 15000.00".
        QCOMPARE(label("discountLabel")->text(), QStringLiteral("Discount: %1").arg(discount, 0, 'f', 2));
        QTest::mouseClick(applyButton(), Qt::LeftButton);
        QCOMPARE(selected.count(), 1);
        // QCOMPARE allows doubles a tiny relative difference, but for the rows expecting 0 just 0
        // itself passes.
        QCOMPARE(selected.first().at(1).toDouble(), discount);
    }

    void clickRedeemAndAccept()
    {
        open(150000);
        QVariantMap diskon = reward("Diskon 10%", 500, true);
        // No mode is given, so the 10 counts as percent: 10 percent of 150000 makes the 15000
        // expected below.
        diskon.insert("discount", 10);
        diskon.insert("id", 31);
        m_dialog->setRewards({reward("Gratis Kopi", 800, false), diskon}, 1500, "Member Gold");
        QSignalSpy selected(m_dialog.get(), &LoyaltyRewardsDialog::rewardSelected);
        QSignalSpy finished(m_dialog.get(), &QDialog::finished);

        // The reward that cannot be redeemed cannot be chosen.
        clickItem(0);
        QVERIFY(!applyButton()->isEnabled());
        QVERIFY(!label("discountLabel")->isVisible());

        clickItem(1);
        QVERIFY(applyButton()->isEnabled());
        QVERIFY(label("discountLabel")->isVisible());
        QCOMPARE(label("discountLabel")->text(), QStringLiteral("Discount: 15000.00"));
        QCOMPARE(list()->selectedItems(), QList<QListWidgetItem *>{list()->item(1)});

        // Arrow keys move nothing that counts: Enter redeems the clicked reward.
        list()->setFocus();
        QTest::keyClick(list(), Qt::Key_Up);
        QCOMPARE(list()->selectedItems(), QList<QListWidgetItem *>{list()->item(1)});
        // The key goes to the list, which has the focus, and not to the button, so this covers
        // Enter as pressed right after a click on a row.
        QTest::keyClick(list(), Qt::Key_Return);
        QCOMPARE(selected.count(), 1);
        QVariantMap expected = diskon;
        expected.insert("loyalty_card_id", kCardId);
        expected.insert("points_cost", 500);
        const QVariantMap emitted = selected.first().at(0).toMap();
        // The loop below walks the expected keys and would miss an extra one in the emitted map;
        // comparing the key lists first catches that.
        QCOMPARE(emitted.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(emitted.value(it.key()) == it.value(), qPrintable(it.key()));
        // QVariant compares numbers across types, so 77 and 77.0 would pass the loop above. The
        // type is checked on its own to keep the card id an int.
        QCOMPARE(emitted.value("loyalty_card_id").typeId(), int(QMetaType::Int));
        QCOMPARE(selected.first().at(1).toDouble(), 15000.0);
        QCOMPARE(finished.count(), 1);
        // 1 is QDialog::Accepted.
        QCOMPARE(finished.first().first().toInt(), 1);
    }

    void losingTheChoiceDisablesRedeem()
    {
        open(150000);
        m_dialog->setRewards({reward("Diskon 10%", 500, true), reward("Gratis Kopi", 800, false)}, 900, "Prog");
        QSignalSpy selected(m_dialog.get(), &LoyaltyRewardsDialog::rewardSelected);
        clickItem(0);
        QVERIFY(applyButton()->isEnabled());
        // Calls the slot directly with the row that cannot be redeemed, so the outcome rests on
        // the slot's own check and not on how the list treats clicks on disabled rows.
        m_dialog->onRewardItemClicked(list()->item(1));
        QVERIFY(!applyButton()->isEnabled());
        // Bypasses the disabled button: with no choice the slot must neither emit nor close the
        // dialog.
        m_dialog->onApplyClicked();
        QCOMPARE(selected.count(), 0);
        m_dialog->onRewardItemClicked(nullptr);
        QVERIFY(!applyButton()->isEnabled());
        QVERIFY(m_dialog->isVisible());
    }

    void keysWithNothingChosen_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");
        // The redeem button is the dialog's default, but QDialog does not press a default button
        // that is disabled.
        QTest::newRow("Enter does nothing") << int(Qt::Key_Return) << false;
        QTest::newRow("Esc gives 0") << int(Qt::Key_Escape) << true;
    }
    void keysWithNothingChosen()
    {
        QFETCH(int, key);
        QFETCH(bool, closes);
        open(150000);
        m_dialog->setRewards({reward("Diskon 10%", 500, true)}, 900, "Prog");
        QSignalSpy selected(m_dialog.get(), &LoyaltyRewardsDialog::rewardSelected);
        QSignalSpy finished(m_dialog.get(), &QDialog::finished);
        QTest::keyClick(m_dialog.get(), Qt::Key(key));
        QCOMPARE(selected.count(), 0);
        QCOMPARE(finished.count(), closes ? 1 : 0);
        // first() needs a recorded signal, so the result is read just for the key that closes the
        // dialog.
        if (closes)
            QCOMPARE(finished.first().first().toInt(), 0);
    }

    void escAfterChoosingEmitsNothing()
    {
        open(150000);
        m_dialog->setRewards({reward("Diskon 10%", 500, true)}, 900, "Prog");
        QSignalSpy selected(m_dialog.get(), &LoyaltyRewardsDialog::rewardSelected);
        QSignalSpy finished(m_dialog.get(), &QDialog::finished);
        clickItem(0);
        QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
        QCOMPARE(selected.count(), 0);
        QCOMPARE(finished.first().first().toInt(), 0);
    }

private:
    void open(double orderTotal)
    {
        m_dialog = std::make_unique<LoyaltyRewardsDialog>(kCardId, orderTotal);
        // Set before show(), because a change of modality takes effect when the window is next
        // shown.
        m_dialog->setWindowModality(Qt::NonModal);
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    }
    // Widgets are found by object name, which ties these helpers to the names set in the dialog;
    // findChild() returns null when name or type does not match.
    QListWidget *list() const { return m_dialog->findChild<QListWidget *>("rewardList"); }
    QLabel *label(const char *name) const { return m_dialog->findChild<QLabel *>(name); }
    QPushButton *applyButton() const { return m_dialog->findChild<QPushButton *>("applyButton"); }
    // The row must exist. The click goes to the viewport, since visualItemRect() is in viewport
    // coordinates and that is where the list receives its mouse events.
    void clickItem(int row) const
    {
        const QRect rect = list()->visualItemRect(list()->item(row));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    std::unique_ptr<LoyaltyRewardsDialog> m_dialog;
};

QTEST_MAIN(TestLoyaltyRewardsDialog)
#include "tst_loyaltyrewardsdialog.moc"
