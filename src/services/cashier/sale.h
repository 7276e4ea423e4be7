#pragma once

#include "models/customer.h"
#include "models/session.h"
#include "services/cashier/pendingsalewriter.h"
#include "services/cashier/salepayment.h"
#include "services/cashier/salesubmission.h"
#include "services/cashier/voucherapiservice.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace Tillora::Services::Cashier {

class ProductApiService;
class PromotionCache;
class ReceiptNumberApiService;

// The state and rules of one sale, without a screen: its cart, receipt number
// and member, the vouchers reserved for it, the submission waiting for the
// middleware's answer, and the sale kept locked (a terminal approved its
// payment, or the middleware may hold it) until it is recorded or abandoned;
// it writes its pending file and sends itself. The cashier tab shows it and
// asks the cashier; what is kept, and when the cart is locked, is decided here.
class Sale
{
public:
    using Failure = Services::Cashier::CashierApiService::Failure;
    using Outcome = SaleSubmission::Outcome;

    Sale();
    ~Sale();
    Sale(const Sale &) = delete;
    Sale &operator=(const Sale &) = delete;

    // The sale's lines and totals. No Qt parent: it lives exactly as long as the sale.
    CartService *cart() const { return m_cart.get(); }

    // Receipt number from the middleware; empty while none is reserved.
    const QString &number() const { return m_number; }
    void setNumber(const QString &number) { m_number = number; }
    void clearNumber() { m_number.clear(); }
    // Asks the middleware for a number for the machine and keeps it; the answer (nextNumberReceived or
    // requestFailed) comes before this returns. True when the sale has a number now.
    bool requestNumber(ReceiptNumberApiService &api, int machineId);
    // A number is being asked for: a failure the service reports now is this request's, not a release's.
    bool isRequestingNumber() const { return m_requestingNumber; }

    // The member the sale is for; id 0: none.
    const Models::Customer &member() const { return m_member; }
    void setMember(const Models::Customer &member) { m_member = member; }

    // The sale kept locked; nullopt while the cart is open.
    const std::optional<SaleSubmission> &held() const { return m_held; }
    bool isLocked() const { return m_held.has_value(); }
    // The kept sale changes (payment lines added to it); the lock stays.
    void replaceHeld(const SaleSubmission &submission) { m_held = submission; }
    // Recorded or abandoned: nothing kept any more.
    void releaseHeld();

    // The submission sent and not yet answered.
    const std::optional<SaleSubmission> &submitting() const { return m_submitting; }
    // Before the request goes out the sale is kept with an open outcome, so a
    // crash while the middleware is asked brings it back locked, never rung up again.
    void beginSubmission(const SaleSubmission &submission);
    void endSubmission() { m_submitting.reset(); }
    // Sends the sale through the service; its answer signals arrive before this returns. Kept in flight
    // (beginSubmission) and written to the pending file by keepOnDisk (the tab's own save) before the
    // request goes out. Whoever hears the answer first settles it (the tab's answer slots, through
    // settle / releaseHeld); an answer nobody settled is settled here: recorded lets go of the kept sale.
    // What the middleware answered (Failure::None: recorded).
    // The submission is taken by value: it may be the kept sale itself, which sending replaces.
    Failure send(CashierApiService &api, SaleSubmission submission, const std::function<void()> &keepOnDisk);

    // What an answer that did not record the sale leaves.
    enum class Settled {
        Open,     // nothing approved, not recorded, nothing was kept: the sale stays open under its number
        Released, // as Open, but a kept sale was let go: the lock comes off
        Kept,     // kept and locked (terminal approval, or the middleware may hold it or another sale)
    };
    // A refusal settles only this attempt: an earlier one without an answer may still have been recorded.
    Settled settle(const SaleSubmission &submission, Failure failure);

    // A terminal approval inside a payment dialog, kept at once; true the first time for this dialog.
    bool keepDialogApproval(const SaleSubmission &submission);
    // The dialog's kept approval left behind; false when there was none.
    bool dropDialogApproval();
    // The kept sale is a payment dialog's approval, the dialog still open.
    bool approvalKeptInDialog() const { return m_approvalKeptInDialog; }

    // A kept sale paid only in part and never sent: F2 takes the rest instead of resending.
    bool completesOnF2() const;

    // A kept sale from the pending file: locked again under its own number, for its member's id.
    // Nullopt and why when it is no sale that must be kept.
    static std::optional<SaleSubmission> readHeld(const QJsonObject &held, QString *problem);
    // Its lines go into the cart exactly as they were sold (price, discount, reward lines; nothing is
    // fetched or evaluated again), then it is locked.
    void restoreHeld(const SaleSubmission &submission);

    // Vouchers reserved for this sale at the middleware, by code. Tracked codes are the sale's
    // vouchers (one line each); a reserved one also knows what the middleware said of it.
    bool hasVoucher(const QString &code) const { return m_trackedVoucherCodes.contains(code); }
    const QSet<QString> &trackedVoucherCodes() const { return m_trackedVoucherCodes; }
    void trackVoucher(const QString &code) { m_trackedVoucherCodes.insert(code); }
    void reserveVoucher(const Services::Cashier::VoucherApiService::VoucherInfo &info);
    void untrackVoucher(const QString &code);
    // Clearing: the codes to give back, each once: the tracked ones, then the codes of voucher lines
    // (coupon_id) the sale does not track (a sale restored as it was paid). Forgets them all.
    QStringList takeVouchersToRelease(const QList<QVariantMap> &cartLines);
    // The sale was recorded: its vouchers are spent, nothing goes back. How many there were.
    int forgetVouchers();
    // One payment line per reserved voucher; what a voucher is worth beyond the cart total is its service fee.
    Models::PaymentLines voucherPaymentLines(int methodId, const QString &methodName, double cartTotal) const;
    // The voucher code a cart line carries ("voucher_code", else all of the barcode after "VOUCHER_").
    static QString voucherCodeOfLine(const QVariantMap &line);

    // The voucher reservation being asked for; the middleware answers before the call returns.
    struct VoucherRequest
    {
        bool active = false;
        QString code;       // as entered
        bool quiet = false; // refusals are collected, not shown (restore)
        bool added = false;
        QString refusal;
    };
    const VoucherRequest &voucherRequest() const { return m_voucherRequest; }
    void beginVoucherRequest(const QString &code, bool quiet) { m_voucherRequest = VoucherRequest{true, code, quiet, false, {}}; }
    // The answered request; none is in flight any more.
    VoucherRequest endVoucherRequest() { return std::exchange(m_voucherRequest, VoucherRequest{}); }
    // The voucher asked for is in the cart.
    void voucherRequestAdded();
    // A refusal of a quiet request is kept for the caller (true); otherwise it is to be shown (false).
    bool keepVoucherRefusal(const QString &message);

    // A pending file as read back: a kept sale, or an open sale's lines, number and member.
    struct StoredLine
    {
        QString barcode;
        double qty = 1.0;
        QVariantMap line;
        int problem = 0; // LineQuantity's verdict on qty alone; a refused line is set aside, never fetched
    };
    struct PendingFile
    {
        std::optional<QJsonObject> held; // a kept sale: restored locked, nothing else is read
        QList<StoredLine> lines;          // normal lines
        QList<QVariantMap> voucherLines;  // reward lines of a voucher (coupon_id), reserved again
        int itemCount = 0;                // every stored line, rewards included
        QString number;
        int customerId = 0;
        QString customerName;
        QString createdAt;
    };
    // Nullopt and why when the file is not a sale this program wrote.
    static std::optional<PendingFile> readPending(const QByteArray &bytes, QString *problem);

    // An open sale read back has every stored line's item fetched again before any line is added, so the
    // cart, the evaluation and the file see the restored sale only whole.
    struct RestoredLine
    {
        enum Kind {
            Fetched,     // at today's name and price
            OutOfBound,  // beyond what a sale line may hold (its quantity, or its total at today's price)
            Dropped,     // the middleware no longer sells it
            KeptOffline, // no answer: kept as it was sold until the middleware answers again
        };
        Kind kind = Dropped;
        QVariantMap item; // what goes into the cart (Fetched, KeptOffline)
        int problem = 0;  // OutOfBound: the LineQuantity problem
    };
    // Fetches the line's item (answered before this returns).
    RestoredLine fetchStoredLine(ProductApiService &api, const StoredLine &line);
    // A stored line's item is being fetched: the answer is the restore's, not a scan's.
    bool isFetchingStoredLine() const { return m_fetchingStoredLine; }
    // The item of a stored line as it was sold (code, name, price, unit, id).
    static QVariantMap offlineRecord(const QVariantMap &storedLine);

    // What the pending file keeps of this sale (the cart given by the tab).
    PendingSaleWriter::Sale pendingRecord(const QString &createdAt, Services::Cashier::CartService::Snapshot cart) const;

    // The pending file, written on the writer's own thread; its results come as writeFinished.
    PendingSaleWriter *pendingWriter() const { return m_writer.get(); }
    // Queues this sale as it is now (number, member, kept sale, the cart's lines copied here).
    void requestSave(const QString &path, const QString &createdAt);
    // Queues the file's removal, after the writes asked before.
    void requestRemove(const QString &path);
    // Returns once everything asked is done.
    void flushPending();
    // Removes the file and waits for it.
    void removePending(const QString &path);
    // A file this program could not read moves aside (the name gets ".refused-" and the stamp) so the
    // sale now being written does not overwrite it. The new name; empty when it could not be moved.
    QString movePendingAside(const QString &path, const QString &stamp);
    // A file restored without some of its lines (set aside: out of the line bound) is kept as it was
    // under the name with ".set-aside-" and the stamp. The new name; empty when it could not be moved.
    QString moveSetAsidePending(const QString &path, const QString &stamp);

    // How the sale is paid, the totals it goes out with, the change owed, and its completion.
    SalePayment &payment() { return m_payment; }
    const SalePayment &payment() const { return m_payment; }
    // The recorded sale as the tab keeps it for reprinting, with this sale's member and free products.
    SalePayment::LastSale completed(const QVariantMap &sold, bool taxIncluded, const QString &cashierName) const
    {
        return m_payment.lastSale(sold, *m_cart, m_member, taxIncluded, cashierName);
    }
    // The points the member earns with this sale (the last evaluation's): sent only for a member
    // with a loyalty card and program, and points above 0; else all zero.
    LoyaltyPointsEarned loyaltyEarned() const;
    // The sale as it goes out (payment fields left to the caller): the cart's lines, the session's
    // machine and cashier (user 1 when the session has none), this sale's number, member and points.
    SaleSubmission newSubmission(const Models::Session &session, double subtotal, double total) const;

    // What the last promotion evaluation says of this sale; each evaluation replaces it whole, a cleared
    // or completed sale forgets it (forgetPromotions).
    // The points the member earns ("earned_points").
    double earnedPoints() const { return m_earnedPoints; }
    // Applied programs whose quota does not cover every qualifying unit: {"program_name", "qualifying_qty",
    // "effective_qty", "remaining_qty"}; the cashier is asked before paying.
    const QVariantList &promoQuotaShortfalls() const { return m_promoQuotaShortfalls; }
    // Applied programs limited in quantity with units granted: {"program_id", "program_name", "reward_id",
    // "effective_qty"}; their units are reserved before payment.
    const QVariantList &limitedPromotions() const { return m_limitedPromotions; }
    // Reads an evaluation result ("applicable_promotions", "earned_points"); the cart is the caller's.
    void notePromotions(const QVariantMap &result);
    void forgetPromotions();
    // Reserves the units of every limited program under the sale's number (what an earlier attempt held is
    // given back first); the answers come before this returns. When any is refused, everything reserved is
    // given back and the refused ones are returned ({"name", "remaining", "requested"}); empty: all held.
    QVariantList reserveLimitedPromotions(PromotionCache &cache, int sessionId, int machineId) const;
    // Gives back the units reserved under the sale's number (nothing without a number).
    void releasePromotionQuota(PromotionCache &cache) const;

private:
    std::unique_ptr<CartService> m_cart;
    std::unique_ptr<PendingSaleWriter> m_writer; // no Qt parent; finishes its writes when the sale goes
    QString m_number;
    bool m_requestingNumber = false;
    bool m_fetchingStoredLine = false;
    Models::Customer m_member;
    double m_earnedPoints = 0.0;
    QVariantList m_promoQuotaShortfalls;
    QVariantList m_limitedPromotions;
    std::optional<SaleSubmission> m_submitting;
    bool m_answerSettled = false; // the answer to the submission in flight was settled
    std::optional<SaleSubmission> m_held;
    bool m_approvalKeptInDialog = false;
    QSet<QString> m_trackedVoucherCodes;
    QMap<QString, Services::Cashier::VoucherApiService::VoucherInfo> m_reservedVouchers;
    VoucherRequest m_voucherRequest;
    SalePayment m_payment;
};

} // namespace Tillora::Services::Cashier
