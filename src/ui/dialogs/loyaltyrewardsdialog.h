#pragma once

#include <QDialog>
#include <QVariantList>
#include <QVariantMap>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace Tillora::UI::Dialogs {

// Lists the rewards of a member's loyalty program, prices the one clicked
// against the order and hands it back. Build it with the member's loyalty card
// id and the order total, fill it with setRewards(), connect rewardSelected()
// and exec(): 1 after a redeem, 0 otherwise. A reward is chosen by clicking it;
// moving through the list with the keys chooses nothing.
class LoyaltyRewardsDialog final : public QDialog
{
    Q_OBJECT

public:
    LoyaltyRewardsDialog(int loyaltyCardId, double orderTotal, QWidget *parent = nullptr);

    void setRewards(const QVariantList &rewards, double memberPoints, const QString &programName);

signals:
    // The reward carries every key it had plus "loyalty_card_id" and "points_cost".
    void rewardSelected(const QVariantMap &reward, double discountAmount);

public slots:
    void onRewardItemClicked(QListWidgetItem *item);
    void onApplyClicked();
    void onCancelClicked();

private:
    void setupUi();
    QString formatRewardDescription(const QVariantMap &reward) const;
    double calculateDiscount(const QVariantMap &reward) const;

    int m_loyaltyCardId = 0;
    double m_orderTotal = 0.0;
    double m_memberPoints = 0.0;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_pointsLabel = nullptr;
    QListWidget *m_rewardList = nullptr;
    QPushButton *m_applyButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QLabel *m_discountLabel = nullptr;
    QVariantMap m_selectedReward;
    double m_discount = 0.0;
    QVariantList m_rewards;
};

} // namespace Tillora::UI::Dialogs
