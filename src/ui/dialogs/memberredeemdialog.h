#pragma once

#include "models/customer.h"

#include <QDialog>
#include <QString>
#include <QVariantMap>

class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace Tillora::Services::Cashier {
class CustomerApiService;
}
namespace Tillora::Services::Print {
class PrintService;
}

namespace Tillora::UI::Dialogs {

// Points as the cashier reads them: whole points, halves away from zero,
// "." between groups of three digits, a minus sign kept ("-1.500").
QString formatPoints(double points);

// Spends a member's points on a shopping voucher, a gift from the middleware's
// catalogue or lottery coupons. Every redemption is confirmed, carried out on
// the middleware, printed as a slip (when a print service is given) and
// reported; the balance shown is the last one the middleware returned.
// Build one per use; exec() always ends rejected, so read hasBalanceChanged()
// afterwards and reload the member when it is true.
class MemberRedeemDialog final : public QDialog
{
    Q_OBJECT

public:
    MemberRedeemDialog(Services::Cashier::CustomerApiService *customerApiService,
                       Services::Print::PrintService *printService, const Models::Customer &customer,
                       QWidget *parent = nullptr);

    bool hasBalanceChanged() const { return m_balanceChanged; }

private slots:
    void onRedeemVoucher();
    void onRedeemGift();
    void onRedeemLottery();

private:
    void setupUI();
    void loadCatalog();
    bool confirmRedeem(const QString &label, qint64 points);
    void applyNewBalance(const QVariantMap &result);
    void updateBalanceLabel();

    void setBusy(bool busy);
    void showFailure(const QVariantMap &result);
    void recheckBalance();
    void updateDefaultButton();

    Services::Cashier::CustomerApiService *m_customerApiService = nullptr;
    Services::Print::PrintService *m_printService = nullptr;
    int m_memberId = 0;
    Models::Customer m_customer;
    double m_balance = 0.0;
    bool m_balanceChanged = false;
    bool m_busy = false;
    bool m_outcomeUnknown = false; // a redemption may be stored without an answer: redeeming is locked

    QLabel *m_balanceLabel = nullptr;
    QTabWidget *m_tabs = nullptr;
    QSpinBox *m_voucherAmount = nullptr;
    QPushButton *m_voucherButton = nullptr;
    QTableWidget *m_giftTable = nullptr;
    QSpinBox *m_giftQty = nullptr;
    QPushButton *m_giftButton = nullptr;
    QTableWidget *m_lotteryTable = nullptr;
    QSpinBox *m_lotteryQty = nullptr;
    QPushButton *m_lotteryButton = nullptr;
    QLabel *m_statusLabel = nullptr;
    QPushButton *m_closeButton = nullptr;
};

} // namespace Tillora::UI::Dialogs
