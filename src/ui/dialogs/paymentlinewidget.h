#pragma once

#include <functional>

#include "ecrlib/ecrtransactionresult.h"
#include "models/paymentline.h"
#include "services/terminal/terminalresulttexts.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Tillora::Services::Cashier {
class TerminalPaymentService;
}

namespace Tillora::UI::Widgets {

class CurrencySpinBox;

// One tender row of the split-payment dialog: method, amount, card number and
// response code, and a card or QRIS payment of the row's own amount on the
// bank terminal that serves the method. The terminal service is not owned.
//
// Money integrity: the amount asked of the terminal is the amount the row
// records (locked while waiting, read-only once approved); the row takes only
// replies to its own request; at most one row waits on a terminal profile.
class PaymentLineWidget : public QWidget
{
    Q_OBJECT
public:
    enum class TerminalState { Idle, Waiting, Approved, Failed };
    Q_ENUM(TerminalState)

    PaymentLineWidget(const Models::PaymentLine &paymentLine, double total, QWidget *parent = nullptr,
                      Services::Cashier::TerminalPaymentService *edcService = nullptr);
    ~PaymentLineWidget() override;

    QString uuid() const { return m_uuid; }
    int paymentMethodId() const { return m_paymentMethodId; }
    QString paymentMethodName() const { return m_paymentMethodName; }
    bool isCashCount() const { return m_isCashCount; }

    bool isVoucherRow() const;
    bool isCashRow() const;
    bool isQrisRow() const;
    bool isCardRow() const;
    bool isTerminalUsable() const;
    bool isTerminalOffline() const;

    TerminalState terminalState() const { return m_state; }
    bool isWaitingForTerminal() const { return m_state == TerminalState::Waiting; }
    bool isApproved() const { return m_state == TerminalState::Approved; }
    // Built from a line that already carries a terminal approval (a kept
    // sale): charged before this dialog, so it can be neither changed nor
    // deleted, and the terminal is never asked for it again.
    bool isFixed() const { return m_fixed; }
    QString pendingProfileId() const { return m_pendingProfileId; }
    // Profile, RRN and approval code of the approved payment, for the log.
    QString approvedProfileId() const { return m_requestProfileId; }
    QString approvalCode() const { return m_edc.approvalCode; }
    QString rrn() const { return m_edc.rrn; }

    // The amount the row pays: what the amount field holds, or nothing while
    // the field shows an entry it refuses (the figure it kept is not what the
    // cashier sees).
    double amount() const;
    bool hasRefusedAmount() const;
    // The card number masked to its first six and last four digits.
    QString cardNumber() const;
    QString responseCode() const;
    void setAmount(double amount);
    void setReadOnly(bool readOnly);
    void focusAmountField();
    void triggerEdcPayment();
    void setSelected(bool selected);
    // field, when given, gets the widget the cashier must correct.
    bool validate(QString *error, QWidget **field = nullptr) const;
    // Where this row's response code is given: its field while it can be
    // typed, else its terminal button while that can be pressed; else null.
    QWidget *responseCodeEntry() const;
    Models::PaymentLine paymentLine() const;

    void updateVisibility();

    // The terminal button, which also carries the approval once given: what
    // the cashier must see of a row whose terminal works or has answered.
    QWidget *terminalButton() const;
    QWidget *amountEntry() const;

    // The change an amount on this row would leave with the other rows as
    // they are; the terminal is not asked for an amount that leaves change
    // (a card is never charged for cash handed back). None: no check.
    using ExcessOf = std::function<double(double amount)>;
    void setTerminalExcessCheck(ExcessOf check) { m_excessOf = std::move(check); }

signals:
    void amountChanged(const QString &uuid, double newAmount);
    void deleteRequested(const QString &uuid);
    void edcWaitStateChanged(bool pending);
    // The terminal approved this row's payment; emitted while the service
    // still reports it (its unknown-outcome mark is still set), so a direct
    // listener can keep the approval on disk first.
    void terminalApproved(const QString &uuid);

public slots:
    void onAmountChanged(double value);
    void onDeleteClicked();
    void onEdcPaymentClicked();
    void onEdcPaymentCompleted(const EcrLib::EcrTransactionResult &result);
    void onEdcPaymentFailed(const QString &edcProfileId, const QString &error);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupUI();
    bool takesReply(const QString &profileId, bool isFailure) const;
    void noteIgnoredReply(const QString &kind, const QString &profileId, const QString &detail) const;
    void takeApproval(const EcrLib::EcrTransactionResult &result);
    void takeKeptApproval(const Models::PaymentLine &line);
    void showApproved(const QString &rrn, const QString &trace, const QString &approvalCode, const QString &card,
                      const QString &holder);
    void takeFailure(const QString &error);
    void endRequest();
    void applyLocks();
    QString idleButtonText() const;
    void setButtonText(const QString &text);
    void showAmountRefusal();

    QString m_uuid;
    int m_paymentMethodId = 0;
    QString m_paymentMethodName;
    QString m_paymentType;
    bool m_isCashCount = false;
    QString m_voucherCode;
    int m_voucherId = 0;
    double m_serviceFee = 0.0;

    QLabel *m_nameLabel = nullptr;
    CurrencySpinBox *m_amountField = nullptr;
    QLineEdit *m_cardNumberField = nullptr;
    QLabel *m_cardNumberLabel = nullptr;
    QWidget *m_cardNumberBox = nullptr;
    QLineEdit *m_responseCodeField = nullptr;
    QLabel *m_responseCodeLabel = nullptr;
    QWidget *m_responseCodeBox = nullptr;
    QLabel *m_serviceFeeValue = nullptr;
    QWidget *m_serviceFeeRow = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QPushButton *m_edcButton = nullptr;
    QLabel *m_offlineLabel = nullptr;
    QLabel *m_amountRefusalLabel = nullptr;
    QWidget *m_frame = nullptr;

    QPointer<Services::Cashier::TerminalPaymentService> m_edcService;
    Services::Cashier::TerminalResultTexts m_edc;
    QString m_pendingProfileId;

    TerminalState m_state = TerminalState::Idle;
    bool m_readOnly = false;
    bool m_fixed = false;
    bool m_inServiceCall = false;  // inside requestPaymentForMethod
    qint64 m_requestedAmount = 0;  // whole Rupiah asked of the terminal
    QString m_requestProfileId;    // profile of the last request, kept after its reply
    QString m_approvedCardNumber;  // masked, as the terminal returned it
    QString m_lastAmountRefusal;   // why the field last emptied or kept an entry, until the next entry
    ExcessOf m_excessOf;
};

} // namespace Tillora::UI::Widgets
