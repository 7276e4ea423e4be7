/*
 * Shows a program's rewards, works out the discount of the one clicked and sends both to the
 * caller. setRewards() keeps the list and gives each row its index into it; a click uses that
 * index to find the reward, store it with its discount and enable the redeem button. Redeeming
 * adds the card id and the points cost to a copy, emits it and accepts. The order total is fixed
 * at construction, so a changed order needs a new dialog.
 */
#include "ui/dialogs/loyaltyrewardsdialog.h"

#include "ui/common/stylemanager.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Tillora::UI::Dialogs {

namespace {

const QString kRequiredPoints = QStringLiteral("required_points");
const QString kCanRedeem = QStringLiteral("can_redeem");

// Fixed notation keeps large values readable: 1500000 stays as it is, where the default format
// would give 1.5e+06. Fractions are rounded, so 99.6 becomes 100.
QString wholeNumber(double value)
{
    return QString::number(value, 'f', 0);
}

} // namespace

LoyaltyRewardsDialog::LoyaltyRewardsDialog(int loyaltyCardId, double orderTotal, QWidget *parent)
    : QDialog(parent), m_loyaltyCardId(loyaltyCardId), m_orderTotal(orderTotal)
{
    setupUi();
}

void LoyaltyRewardsDialog::setupUi()
{
    setWindowTitle(tr("Redeem Loyalty Points"));
    setModal(true);
    setMinimumSize(400, 500);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->setContentsMargins(16, 16, 16, 16);

    m_titleLabel = new QLabel(tr("Available Rewards"), this);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #333;"));
    layout->addWidget(m_titleLabel);

    m_pointsLabel = new QLabel(tr("Loading..."), this);
    m_pointsLabel->setObjectName(QStringLiteral("pointsLabel"));
    m_pointsLabel->setStyleSheet(QStringLiteral("font-size: 14px; color: #FFD700; padding: 8px; "
                                                "background-color: rgba(255, 215, 0, 0.1); "
                                                "border: 1px solid #FFD700; border-radius: 4px;"));
    layout->addWidget(m_pointsLabel);

    m_rewardList = new QListWidget(this);
    m_rewardList->setObjectName(QStringLiteral("rewardList"));
    // Only a click chooses: the keys move the focus through the list, and the
    // highlight always shows the reward that Redeem would hand back.
    m_rewardList->setSelectionMode(QAbstractItemView::NoSelection);
    m_rewardList->setStyleSheet(QStringLiteral(
        "QListWidget { border: 1px solid #ddd; border-radius: 4px; padding: 4px; }"
        "QListWidget::item { padding: 12px; border-bottom: 1px solid #eee; }"
        "QListWidget::item:selected { background-color: #4CAF50; color: white; }"
        "QListWidget::item:disabled { color: #999; background-color: #f5f5f5; }"));
    layout->addWidget(m_rewardList, 1);

    m_discountLabel = new QLabel(this);
    m_discountLabel->setObjectName(QStringLiteral("discountLabel"));
    m_discountLabel->setStyleSheet(QStringLiteral("font-size: 12px; color: #666;"));
    // There is no discount to show until a reward has been clicked.
    m_discountLabel->hide();
    layout->addWidget(m_discountLabel);

    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    m_cancelButton = new QPushButton(tr("Cancel (Esc)"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // An auto-default button becomes the default when it gets the focus. With this off, Enter
    // still belongs to the redeem button while Cancel has the focus.
    m_cancelButton->setAutoDefault(false);
    m_cancelButton->setStyleSheet(QStringLiteral(
        "QPushButton { padding: 12px 24px; background-color: #757575; color: white; border: none; "
        "border-radius: 4px; font-size: 14px; }"
        "QPushButton:hover { background-color: #616161; }"));
    buttons->addWidget(m_cancelButton);
    m_applyButton = new QPushButton(tr("Redeem Reward (Enter)"), this);
    m_applyButton->setObjectName(QStringLiteral("applyButton"));
    m_applyButton->setStyleSheet(QStringLiteral(
        "QPushButton { padding: 12px 24px; background-color: #4CAF50; color: white; border: none; "
        "border-radius: 4px; font-size: 14px; font-weight: bold; }"
        "QPushButton:hover { background-color: #43A047; }"
        "QPushButton:disabled { background-color: #ccc; color: #666; }"));
    m_applyButton->setDefault(true);
    m_applyButton->setAutoDefault(true);
    // Being the default but disabled, it makes Enter do nothing until a reward is chosen.
    m_applyButton->setEnabled(false);
    buttons->addWidget(m_applyButton);
    layout->addLayout(buttons);

    connect(m_rewardList, &QListWidget::itemClicked, this, &LoyaltyRewardsDialog::onRewardItemClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &LoyaltyRewardsDialog::onCancelClicked);
    connect(m_applyButton, &QPushButton::clicked, this, &LoyaltyRewardsDialog::onApplyClicked);

    setStyleSheet(StyleManager::getDialogStyle());
}

void LoyaltyRewardsDialog::setRewards(const QVariantList &rewards, double memberPoints, const QString &programName)
{
    m_rewards = rewards;
    m_memberPoints = memberPoints;
    m_pointsLabel->setText(tr("Your Points: %1 - %2").arg(wholeNumber(memberPoints), programName));

    m_rewardList->clear();
    if (rewards.isEmpty()) {
        auto *item = new QListWidgetItem(tr("No rewards available for this program"), m_rewardList);
        // The notice is an item like the others, so it is disabled and gets no index; it can then
        // never be taken for a reward.
        item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        return;
    }
    for (int i = 0; i < rewards.size(); ++i) {
        const QVariantMap reward = rewards.at(i).toMap();
        auto *item = new QListWidgetItem(formatRewardDescription(reward), m_rewardList);
        // The index ties the row to m_rewards, so the list must be stored and replaced together
        // with the rows.
        item->setData(Qt::UserRole, i);
        // The reward's own flag decides, not a comparison with memberPoints, and a reward without
        // the flag counts as not redeemable. Its row stays visible, with the points needed in the
        // tooltip.
        if (!reward.value(kCanRedeem, false).toBool()) {
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
            item->setToolTip(tr("Not enough points (need %1)")
                                 .arg(wholeNumber(reward.value(kRequiredPoints, 0).toDouble())));
        }
    }
}

// Gives, for example, "Free coffee" on the first line and "100 pts required [OK]" on the second.
// The general word is used only when the description key is absent; an empty description stays
// empty.
QString LoyaltyRewardsDialog::formatRewardDescription(const QVariantMap &reward) const
{
    const QString description = reward.contains(QStringLiteral("description"))
                                    ? reward.value(QStringLiteral("description")).toString()
                                    : tr("Reward");
    // The three texts are filled in by one call, so a "%2" inside a description is not taken for a
    // placeholder.
    return QStringLiteral("%1\n%2 pts required %3")
        .arg(description, wholeNumber(reward.value(kRequiredPoints, 0).toDouble()),
             reward.value(kCanRedeem, false).toBool() ? QStringLiteral("[OK]") : QStringLiteral("[X]"));
}

// Turns a reward into an amount for this order, never above the order total. A reward without a
// mode is treated as a percentage, and an unknown mode gives 0.
double LoyaltyRewardsDialog::calculateDiscount(const QVariantMap &reward) const
{
    const QString mode = reward.value(QStringLiteral("discount_mode"), QStringLiteral("percent")).toString();
    const double discount = reward.value(QStringLiteral("discount"), 0).toDouble();
    double d = 0.0;
    if (mode == QLatin1String("percent")) {
        d = discount / 100.0 * m_orderTotal;
        // A cap of 0 or a missing one means no limit. For an order of 250, 10 percent gives 25,
        // and a cap of 20 lowers it to 20.
        const double cap = reward.value(QStringLiteral("discount_max_amount"), 0).toDouble();
        if (cap > 0 && cap < d)
            d = cap;
    } else if (mode == QLatin1String("per_point") || mode == QLatin1String("per_order")) {
        // Both modes take the value as a flat amount and read no cap. 300 on an order of 250 is
        // brought down to 250 by the last line.
        d = discount;
    }
    return std::min(d, m_orderTotal);
}

void LoyaltyRewardsDialog::onRewardItemClicked(QListWidgetItem *item)
{
    // Clicking something that cannot be redeemed also drops the earlier choice, so the button
    // cannot redeem a reward that is no longer marked.
    if (!item || !(item->flags() & Qt::ItemIsEnabled)) {
        m_applyButton->setEnabled(false);
        m_selectedReward.clear();
        m_rewardList->clearSelection();
        return;
    }
    bool ok = false;
    // A missing index and the first row would both read as 0; the ok flag tells them apart.
    const int index = item->data(Qt::UserRole).toInt(&ok);
    if (!ok || index < 0 || index >= m_rewards.size())
        return;
    m_selectedReward = m_rewards.at(index).toMap();
    // The amount is worked out once here and emitted unchanged on redeem. The label shows it with
    // two decimals, while the signal carries the unrounded value.
    m_discount = calculateDiscount(m_selectedReward);
    // The list takes no selection from the user; the chosen reward is marked here.
    m_rewardList->selectionModel()->select(m_rewardList->indexFromItem(item), QItemSelectionModel::ClearAndSelect);
    m_applyButton->setEnabled(true);
    m_discountLabel->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold; color: #4CAF50;"));
    m_discountLabel->setText(tr("Discount: %1").arg(QString::number(m_discount, 'f', 2)));
    m_discountLabel->show();
}

void LoyaltyRewardsDialog::onApplyClicked()
{
    // Nothing is emitted and the dialog stays open when no reward has been chosen.
    if (m_selectedReward.isEmpty())
        return;
    // The additions go into a copy, which leaves the stored reward as it was received.
    QVariantMap reward = m_selectedReward;
    reward.insert(QStringLiteral("loyalty_card_id"), m_loyaltyCardId);
    // The cost repeats the required points as a double, or 0 when the reward names none.
    reward.insert(QStringLiteral("points_cost"), reward.value(kRequiredPoints, 0).toDouble());
    // Emitted before the dialog is accepted, so a directly connected slot has the reward by the
    // time exec() returns.
    emit rewardSelected(reward, m_discount);
    accept();
}

void LoyaltyRewardsDialog::onCancelClicked()
{
    reject();
}

} // namespace Tillora::UI::Dialogs
