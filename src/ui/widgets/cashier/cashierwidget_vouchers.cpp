// Vouchers of a sale: entered with Ctrl+G or the Voucher button, reserved for
// the session at the middleware, carried as a negative reward line, and given
// back whenever they leave the sale unused (line removed, cart cleared, split
// payment cancelled). A recorded sale keeps them spent.
#include "ui/widgets/cashier/cashierwidget.h"

#include "models/paymentlines.h"
#include "services/cashier/cartservice.h"
#include "ui/dialogs/voucherinputdialog.h"
#include "ui/widgets/cashier/bottompanel.h"
#include "ui/widgets/cashier/cashierdialogs.h"
#include "ui/widgets/cashier/itementryfields.h"
#include "utils/logger.h"
#include "ui/common/plainmessagebox.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopedValueRollback>

namespace Tillora::UI::Widgets {

using Services::Cashier::VoucherApiService;
using Utils::Logger;

namespace {

// Handed to the voucher service with each reservation; 600 seconds are ten minutes.
constexpr int kReservationSeconds = 600;
// Starts the barcode of a voucher line: code AB12 becomes VOUCHER_AB12. The bare code also travels
// in the line's voucher_code field.
const QString kVoucherPrefix = QStringLiteral("VOUCHER_");

// Voucher codes are bearer value: the log sees only their last four characters.
QString masked(const QString &code)
{
    return VoucherApiService::maskCode(code);
}

// Fifteen significant digits keep large amounts readable in the log: 1250000 stays "1250000",
// where the default six digits would give "1.25e+06".
QString amountText(double value)
{
    return QString::number(value, 'g', 15);
}

} // namespace

// Cancelling and a null dialog both give an empty string, which the caller treats as nothing
// entered. The dialog stays the caller's.
QString CashierDialogs::runVoucherInput(Dialogs::VoucherInputDialog *dialog)
{
    if (!dialog || dialog->exec() != QDialog::Accepted)
        return {};
    return dialog->voucherCode();
}

// Connects the service's four answers to this tab. It has to run before the first reservation,
// because reserveVoucherCode() gets its result through these slots alone.
void CashierWidget::connectVoucherServices()
{
    connect(m_voucherApiService, &VoucherApiService::voucherReserved, this, &CashierWidget::onVoucherReserved);
    connect(m_voucherApiService, &VoucherApiService::voucherReservationFailed, this,
            &CashierWidget::onVoucherReservationFailed);
    connect(m_voucherApiService, &VoucherApiService::voucherReleased, this, &CashierWidget::onVoucherReleased);
    connect(m_voucherApiService, &VoucherApiService::voucherReleaseFailed, this,
            &CashierWidget::onVoucherReleaseFailed);
    // A layout without the voucher button is accepted: the cast gives null and no click is
    // connected.
    if (auto *button = qobject_cast<QAbstractButton *>(findShortcutButton(QStringLiteral("voucherBtn"))))
        connect(button, &QAbstractButton::clicked, this, &CashierWidget::onRedeemVoucher);
}

QString CashierWidget::voucherCodeOfLine(const QVariantMap &line)
{
    return Services::Cashier::Sale::voucherCodeOfLine(line);
}

// Works on a copy, as replace() changes the string it is called on. The empty test matters:
// replacing an empty code would insert the mask between all characters of the text.
QString CashierWidget::maskVoucherCodeIn(const QString &text, const QVariantMap &line)
{
    const QString code = voucherCodeOfLine(line);
    return code.isEmpty() ? text : QString(text).replace(code, masked(code));
}

bool CashierWidget::isVoucherInCart(const QString &code) const
{
    return m_sale.hasVoucher(code);
}

// --- Entering a voucher ------------------------------------------------------

void CashierWidget::onRedeemVoucher()
{
    // One operation at a time: a click while the tab waits starts nothing.
    if (m_busy || m_paymentRunning || m_sale.voucherRequest().active) {
        Logger::instance()->info(QStringLiteral("onRedeemVoucher: the tab is busy; nothing started"));
        return;
    }
    // Asked before the input dialog opens, so the cashier does not type a code that the locked
    // cart would then refuse.
    if (refuseWhileCartLocked(tr("Menambah voucher")))
        return;
    if (!m_voucherApiService) {
        PlainMessageBox::warning(this, tr("Error"), tr("Voucher service not available. Please contact support."));
        return;
    }
    {
        // Holds the tab busy during the dialog and the reservation, and restores the old value at
        // the closing brace. That brace stands before drainQueuedEntries(), so queued scans no
        // longer find the tab busy through this flag.
        QScopedValueRollback<bool> busy(m_busy, true);
        QString code;
        {
            // The inner block destroys the input dialog before the reservation starts or a message
            // box opens.
            Dialogs::VoucherInputDialog dialog(this);
            code = m_dialogs->runVoucherInput(&dialog).trimmed();
        }
        // A cancelled dialog or a code of spaces only skips to the focus and the queued scans.
        if (!code.isEmpty()) {
            // Compares the code as typed, which saves a request for a plain repeat.
            // onVoucherReserved() compares again with the spelling the server returns.
            if (m_sale.hasVoucher(code)) {
                Logger::instance()->warning(QStringLiteral("Duplicate voucher blocked: %1").arg(masked(code)));
                PlainMessageBox::warning(this, tr("Duplicate Voucher"), tr("Voucher %1 is already in the cart").arg(code));
            } else {
                Logger::instance()->info(QStringLiteral("Reserving voucher: %1").arg(masked(code)));
                // reserveVoucherCode() reads the session's ids without a test of its own, so the
                // session must be checked here.
                if (!m_currentSession) {
                    PlainMessageBox::warning(this, tr("Session Error"),
                                         tr("No active session. Please open a session first."));
                } else {
                    reserveVoucherCode(code, false, nullptr);
                }
            }
        }
    }
    // Done after each outcome, refusals included, so the next scan lands in the code field.
    if (m_itemEntryFields)
        m_itemEntryFields->codeEdit()->setFocus(Qt::OtherFocusReason);
    // Scans that arrived while the middleware was asked go on now.
    drainQueuedEntries();
}

// Turns the signal-based service into a plain call: the request is opened in m_sale, the slots
// note their outcome there while the service runs, and closing it yields the result. The caller
// must have checked the service and the session. With quiet set, refusals are collected for the
// caller instead of shown.
bool CashierWidget::reserveVoucherCode(const QString &code, bool quiet, QString *refusal)
{
    m_sale.beginVoucherRequest(code, quiet);
    // The service answers (onVoucherReserved / onVoucherReservationFailed) before it returns.
    m_voucherApiService->reserveVoucher(code, m_currentSession->id, m_currentSession->machineId,
                                        m_currentSession->userId, QString(), kReservationSeconds);
    // Closes the request before the result is looked at, so m_sale.voucherRequest() is no longer
    // active when the next code is tried.
    const Services::Cashier::Sale::VoucherRequest done = m_sale.endVoucherRequest();
    if (refusal)
        *refusal = done.refusal;
    return done.added;
}

// Checks the answer in three steps: usable details, no duplicate, then tracking and the cart line.
// Only the full path marks the request as added; the early returns leave it refused.
void CashierWidget::onVoucherReserved(const VoucherApiService::VoucherInfo &info)
{
    // The code the cashier entered is kept apart from the one in the answer, which may be empty or
    // spelled differently. Without an open request the answer's own code has to do.
    const QString entered = m_sale.voucherRequest().active ? m_sale.voucherRequest().code : info.code;
    // A reservation the tab cannot account for is given back at once: without
    // the voucher's details there is no amount, and without a coupon id the
    // next promotion evaluation would drop the line while the code stays held.
    QString why;
    // Written as a negated comparison so that NaN is refused along with zero and negative
    // balances.
    if (info.code.isEmpty() || !(info.balance > 0))
        why = tr("The server reserved voucher %1 but sent no details for it (code or balance). The reservation "
                 "was released; please try again.")
                  .arg(entered);
    else if (info.odooId <= 0)
        why = tr("Voucher %1 has no coupon in the back office and cannot be used at the cashier. The reservation "
                 "was released.")
                  .arg(entered);
    if (!why.isEmpty()) {
        Logger::instance()->warning(
            QStringLiteral("Voucher reservation of %1 not usable (code %2, balance=%3, coupon id %4); released")
                .arg(masked(entered), info.code.isEmpty() ? QStringLiteral("missing") : masked(info.code),
                     amountText(info.balance))
                .arg(info.odooId));
        // Released under the entered code, because info.code may be the very detail that did not
        // come.
        releaseVoucherReservation(entered);
        refuseVoucher(why);
        return;
    }
    // The middleware may spell the code its own way: one voucher never makes two lines.
    if (m_sale.hasVoucher(info.code)) {
        Logger::instance()->warning(
            QStringLiteral("Duplicate voucher blocked: %1 (reserved as %2)").arg(masked(entered), masked(info.code)));
        refuseVoucher(tr("Voucher %1 is already in the cart").arg(info.code), tr("Duplicate Voucher"));
        return;
    }

    Logger::instance()->info(QStringLiteral("Voucher reserved successfully: %1, balance=%2")
                                 .arg(masked(info.code), amountText(info.balance)));
    // The code is tracked before its line enters the cart, so the line does not stand there
    // untracked while the cart reacts to it.
    m_sale.reserveVoucher(info);
    Logger::instance()->info(QStringLiteral("Voucher added to tracking: %1").arg(masked(info.code)));
    onVoucherRewardLineNeeded(info.odooId, info.programId, info.balance, info.code, info.rewardId,
                              info.discountLineProductId);
    m_sale.voucherRequestAdded();
}

void CashierWidget::onVoucherReservationFailed(const QString &message)
{
    Logger::instance()->error(QStringLiteral("Voucher reservation failed: %1").arg(message));
    // A refused login is named once, not as the voucher's fault (a restore collects it as it is).
    if (!m_sale.voucherRequest().quiet && explainRefusedLogin())
        return;
    refuseVoucher(message);
}

// An empty title stands for the general heading; the duplicate case passes its own.
void CashierWidget::refuseVoucher(const QString &message, const QString &title)
{
    // A restore collects the refusals into one message of its own.
    if (m_sale.keepVoucherRefusal(message))
        return;
    PlainMessageBox::warning(this, title.isEmpty() ? tr("Voucher Reservation Failed") : title, message);
}

void CashierWidget::onVoucherRewardLineNeeded(int couponId, int programId, double amount, const QString &code,
                                              int rewardId, int discountLineProductId)
{
    Logger::instance()->debug(QStringLiteral("[CashierWidget] Adding voucher reward line: couponId=%1 programId=%2 "
                                             "amount=%3 code=%4 rewardId=%5 discountLineProductId=%6")
                                  .arg(couponId)
                                  .arg(programId)
                                  .arg(amountText(amount), masked(code))
                                  .arg(rewardId)
                                  .arg(discountLineProductId));
    if (!m_cartService) {
        Logger::instance()->warning(QStringLiteral("[CashierWidget] CartService is null, cannot add voucher reward line"));
        return;
    }
    // The amount comes in positive and is stored negative: a balance of 50000 gives price, total
    // and final of -50000, while points_cost stays 50000. The time in reward_identifier_code tells
    // apart two lines made for the same code at different moments.
    const QVariantMap line{
        {QStringLiteral("barcode"), kVoucherPrefix + code},
        {QStringLiteral("name"), QStringLiteral("Voucher Payment - %1").arg(code)},
        {QStringLiteral("count"), 1.0},
        {QStringLiteral("price"), -amount},
        {QStringLiteral("total"), -amount},
        {QStringLiteral("final"), -amount},
        {QStringLiteral("discount"), 0.0},
        {QStringLiteral("unit_id"), 1},
        {QStringLiteral("is_reward_line"), true},
        {QStringLiteral("coupon_id"), couponId},
        {QStringLiteral("reward_id"), rewardId},
        {QStringLiteral("discount_line_product_id"), discountLineProductId},
        {QStringLiteral("points_cost"), amount},
        {QStringLiteral("reward_identifier_code"),
         QStringLiteral("VOUCHER_%1_%2").arg(code).arg(QDateTime::currentMSecsSinceEpoch())},
        // Removal releases exactly this code, whatever characters it holds.
        {QStringLiteral("voucher_code"), code},
    };
    m_cartService->addRewardItem(line);
    Logger::instance()->debug(QStringLiteral("[CashierWidget] Voucher reward line added to cart"));
    // The reserved voucher is in the pending file at once, not at the next autosave.
    requestPendingSave();
}

// Adds the line from details already at hand. This path neither reserves nor tracks the code
// itself; releaseVoucherLines() also looks at the cart's lines and not just at the tracked codes.
void CashierWidget::onVoucherValidatedFromCashier(const VoucherApiService::VoucherInfo &info)
{
    Logger::instance()->info(QStringLiteral("Voucher validated from cashier: %1, balance=%2")
                                 .arg(masked(info.code), amountText(info.balance)));
    onVoucherRewardLineNeeded(info.odooId, info.programId, info.balance, info.code, info.rewardId,
                              info.discountLineProductId);
}

// --- Tracking and release ----------------------------------------------------

void CashierWidget::addVoucherToTracking(const QString &code)
{
    m_sale.trackVoucher(code);
    Logger::instance()->info(QStringLiteral("Voucher added to tracking: %1").arg(masked(code)));
}

// Changes the tracking only. Giving the reservation back is a separate call, as
// releaseVoucherOfLine() shows.
void CashierWidget::removeVoucherFromTracking(const QString &code)
{
    m_sale.untrackVoucher(code);
    Logger::instance()->info(QStringLiteral("Voucher removed from tracking: %1").arg(masked(code)));
}

// Asks the service to give the code back and leaves tracking and cart as they are. Without a
// session or service it returns silently. The outcome arrives in the two slots below, which only
// log it.
void CashierWidget::releaseVoucherReservation(const QString &code)
{
    if (!m_currentSession || !m_voucherApiService)
        return;
    Logger::instance()->info(QStringLiteral("Releasing voucher reservation: %1").arg(masked(code)));
    m_voucherApiService->releaseVoucher(code, m_currentSession->id, m_currentSession->machineId,
                                        m_currentSession->userId);
}

void CashierWidget::onVoucherReleased()
{
    Logger::instance()->info(QStringLiteral("Voucher released successfully"));
}

// A failed release does not stop the cashier: the line still leaves the sale, and no retry is
// started here.
void CashierWidget::onVoucherReleaseFailed(const QString &message)
{
    Logger::instance()->warning(QStringLiteral("Voucher release failed: %1").arg(message));
}

// For a sale that goes on without its vouchers. To clear a completed sale use
// releaseVoucherLines(), which keeps the recorded change.
void CashierWidget::removeVoucherRewardLines()
{
    if (!m_cartService)
        return;
    releaseVoucherLines();
    // Without its vouchers the total is no longer negative: no change is owed.
    m_sale.payment().clearSaleChange();
}

void CashierWidget::releaseVoucherLines()
{
    if (!m_cartService)
        return;
    // The tracked codes, and any voucher line the tab does not track (a sale
    // restored as it was paid), each given back once. The recorded change is
    // left alone: a completed sale still reports it after the clearing.
    QList<QVariantMap> lines;
    // The lines are copied out before anything is removed, since an untracked voucher's code can
    // be read from its line alone.
    for (int i = 0; i < m_cartService->itemCount(); ++i)
        lines.append(m_cartService->getItemDataAt(i));
    const QStringList codes = m_sale.takeVouchersToRelease(lines);
    for (const QString &code : codes)
        releaseVoucherReservation(code);
    // Comes last and does not depend on the releases: the lines go even if the service refused to
    // take a code back.
    m_cartService->removeVoucherRewardLines();
}

// Gives back the voucher of one line and does nothing for an ordinary item. Taking the line out of
// the cart is left to the caller.
void CashierWidget::releaseVoucherOfLine(const QVariantMap &line)
{
    const QString code = voucherCodeOfLine(line);
    if (code.isEmpty())
        return;
    releaseVoucherReservation(code);
    // A voucher from a sale restored as it was paid may not be tracked, so there can be nothing to
    // untrack.
    if (m_sale.hasVoucher(code))
        removeVoucherFromTracking(code);
    // With two tracked vouchers, removing the first keeps the recorded change and removing the
    // second clears it.
    if (m_sale.trackedVoucherCodes().isEmpty())
        m_sale.payment().clearSaleChange();
}

void CashierWidget::forgetSaleVouchers()
{
    // The codes are dropped without a call to the service, so they stay spent. A count of zero
    // makes the condition false and logs nothing.
    if (const int spent = m_sale.forgetVouchers())
        Logger::instance()->info(QStringLiteral("Sale recorded: %1 voucher(s) spent, no release").arg(spent));
}

// Reserves the saved vouchers anew and returns one message for each that failed. Only the code is
// taken from the saved line; amount and ids come from the new reservation. An item, an accepted
// voucher and a refused one thus give a single message.
QStringList CashierWidget::restoreVoucherLines(const QList<QVariantMap> &lines)
{
    QStringList dropped;
    for (const QVariantMap &line : lines) {
        const QString code = voucherCodeOfLine(line);
        if (code.isEmpty())
            continue;
        QString refusal;
        // The order counts: reserveVoucherCode() needs the service and the session, and a code
        // already in the sale must not be reserved twice. Success skips the report below.
        if (!m_voucherApiService || !m_currentSession)
            refusal = tr("No active session. Please open a session first.");
        else if (m_sale.hasVoucher(code))
            refusal = tr("Voucher %1 is already in the cart").arg(code);
        else if (reserveVoucherCode(code, true, &refusal))
            continue;
        // The refusal text can contain the full code, so it is masked in a copy for the log. The
        // message for the cashier keeps the code readable.
        Logger::instance()->warning(QStringLiteral("loadPendingTransaction: voucher %1 not restored: %2")
                                        .arg(masked(code), QString(refusal).replace(code, masked(code))));
        dropped.append(tr("Voucher %1 dihapus dari transaksi: %2").arg(code, refusal));
    }
    return dropped;
}

// Finds the payment method to book vouchers under and leaves the lines themselves to m_sale.
Models::PaymentLines CashierWidget::buildVoucherPaymentLines() const
{
    int methodId = 0;
    for (const QVariant &entry : m_paymentMethods) {
        const QVariantMap method = entry.toMap();
        // The first match wins, by name in any letter case ("E-VOUCHER" counts) or by the exact
        // type "voucher". With no match the id stays 0 and is passed on like that.
        if (method.value(QStringLiteral("name")).toString().contains(QLatin1String("Voucher"), Qt::CaseInsensitive)
            || method.value(QStringLiteral("type")).toString() == QLatin1String("voucher")) {
            methodId = method.value(QStringLiteral("id")).toInt();
            break;
        }
    }
    // Without a cart service the total counts as zero.
    const double cartTotal = m_cartService ? m_cartService->calculateTotal() : 0.0;
    return m_sale.voucherPaymentLines(methodId, tr("Voucher"), cartTotal);
}

} // namespace Tillora::UI::Widgets
