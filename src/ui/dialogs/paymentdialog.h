#pragma once

#include <functional>

#include "ecrlib/ecrtransactionresult.h"
#include "services/terminal/terminalresulttexts.h"

#include <QDialog>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QVariantList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace Tillora::Services::Cashier {
class TerminalPaymentService;
}

namespace Tillora::UI::Widgets {

class CurrencySpinBox;

// The modal dialog in which the cashier settles a sale with one payment
// method: cash (rounded up to Rp 100, with change and an additional charge),
// or a card or QRIS payment on the bank terminal that serves the method.
// exec() ends with 1 (accepted), 0 (cancelled) or 100 (split payment asked).
// The cashier screen reads the method, amount, card details and terminal
// result through the accessors after exec(); the terminal service is not owned.
//
// Money integrity: the terminal is asked for exactly the amount the dialog
// records; only replies to this dialog's own request are taken; an approved
// charge is never dropped without a question (it must be voided on the
// terminal), and a non-cash sale on a connected terminal is accepted without
// an approval only with a response code typed by hand, after a question.
class PaymentDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int SplitPaymentResult = 100;

    enum class TerminalState { Idle, Waiting, Inquiring, Approved, Failed };
    Q_ENUM(TerminalState)

    PaymentDialog(double cartTotal, const QVariantList &paymentMethods, QWidget *parent = nullptr,
                  Services::Cashier::TerminalPaymentService *edcService = nullptr);
    ~PaymentDialog() override;

    int paymentMethodId() const;
    double paymentAmount() const;
    // The card number masked to its first six and last four digits.
    QString cardNumber() const;
    QString responseCode() const;
    double additionalCharge() const;

    void applyPaymentPromoDiscount(int methodId, double discount);
    // A warning line under the total, for a sale whose promotions could not be
    // checked with the server: the title, then what the cashier should do.
    // Empty texts hide it.
    void setPromotionWarning(const QString &title, const QString &instruction);
    void removePaymentPromoDiscount(int methodId);

    QString edcApprovalCode() const { return m_edc.approvalCode; }
    QString edcRrn() const { return m_edc.rrn; }
    QString edcCardholderName() const { return m_edc.cardholderName; }
    QString edcIssuerId() const { return m_edc.issuerId; }
    QString edcTerminalId() const { return m_edc.terminalId; }
    QString edcMerchantId() const { return m_edc.merchantId; }
    QString edcBatchNumber() const { return m_edc.batchNumber; }
    QString edcTraceNumber() const { return m_edc.traceNumber; }
    QString edcRawRequest() const { return m_edc.rawRequest; }
    QString edcRawResponse() const { return m_edc.rawResponse; }
    QString edcWireRequest() const { return m_edc.wireRequest; }
    QString edcWireResponse() const { return m_edc.wireResponse; }
    QString edcAckFromEdc() const { return m_edc.ackFromEdc; }
    QString edcAckFromEcr() const { return m_edc.ackFromEcr; }

    TerminalState terminalState() const { return m_state; }
    // A request or status inquiry is waiting for the terminal.
    bool isTerminalRequestPending() const { return m_inFlight; }
    // The last terminal payment's outcome is unknown and not yet settled.
    bool hasUnknownOutcome() const { return !m_unresolvedProfileId.isEmpty(); }

    static QString formatRupiah(double amount, bool withDecimals = false);

    // Called the moment a terminal approval is taken, before anything else
    // happens with it (the terminal's unknown-outcome mark is still set): the
    // owner keeps the approved payment on disk so a crash cannot lose it.
    using ApprovalKeeper = std::function<void()>;
    void setApprovalKeeper(ApprovalKeeper keeper) { m_approvalKeeper = std::move(keeper); }

    // Every way out but Pay runs through here: while a request is in flight
    // the first attempt only warns, after an approval the cashier is asked.
    void done(int result) override;

signals:
    void paymentMethodSelected(int paymentMethodId, double amount);

public slots:
    void onPaymentMethodChanged(int index);
    void calculateChange();
    void validateAndAccept();
    void onSplitPaymentClicked();
    void onEdcPaymentClicked();
    void onEdcPaymentCompleted(const EcrLib::EcrTransactionResult &result);
    void onEdcPaymentFailed(const QString &edcProfileId, const QString &error);
    void onInquiryQrisClicked();
    void onAdditionalChargeChanged(double newCharge);
    void onUnknownOutcomeChargedClicked();
    void onUnknownOutcomeNotChargedClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    bool showInvalidTotal();
    void setupUI();
    void setupKeyboardShortcuts();
    void setupTabOrder();
    void populatePaymentMethodCombo();
    void updatePaymentMethodFields(int index);
    void onProfileStatusChanged();

    QVariantMap currentRecord() const;
    QString currentMethodName() const;
    bool currentMethodIsCash() const;
    bool currentMethodIsQris() const;
    double roundUpToHundred(double x) const;
    double getEffectiveTotal() const;
    double dueFor(double amount, bool cash) const;
    void setAmountToCartTotal();
    void addToCashAmount(double step);
    void unlockAdditionalCharge();
    void focusAndSelect(QWidget *field);
    void keepDialogKeys(QWidget *field);
    bool isCashAmountKey(const QKeyEvent &key) const;

    bool takesReply(const QString &profileId, bool isFailure) const;
    void noteUnmatchedReply(const QString &kind, const QString &profileId, const QString &detail);
    void fixAmountToNonCashDue();
    QString askSlipReference(const QString &title, const QString &label, const QString &refusalTitle,
                             const QString &refusal);
    void beginRequest(const QString &profileId, bool inquiry, const QString &buttonText);
    void takeApproval(const EcrLib::EcrTransactionResult &result);
    void takeFailure(const QString &profileId, const QString &error);
    void enterUnknownOutcome(const QString &profileId, const QString &reason);
    void leaveUnknownOutcome();
    void applyStateToFields();
    void clearTerminalResults();
    void setTerminalButtonText(const QString &text);
    void logLeaving(const QString &why);
    void stopHearingTerminal();
    bool confirmManualAcceptance();

    void showEdcWaitBanner(bool show);
    void showEdcOfflineBanner(const QString &bank, bool show);
    void showEdcErrorBanner(const QString &message, bool show);
    void showEdcSuccessBanner(const EcrLib::EcrTransactionResult &result);
    void fitToContents();
    QLabel *banner(QLabel *&slot, const char *objectName, const QString &style);

    QComboBox *m_methodCombo = nullptr;
    CurrencySpinBox *m_amountField = nullptr;
    CurrencySpinBox *m_additionalChargeField = nullptr;
    QLineEdit *m_cardNumberField = nullptr;
    QLineEdit *m_responseCodeField = nullptr;
    QLabel *m_cardNumberLabel = nullptr;
    QWidget *m_cardNumberRow = nullptr;
    QLabel *m_responseCodeLabel = nullptr;
    QWidget *m_responseCodeRow = nullptr;
    QLabel *m_changeLabel = nullptr;
    QLabel *m_amountRefusalLabel = nullptr;
    QWidget *m_changeRow = nullptr;
    QLabel *m_additionalChargeLabel = nullptr;
    QWidget *m_additionalChargeRow = nullptr;
    QLabel *m_totalLabel = nullptr;
    QLabel *m_promotionWarning = nullptr;
    QLabel *m_splitHint = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_payButton = nullptr;
    QVBoxLayout *m_mainLayout = nullptr;

    const double m_cartTotal;
    QVariantList m_paymentMethods;
    bool m_amountEdited = false; // the cashier gave the amount: in its field, by Ctrl+E or a cash key
    bool m_cashCounted = false;  // the amount is the cashier's own (typed or cash keys), not a due put there
    QList<QKeySequence> m_dialogKeys; // the dialog's own shortcuts: no field may take them
    double m_promoDiscount = 0.0;
    int m_promoMethodId = 0;

    QPointer<Services::Cashier::TerminalPaymentService> m_edcService;
    QPushButton *m_edcButton = nullptr;
    QPushButton *m_qrisStatusButton = nullptr;
    QWidget *m_unknownOutcomeRow = nullptr;
    QPushButton *m_chargedButton = nullptr;
    QPushButton *m_notChargedButton = nullptr;
    QLabel *m_waitBanner = nullptr;
    QLabel *m_successBanner = nullptr;
    QLabel *m_offlineBanner = nullptr;
    QLabel *m_errorBanner = nullptr;
    bool m_escArmed = false;


    Services::Cashier::TerminalResultTexts m_edc;

    QString m_pendingProfileId;
    bool m_qrisInquiry = false;

    TerminalState m_state = TerminalState::Idle;

    ApprovalKeeper m_approvalKeeper;
    bool m_inFlight = false;       // a request or inquiry waits for its reply
    bool m_inServiceCall = false;  // inside requestPaymentForMethod / inquiryQrisOnProfile
    bool m_terminalConnected = false; // for the current method, as last laid out
    bool m_fieldsFromTerminal = false; // card and response texts came from a terminal reply
    qint64 m_requestedAmount = 0;  // whole Rupiah asked of the terminal
    QString m_requestMethodName;
    QString m_requestProfileId;    // profile of the last request, kept after its reply
    QString m_inquiryRrn;          // reference for a QRIS status inquiry, this method only
    QString m_unresolvedProfileId; // profile whose last payment has an unknown outcome
    bool m_leaving = false;
};

} // namespace Tillora::UI::Widgets
