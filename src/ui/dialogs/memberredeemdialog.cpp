/*
 * Lets a cashier turn a member's points into a shopping voucher, gift products or lottery coupons.
 * The three redeem handlers share one path: check the locks, work out the points, confirm, hold a
 * BusyScope around the service call, then take over the new balance, print a slip and report. A
 * failed call goes through showFailure, which reloads the catalogue and the balance, and locks
 * redemption in this dialog when the outcome is unknown. m_balance feeds the label, the
 * affordability check and the slips, and it changes just by values the service reports.
 */
#include "ui/dialogs/memberredeemdialog.h"

#include "services/cashier/customerapiservice.h"
#include "services/print/printservice.h"
#include "ui/common/stylemanager.h"
#include "ui/dialogs/searchdialogparts.h"
#include "utils/logger.h"
#include "utils/money.h"
#include "ui/common/plainmessagebox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <optional>

namespace Tillora::UI::Dialogs {

using Models::Customer;
using Services::Cashier::CustomerApiService;
using Utils::Logger;

namespace {

// Keys of the result maps that the service returns. The success key is read with false as its
// default, so a map without it counts as a failure.
const QString kSuccess = QStringLiteral("success");
const QString kError = QStringLiteral("error");
const QString kNewBalance = QStringLiteral("new_balance");

// The balance a member record stands for: its loyalty points when above 0,
// else its whole "reward" value.
double balanceOf(const Customer &customer)
{
    // For example, 0 loyalty points and a reward of 1200 give 1200, while 300 loyalty points give
    // 300 whatever the reward is. A negative number of points falls back to the reward as well.
    // The two are never added.
    return customer.loyaltyPoints > 0 ? customer.loyaltyPoints : double(customer.reward);
}

// Rounds halves away from zero, so 1234.5 becomes 1235. NaN and infinity become 0, because llround
// has no defined result for them. The label and the affordability check both go through here, so
// they agree on what the member has.
qint64 roundedPoints(double points)
{
    return std::isfinite(points) ? qint64(std::llround(points)) : 0;
}

// The product name has priority; a missing or empty one falls back to the entry's plain name.
QString giftName(const QVariantMap &gift)
{
    const QString name = gift.value(QStringLiteral("product_name")).toString();
    return name.isEmpty() ? gift.value(QStringLiteral("name")).toString() : name;
}

QSpinBox *makeCountBox(int minimum, int maximum, int value, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    // The range has to come before the value. A new QSpinBox runs from 0 to 99 and clamps what it
    // is given, so a start value of 10000 would otherwise end up as 99.
    box->setRange(minimum, maximum);
    box->setValue(value);
    box->setMinimumHeight(StyleManager::getInputHeight());
    box->setStyleSheet(StyleManager::getInputFieldStyle());
    // Points and Rupiah are written the Indonesian way on this screen.
    box->setLocale(QLocale(QLocale::Indonesian, QLocale::Indonesia));
    return box;
}

QTableWidget *makeCatalogTable(QDialog *dialog, QBoxLayout *layout, const QStringList &titles, const QString &name)
{
    QTableWidget *table = SearchDialogParts::addResultTable(dialog, layout, titles);
    table->setObjectName(name);
    table->horizontalHeader()->setStretchLastSection(true);
    // Whole rows are chosen: Tab leaves the table and Ctrl+Tab reaches the tabs.
    table->setTabKeyNavigation(false);
    return table;
}

// Carries the pointers from addCatalogPage to setupUI, which copies them into members. It owns
// none of the widgets.
struct CatalogPage
{
    QTableWidget *table = nullptr;
    QSpinBox *qty = nullptr;
    QPushButton *button = nullptr;
};

// A tab with the catalogue table and, below it, the quantity and the redeem button.
CatalogPage addCatalogPage(QDialog *dialog, QTabWidget *tabs, const QString &title, const QStringList &columns,
                           const QString &qtyText, QPushButton *button, const QString &name)
{
    auto *page = new QWidget(tabs);
    auto *layout = new QVBoxLayout(page);
    CatalogPage parts;
    // The name is a prefix for the object names: "gift" leads to "giftTable" and "giftQty". The
    // button gets its own object name in setupUI.
    parts.table = makeCatalogTable(dialog, layout, columns, name + QStringLiteral("Table"));
    auto *row = new QHBoxLayout();
    auto *qtyLabel = new QLabel(qtyText, page);
    row->addWidget(qtyLabel);
    parts.qty = makeCountBox(1, 999, 1, page);
    parts.qty->setObjectName(name + QStringLiteral("Qty"));
    qtyLabel->setBuddy(parts.qty);
    row->addWidget(parts.qty);
    row->addStretch();
    parts.button = button;
    // The button was created without a parent, so the page takes ownership of it here.
    button->setParent(page);
    row->addWidget(button);
    layout->addLayout(row);
    tabs->addTab(page, title);
    return parts;
}

// One row per catalogue entry; the first cell keeps the whole entry.
void fillTable(QTableWidget *table, const QVariantList &entries,
               const std::function<QStringList(const QVariantMap &)> &cells)
{
    // Rows from an earlier load are reused or cut off, and setItem deletes the cell it replaces,
    // so the table can be filled again and again.
    table->setRowCount(int(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        const QVariantMap entry = entries.at(row).toMap();
        const QStringList texts = cells(entry);
        // The texts must follow the order of the column titles given in setupUI. The handlers take
        // id and price from the entry kept in column 0, not from these texts, which are rounded
        // and formatted for display.
        for (int column = 0; column < texts.size(); ++column) {
            QTableWidgetItem *item = SearchDialogParts::readOnlyCell(texts.at(column));
            if (column == 0)
                item->setData(Qt::UserRole, entry);
            table->setItem(row, column, item);
        }
    }
    table->resizeColumnsToContents();
    // Makes the first row current, so a redemption is possible without a click. After a reload the
    // choice is back on the first row, whichever row was chosen before.
    if (table->rowCount() > 0)
        table->selectRow(0);
}

// Returns a copy of the entry, so a handler can go on using it even if the table is refilled
// meanwhile. An empty table or no current row gives nullopt, which the handlers answer with a
// request to choose something.
std::optional<QVariantMap> currentEntry(const QTableWidget *table)
{
    const int row = table->currentRow();
    const QTableWidgetItem *item = row >= 0 ? table->item(row, 0) : nullptr;
    if (!item)
        return std::nullopt;
    return item->data(Qt::UserRole).toMap();
}

} // namespace

// Rounds before formatting, so fractions do not show: 1234.5 is formatted as 1235, and a balance
// that is not finite as 0.
QString formatPoints(double points)
{
    return Utils::Money::formatRupiah(double(roundedPoints(points)));
}

// The balance comes from the record passed in and is not fetched on opening. setupUI must run
// first, because loadCatalog writes into the tables and the status line. Either service may be
// null: without the customer service nothing loads and the redeem handlers return at once, without
// the print service the slip is skipped.
MemberRedeemDialog::MemberRedeemDialog(CustomerApiService *customerApiService,
                                       Services::Print::PrintService *printService, const Customer &customer,
                                       QWidget *parent)
    : QDialog(parent)
    , m_customerApiService(customerApiService)
    , m_printService(printService)
    , m_memberId(customer.id)
    , m_customer(customer)
    , m_balance(balanceOf(customer))
{
    setupUI();
    loadCatalog();
}

void MemberRedeemDialog::setupUI()
{
    setWindowTitle(tr("Redeem Point Member"));
    setMinimumSize(640, 480);
    setModal(true);
    setStyleSheet(StyleManager::getDialogStyle());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(StyleManager::getStandardMargins());
    layout->setSpacing(StyleManager::getSpacingMedium());

    auto *memberLabel = new QLabel(tr("Member: %1 (%2)").arg(m_customer.name, m_customer.number), this);
    memberLabel->setObjectName(QStringLiteral("memberLabel"));
    memberLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(memberLabel);

    m_balanceLabel = new QLabel(this);
    m_balanceLabel->setObjectName(QStringLiteral("balanceLabel"));
    m_balanceLabel->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: 700; color: #188038;"));
    layout->addWidget(m_balanceLabel);
    updateBalanceLabel();

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("redeemTabs"));
    layout->addWidget(m_tabs, 1);

    // Shopping voucher.
    auto *voucherPage = new QWidget(m_tabs);
    auto *voucherLayout = new QVBoxLayout(voucherPage);
    voucherLayout->addWidget(new QLabel(
        tr("Tukar point jadi voucher belanja. 1 point = Rp 1.\nPoint member berkurang sebesar nilai voucher."),
        voucherPage));
    auto *amountRow = new QHBoxLayout();
    auto *amountLabel = new QLabel(tr("Nilai voucher (Rp):"), voucherPage);
    amountRow->addWidget(amountLabel);
    // The upper limit of 100,000,000 does not depend on the member. Whether the balance covers the
    // amount is checked in confirmRedeem.
    m_voucherAmount = makeCountBox(1, 100000000, 10000, voucherPage);
    m_voucherAmount->setObjectName(QStringLiteral("voucherAmount"));
    m_voucherAmount->setGroupSeparatorShown(true);
    amountLabel->setBuddy(m_voucherAmount);
    amountRow->addWidget(m_voucherAmount, 1);
    voucherLayout->addLayout(amountRow);
    m_voucherButton = StyleManager::createPrimaryButton(tr("Redeem Voucher"),
                                                        StyleManager::icon(QStringLiteral("solid ticket")), voucherPage);
    m_voucherButton->setObjectName(QStringLiteral("redeemVoucherButton"));
    voucherLayout->addWidget(m_voucherButton);
    voucherLayout->addStretch();
    // The tabs are added in the order voucher, gift, lottery. updateDefaultButton relies on it, so
    // a new or moved tab needs the same change there.
    m_tabs->addTab(voucherPage, tr("Voucher Belanja"));

    // Gift products and lottery coupons.
    const CatalogPage gifts = addCatalogPage(
        this, m_tabs, tr("Hadiah Product"), {tr("Product Hadiah"), tr("Point"), tr("Sisa")}, tr("Qty:"),
        StyleManager::createPrimaryButton(tr("Redeem Hadiah"), StyleManager::icon(QStringLiteral("solid gift"))),
        QStringLiteral("gift"));
    m_giftTable = gifts.table;
    m_giftQty = gifts.qty;
    m_giftButton = gifts.button;
    m_giftButton->setObjectName(QStringLiteral("redeemGiftButton"));
    const CatalogPage lotteries = addCatalogPage(
        this, m_tabs, tr("Kupon Undian"), {tr("Nama Undian"), tr("Point / Kupon"), tr("Berlaku s/d")},
        tr("Qty kupon:"),
        StyleManager::createPrimaryButton(tr("Redeem Kupon"), StyleManager::icon(QStringLiteral("solid trophy"))),
        QStringLiteral("lottery"));
    m_lotteryTable = lotteries.table;
    m_lotteryQty = lotteries.qty;
    m_lotteryButton = lotteries.button;
    m_lotteryButton->setObjectName(QStringLiteral("redeemLotteryButton"));

    m_statusLabel = SearchDialogParts::addStatusLine(this, layout, QString());

    auto *closeRow = new QHBoxLayout();
    closeRow->addStretch();
    m_closeButton = StyleManager::createSecondaryButton(tr("Tutup (Esc)"),
                                                        StyleManager::icon(QStringLiteral("solid times")), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    // Enter must never close the dialog: only the open tab's redeem button is a default.
    m_closeButton->setAutoDefault(false);
    closeRow->addWidget(m_closeButton);
    layout->addLayout(closeRow);

    connect(m_voucherButton, &QPushButton::clicked, this, &MemberRedeemDialog::onRedeemVoucher);
    connect(m_giftButton, &QPushButton::clicked, this, &MemberRedeemDialog::onRedeemGift);
    connect(m_lotteryButton, &QPushButton::clicked, this, &MemberRedeemDialog::onRedeemLottery);
    connect(m_closeButton, &QPushButton::clicked, this, &MemberRedeemDialog::reject);
    // Connected after the tabs exist, so the change of tab caused by adding the first one goes
    // unnoticed. That is why updateDefaultButton is called once by hand.
    connect(m_tabs, &QTabWidget::currentChanged, this, &MemberRedeemDialog::updateDefaultButton);
    updateDefaultButton();
    m_voucherAmount->setFocus();
}

void MemberRedeemDialog::updateDefaultButton()
{
    // The position in this list is the tab index. With tab 1 open the gift button becomes the
    // default and the other two lose it, so Enter cannot redeem something on a hidden tab.
    const QList<QPushButton *> buttons{m_voucherButton, m_giftButton, m_lotteryButton};
    const int current = m_tabs->currentIndex();
    for (int i = 0; i < buttons.size(); ++i)
        buttons.at(i)->setDefault(i == current);
}

void MemberRedeemDialog::updateBalanceLabel()
{
    m_balanceLabel->setText(tr("Saldo Point: %1").arg(formatPoints(m_balance)));
}

// Runs on opening, after a gift redemption and after a failed call. When loading fails, the rows
// of the last successful load stay in the tables and the reason appears in the status line.
void MemberRedeemDialog::loadCatalog()
{
    if (!m_customerApiService)
        return;
    const QVariantMap result = m_customerApiService->getMemberRedeemCatalog(m_memberId);
    if (!result.value(kSuccess, false).toBool()) {
        m_statusLabel->setText(tr("Gagal memuat katalog redeem: %1").arg(result.value(kError).toString()));
        return;
    }

    const QVariantList gifts = result.value(QStringLiteral("gifts")).toList();
    fillTable(m_giftTable, gifts, [](const QVariantMap &gift) {
        // The three texts match the columns for product, points and remaining quantity. Points are
        // rounded for display, while the entry keeps the value as received.
        return QStringList{giftName(gift), formatPoints(gift.value(QStringLiteral("point_value")).toDouble()),
                           QString::number(gift.value(QStringLiteral("qty_remaining")).toLongLong())};
    });
    const QVariantList lotteries = result.value(QStringLiteral("lotteries")).toList();
    fillTable(m_lotteryTable, lotteries, [](const QVariantMap &lottery) {
        return QStringList{lottery.value(QStringLiteral("name")).toString(),
                           formatPoints(lottery.value(QStringLiteral("point_value")).toDouble()),
                           lottery.value(QStringLiteral("date_end")).toString()};
    });
    m_statusLabel->setText(tr("%1 hadiah, %2 undian tersedia").arg(gifts.size()).arg(lotteries.size()));
}

bool MemberRedeemDialog::confirmRedeem(const QString &label, qint64 points)
{
    // Compares whole points, just as the label shows them: a balance of 999.6 counts as 1000 and
    // covers a cost of 1000, while 999.4 counts as 999 and does not. An exact match is enough. The
    // balance is the last one known here, so the service can still refuse.
    if (roundedPoints(m_balance) < points) {
        PlainMessageBox::warning(this, tr("Point Tidak Cukup"),
                             tr("Saldo point %1, dibutuhkan %2.").arg(formatPoints(m_balance), formatPoints(double(points))));
        return false;
    }
    const auto answer = PlainMessageBox::question(
        this, tr("Konfirmasi Redeem"),
        tr("%1\nTotal pengurang point: %2\nLanjutkan?").arg(label, formatPoints(double(points))),
        QMessageBox::Yes | QMessageBox::No);
    // Anything other than Yes refuses, including closing the question.
    return answer == QMessageBox::Yes;
}

void MemberRedeemDialog::applyNewBalance(const QVariantMap &result)
{
    // Only the middleware says what is left; the dialog never deducts by itself.
    if (!result.contains(kNewBalance))
        return;
    // Callers run this before the slip and the message, so both show the balance after the
    // redemption. Without the key the old balance stays and the changed flag is not touched.
    m_balance = result.value(kNewBalance).toDouble();
    m_balanceChanged = true;
    updateBalanceLabel();
}

// While a redemption call waits for the middleware the event loop runs on, so
// a second click would start a second redemption: the redeem controls stay
// locked until the call and what follows it are done.
void MemberRedeemDialog::setBusy(bool busy)
{
    // An unknown outcome outranks the busy state. Once m_outcomeUnknown is set, even
    // setBusy(false) leaves the controls disabled, so the end of a BusyScope cannot open them
    // again.
    m_busy = busy;
    for (QWidget *w : {static_cast<QWidget *>(m_voucherButton), static_cast<QWidget *>(m_giftButton),
                       static_cast<QWidget *>(m_lotteryButton), static_cast<QWidget *>(m_voucherAmount),
                       static_cast<QWidget *>(m_giftQty), static_cast<QWidget *>(m_lotteryQty)})
        w->setEnabled(!busy && !m_outcomeUnknown);
}

namespace {

// Locks the redeem controls for one redemption and gives the focus back after.
class BusyScope
{
public:
    // The focus widget is noted before the lock, because disabling a widget that has the focus
    // makes it lose it. The initialisers see to that by running ahead of the constructor body.
    BusyScope(QWidget *dialog, std::function<void(bool)> setBusy)
        : m_focus(dialog->focusWidget()), m_setBusy(std::move(setBusy))
    {
        m_setBusy(true);
    }
    // Runs on each way out of a handler, early returns included, so none of them has to unlock by
    // hand.
    ~BusyScope()
    {
        // Unlocking comes first, since a disabled widget cannot take the focus. The focus is not
        // forced back if the widget is gone, still locked by an unknown outcome, or no longer
        // visible.
        m_setBusy(false);
        if (m_focus && m_focus->isEnabled() && m_focus->isVisible())
            m_focus->setFocus();
    }
    // A copy would unlock the controls when it is destroyed, while the original redemption may
    // still be running.
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    QPointer<QWidget> m_focus;
    std::function<void(bool)> m_setBusy;
};

} // namespace

// Called while the handler's BusyScope is alive, so the controls stay locked through the warnings
// and reloads here. After a plain refusal they open again when the handler returns; after an
// unknown outcome they do not.
void MemberRedeemDialog::showFailure(const QVariantMap &result)
{
    if (result.value(QStringLiteral("outcome_unknown")).toBool()) {
        // It may be stored: no redemption from this dialog until the cashier has checked.
        m_outcomeUnknown = true;
        // Passes the current state again, to apply the flag just set to the controls without
        // changing m_busy.
        setBusy(m_busy);
        Logger::instance()->warning(
            QStringLiteral("MemberRedeemDialog: redemption of member %1 has no answer that settles it (%2); "
                           "redeeming locked in this dialog")
                .arg(m_memberId)
                .arg(result.value(kError).toString()));
        PlainMessageBox::warning(this, tr("Hasil Redeem Belum Diketahui"),
                                 tr("Server tidak memberi jawaban yang jelas (%1), jadi redeem ini mungkin sudah "
                                    "tercatat dan point member mungkin sudah terpakai.\nRedeem dikunci di jendela ini: "
                                    "periksa riwayat redeem member sebelum mencoba lagi.")
                                     .arg(result.value(kError).toString()));
        // The reloads show the cashier the current state, but they do not lift the lock, even if
        // the balance turns out unchanged.
        loadCatalog();
        recheckBalance();
        return;
    }
    PlainMessageBox::warning(this, tr("Redeem Gagal"), result.value(kError).toString());
    // A time-out or an error after the middleware committed looks like a
    // refusal here: fetch what is true now before anything else is tried.
    loadCatalog();
    recheckBalance();
}

void MemberRedeemDialog::recheckBalance()
{
    if (!m_customerApiService)
        return;
    // The service answers through signals, and the temporary connections store the answer in these
    // locals. The method counts on the signal arriving before getCustomerDetail returns; without
    // one, loaded stays empty and the reload is treated as failed.
    std::optional<Customer> loaded;
    QString loadError;
    const auto onLoaded = connect(m_customerApiService, &CustomerApiService::customerLoaded, this,
                                  [&](const Customer &customer) {
                                      // The service object is shared with whoever passed it in, so
                                      // a record of another customer is ignored.
                                      if (customer.id == m_memberId)
                                          loaded = customer;
                                  });
    const auto onFailed = connect(m_customerApiService, &CustomerApiService::customerLoadFailed, this,
                                  [&](const QString &error) { loadError = error; });
    m_customerApiService->getCustomerDetail(m_memberId);
    // Both lambdas hold references to locals of this method. Left connected, a later signal would
    // write to variables that no longer exist.
    disconnect(onLoaded);
    disconnect(onFailed);

    if (!loaded) {
        m_statusLabel->setText(tr("Saldo point tidak bisa dimuat ulang: %1. Periksa redeem terakhir sebelum mencoba lagi.")
                                   .arg(loadError));
        return;
    }
    const double before = m_balance;
    const double now = balanceOf(*loaded);
    // Just a fall is of interest, as a sign that the failed redemption was stored after all. From
    // 5000 to 3500 the new balance is taken over and the cashier warned; at 5000 or 6000 nothing
    // changes. Written as a negation, the test also returns when a value is NaN.
    if (!(now < before))
        return;
    m_balance = now;
    m_balanceChanged = true;
    updateBalanceLabel();
    Logger::instance()->warning(
        QStringLiteral("MemberRedeemDialog: member %1 balance fell from %2 to %3 after a failed redemption")
            .arg(m_memberId)
            .arg(before)
            .arg(now));
    PlainMessageBox::warning(this, tr("Periksa Redeem"),
                         tr("Saldo point member turun dari %1 menjadi %2.\nPoint mungkin sudah terpakai untuk redeem "
                            "tadi. Periksa dulu sebelum mencoba lagi.")
                             .arg(formatPoints(before), formatPoints(now)));
}

void MemberRedeemDialog::onRedeemVoucher()
{
    // The disabled buttons already keep clicks away; this check covers any other way into the
    // handler and also stops it when there is no customer service.
    if (m_busy || m_outcomeUnknown || !m_customerApiService)
        return;
    // One point is worth one rupiah, so the same number serves as voucher value and as points to
    // deduct. It is read once, so the amount confirmed is the amount sent.
    const qint64 amount = m_voucherAmount->value();
    if (!confirmRedeem(tr("Redeem voucher belanja Rp %1").arg(formatPoints(double(amount))), amount))
        return;

    // Starts after the confirmation and lasts to the end of the method. The lock therefore also
    // covers the printing and the final message, not just the service call.
    BusyScope busy(this, [this](bool on) { setBusy(on); });
    const QVariantMap result = m_customerApiService->redeemMemberVoucher(m_memberId, amount);
    if (!result.value(kSuccess, false).toBool()) {
        showFailure(result);
        return;
    }
    applyNewBalance(result);
    const QString code = result.value(QStringLiteral("voucher_code")).toString();
    // Printing follows the redemption and its outcome is not looked at here. The code is also
    // shown in the message below, so the cashier can read it there as well.
    if (m_printService) {
        m_printService->printMemberRedeemSlip(
            QObject::tr("VOUCHER BELANJA"),
            {QObject::tr("Member : %1").arg(m_customer.name),
             QObject::tr("Nilai  : Rp %1").arg(formatPoints(double(amount))), QObject::tr("Kode   : %1").arg(code),
             QObject::tr("Sisa point: %1").arg(formatPoints(m_balance))},
            code);
    }
    PlainMessageBox::information(this, tr("Redeem Berhasil"),
                             tr("Voucher %1 senilai Rp %2 dibuat.\nSisa point: %3")
                                 .arg(code, formatPoints(double(amount)), formatPoints(m_balance)));
}

void MemberRedeemDialog::onRedeemGift()
{
    if (m_busy || m_outcomeUnknown || !m_customerApiService)
        return;
    // Taken before the confirmation, so the name, the price and the id sent to the service all
    // come from the same entry.
    const std::optional<QVariantMap> gift = currentEntry(m_giftTable);
    if (!gift) {
        PlainMessageBox::warning(this, tr("Pilih Hadiah"), tr("Pilih hadiah dulu."));
        return;
    }
    const int qty = m_giftQty->value();
    // The price is 64 bits wide, which makes the product so too: 999 pieces at 5,000,000 points
    // are 4,995,000,000, more than a 32-bit int can hold. An entry without a price counts as 0
    // points.
    const qint64 points = gift->value(QStringLiteral("point_value")).toLongLong() * qty;
    const QString name = giftName(*gift);
    // The quantity is turned into text so that both values fit one arg() call, which replaces them
    // in a single pass. A "%2" inside a product name is then left alone.
    if (!confirmRedeem(tr("Redeem hadiah %1 x%2").arg(name, QString::number(qty)), points))
        return;

    BusyScope busy(this, [this](bool on) { setBusy(on); });
    // Just the id and the quantity are sent, not the points. The total worked out above serves the
    // confirmation and the slip.
    const QVariantMap result =
        m_customerApiService->redeemMemberGift(m_memberId, gift->value(QStringLiteral("id")).toInt(), qty);
    if (!result.value(kSuccess, false).toBool()) {
        showFailure(result);
        return;
    }
    applyNewBalance(result);
    if (m_printService) {
        m_printService->printMemberRedeemSlip(
            QObject::tr("HADIAH MEMBER"),
            {QObject::tr("Member : %1").arg(m_customer.name),
             QObject::tr("No     : %1").arg(result.value(QStringLiteral("redemption_name")).toString()),
             QObject::tr("Hadiah : %1 x%2").arg(name, QString::number(qty)),
             QObject::tr("Point  : -%1").arg(formatPoints(double(points))),
             QObject::tr("Sisa point: %1").arg(formatPoints(m_balance))},
            QString());
    }
    PlainMessageBox::information(this, tr("Redeem Berhasil"),
                             tr("Hadiah %1 x%2 berhasil ditukar.\nSisa point: %3")
                                 .arg(name, QString::number(qty), formatPoints(m_balance)));
    // The redemption may have changed the remaining quantity, so the table is loaded again. This
    // happens under the lock, before another gift can be redeemed from old figures.
    loadCatalog();
}

void MemberRedeemDialog::onRedeemLottery()
{
    if (m_busy || m_outcomeUnknown || !m_customerApiService)
        return;
    const std::optional<QVariantMap> lottery = currentEntry(m_lotteryTable);
    if (!lottery) {
        PlainMessageBox::warning(this, tr("Pilih Undian"), tr("Pilih undian dulu."));
        return;
    }
    const int qty = m_lotteryQty->value();
    // For example, 3 coupons at 2500 points each cost 7500. The 64-bit price keeps large products
    // from overflowing, as with the gifts.
    const qint64 points = qty * lottery->value(QStringLiteral("point_value")).toLongLong();
    const QString name = lottery->value(QStringLiteral("name")).toString();
    if (!confirmRedeem(tr("Redeem %1 kupon undian %2").arg(QString::number(qty), name), points))
        return;

    BusyScope busy(this, [this](bool on) { setBusy(on); });
    const QVariantMap result =
        m_customerApiService->redeemMemberLottery(m_memberId, lottery->value(QStringLiteral("id")).toInt(), qty);
    if (!result.value(kSuccess, false).toBool()) {
        showFailure(result);
        return;
    }
    applyNewBalance(result);
    // The service hands out the codes. If the key is missing the list is empty, and the slip and
    // the message then show their heading without any numbers.
    const QStringList codes = result.value(QStringLiteral("coupon_codes")).toStringList();
    if (m_printService) {
        QStringList lines{QObject::tr("Member : %1").arg(m_customer.name), QObject::tr("Undian : %1").arg(name),
                          QObject::tr("Nomor undian:")};
        // Adds one indented line per code, so the slip grows with the number of codes returned,
        // not with the quantity asked for.
        for (const QString &code : codes)
            lines.append(QStringLiteral("  %1").arg(code));
        lines.append(QObject::tr("Point  : -%1").arg(formatPoints(double(points))));
        lines.append(QObject::tr("Sisa point: %1").arg(formatPoints(m_balance)));
        m_printService->printMemberRedeemSlip(QObject::tr("KUPON UNDIAN"), lines, QString());
    }
    // The codes are joined with line breaks, so each stands on its own line in the message as it
    // does on the slip.
    PlainMessageBox::information(this, tr("Redeem Berhasil"),
                             tr("%1 kupon undian %2 dibuat:\n%3\nSisa point: %4")
                                 .arg(QString::number(qty), name, codes.join(QLatin1Char('\n')), formatPoints(m_balance)));
}

} // namespace Tillora::UI::Dialogs
