#pragma once

#include "models/paymentlines.h"

#include <QDialog>
#include <functional>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QVariantList>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace Tillora::Services::Cashier {
class TerminalPaymentService;
}

namespace Tillora::UI::Widgets {

class PaymentLineWidget;

// Pays one sale with several tenders: payment rows, at most one of them cash
// (rounded up to Rp 100), cards and QRIS optionally paid on the bank terminal
// row by row. exec() ends with 1 (accepted; paymentLines() holds the rows) or
// 0. The terminal service is not owned.
//
// Money integrity: nothing is accepted while a row waits for its terminal;
// leaving while a row waits takes two presses, and leaving with approved rows
// asks first and logs each approval that must be voided on the terminal.
class MultiPaymentDialog : public QDialog
{
    Q_OBJECT
public:
    MultiPaymentDialog(double cartTotal, const QList<QVariant> &paymentMethods, QWidget *parent = nullptr,
                       Services::Cashier::TerminalPaymentService *edcService = nullptr);
    ~MultiPaymentDialog() override;

    Models::PaymentLines paymentLines() const;
    void applyPaymentPromoDiscount(int methodId, double discount);
    void removePaymentPromoDiscount(int methodId);

    double rawEffectiveTotal() const;
    double nonCashEntered() const;
    double computeEffectiveTotal() const;
    double getRemainingAmount() const;
    double change() const;
    bool hasCashPayment() const;
    bool hasMaxCashPayments() const;
    QVariantMap findPaymentMethodById(int id) const;
    static double roundUpToHundred(double x);
    // Lines that carry a terminal approval (a kept sale's) become approved
    // rows that cannot be changed, deleted or sent to a terminal again.
    void setInitialPaymentLines(const Models::PaymentLines &lines);

    QList<PaymentLineWidget *> rows() const { return m_rows; }
    bool anyRowWaiting() const;

    static QString formatRupiah(double amount);

    // Called the moment a row's terminal approval is taken, with every row as
    // a payment line, before anything else happens with it (the terminal's
    // unknown-outcome mark is still set): the owner keeps them on disk. Called
    // again after every later change of the rows.
    using ApprovalKeeper = std::function<void(const Models::PaymentLines &lines)>;
    void setApprovalKeeper(ApprovalKeeper keeper) { m_approvalKeeper = std::move(keeper); }

    // Every way out but Pay runs through here.
    void done(int result) override;

signals:
    void paymentMethodSelected(int paymentMethodId, double amount);
    void paymentPromotionRemoved(int paymentMethodId);

public slots:
    void onAddPaymentMethod();
    void onPaymentLineAmountChanged(const QString &uuid, double newAmount);
    void onPaymentLineDeleteRequested(const QString &uuid);
    void onEdcWaitStateChanged(bool pending);
    void validateAndAccept();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupUI();
    void setupKeyboardShortcuts();
    void setupTabOrder();
    void populatePaymentMethodCombo();
    void updateSummary();
    void updateTotalLabel();
    void focusLastPaymentLine();
    // Scrolls the payment list to `part` (a row or a widget of one) and as
    // much of its row as fits, now and again once the rows are laid out.
    void bringIntoView(QWidget *part);
    void showInView();
    void onFocusChanged(QWidget *now);
    void addRow(const Models::PaymentLine &line, double fallbackTotal);
    void removeRow(PaymentLineWidget *row);
    void mirrorRows();
    void deleteLastRow();
    void stepMethod(int step);
    void quickSelect(int n);
    PaymentLineWidget *findRow(const QString &uuid) const;
    // The first row whose amount field shows an entry it refuses.
    PaymentLineWidget *refusedRow() const;
    PaymentLineWidget *rowWithoutResponseCode() const;
    // Scrolls to the row and focuses the field (when it can take the focus).
    void leadTo(PaymentLineWidget *row, QWidget *field);
    // A refusal about one row: names it by its number and method, with the row in view.
    void refuseAt(PaymentLineWidget *row, QWidget *field, const QString &error);
    double sumOfRows() const;
    // The change the rows would leave with this row at that amount.
    double changeWith(const PaymentLineWidget *row, double amount) const;
    void fitRowsToTotal();
    void logAbandonedApproval(const PaymentLineWidget *row, const QString &why) const;

    const double m_cartTotal;
    QList<QVariant> m_paymentMethods;
    QPointer<Services::Cashier::TerminalPaymentService> m_edcService;
    Models::PaymentLines m_lines;

    QVBoxLayout *m_mainLayout = nullptr;
    QLabel *m_totalLabel = nullptr;
    QLabel *m_paidValue = nullptr;
    QLabel *m_remainingValue = nullptr;
    QLabel *m_changeValue = nullptr;
    QWidget *m_changeRow = nullptr;
    QComboBox *m_methodCombo = nullptr;
    QPushButton *m_addButton = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_rowsContainer = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_payButton = nullptr;
    QLabel *m_waitBanner = nullptr;
    QPointer<QWidget> m_inView; // what the list keeps in view
    bool m_viewQueued = false;
    QMetaObject::Connection m_focusWatch;

    QList<PaymentLineWidget *> m_rows;
    QMap<int, double> m_discounts;
    bool m_escArmed = false;
    bool m_leaving = false;
    ApprovalKeeper m_approvalKeeper;
    bool m_approvalHanded = false; // a row's approval went to the keeper
};

} // namespace Tillora::UI::Widgets
