#pragma once

#include "models/cartitem.h"
#include "models/customer.h"
#include "models/session.h"
#include "services/cashier/receiptnumberapiservice.h"
#include "services/cashier/sale.h"
#include "services/cashier/voucherapiservice.h"
#include "ui/common/tabcloseablewidget.h"

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QQueue>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QJsonObject;
class QKeyEvent;
class QTimer;

namespace Tillora::Config {
class ConfigManager;
}
namespace Tillora::UI::Common {
class PaintHold;
}
namespace Tillora::Network::Http {
class IHttpClient;
class HttpClient;
}
namespace Tillora::Network::Api {
class ApiClient;
}
namespace Tillora::Services::Auth {
class LoginRefusalWatch;
}

namespace Tillora::Services::Cashier {
class CartService;
class CashierApiService;
class ProductApiService;
class CustomerApiService;
class PromotionCache;
class InfoFeedService;
class PosInfoApiService;
class VoucherApiService;
class EdcService;
class TerminalPaymentService;
class PendingSaleWriter;
}
namespace Tillora::Services::Session {
class SessionApiService;
}
namespace Tillora::Services::Config {
class SettingsService;
class SettingsApiService;
}
namespace Tillora::Services::Print {
class PrintService;
}
namespace Tillora::Services::Promotion {
class PromotionApiService;
}

namespace Tillora::Models {
class PaymentLines;
}

namespace Tillora::UI::Widgets {

namespace Cashier {
class TopPanel;
class ItemEntryFields;
class ItemTable;
class BottomPanel;
}

class CashierDialogs;
class CustomerDialog;
class ProductSearchDialog;
class PaymentDialog;
class MultiPaymentDialog;
class TabWidget;

// The cashier screen of one transaction tab: a complete point of sale with
// its own clients, cart, middleware services and promotion engine. Items are
// scanned into the CODE field; the grid, the totals and the promotions
// follow the cart.
//
// The middleware calls are synchronous and wait in a nested event loop, so a
// scan can arrive while the tab still waits for the previous one: such
// entries are queued and handled in order once the tab is free.
class CashierWidget final : public QWidget, public TabCloseableWidget
{
    Q_OBJECT
public:
    // Evaluates the cart for the promotion step; gets the exported lines, the
    // promotion base and the member id, answers the engine's result map.
    using PromotionEvaluator = std::function<QVariantMap(const QVariantList &items, double subtotal, int customerId)>;

    CashierWidget(QWidget *parent, int tabId);
    ~CashierWidget() override;

    int tabId() const { return m_tabId; }

    bool requestClose() override;
    void updateLogo();
    void closeIfNonMainTab();
    void updateCartDependentButtons();
    void setCartTableSelectionEnabled(bool enabled);

    // Test seams; each defaults to the real thing. An empty evaluator and a
    // null dialog runner restore the defaults.
    void setDialogs(std::shared_ptr<CashierDialogs> dialogs);
    // The dialogs of tabs built from now on (the restore question runs in the constructor).
    static void setDefaultDialogs(std::shared_ptr<CashierDialogs> dialogs);
    void setPromotionEvaluator(PromotionEvaluator evaluator);

    // Barcode entry grammar: "<qty>*<code>" or "<qty>x<code>" with a quantity above 0.
    static bool parseQuantityBarcode(const QString &input, double &quantity, QString &code);
    // The quantity written before the separator, when it reads as a number,
    // checked against the line bound (LineQuantity); Fine without such a prefix.
    // An entry refused here is never searched or fetched.
    static int quantityPrefixProblem(const QString &input, QString *quantityText = nullptr);
    // The "Invalid Quantity" text for a LineQuantity problem; with onLine, the quantity went onto a
    // line holding onLine already, together making the refused quantity.
    static QString quantityRefusalText(int problem, const QString &quantityText, const QString &name = QString(),
                                       const QString &onLine = QString(), const QString &together = QString());

    int findCartItemByBarcode(const QString &barcode) const;
    bool hasPendingItems() const;
    Models::CartItem getCartItemAt(int index) const;
    QVariantList getCartItems() const;
    void removeRewardLines();
    void removePaymentPromoLines();
    void loadCurrentSession();

    QString posReference() const { return m_sale.number(); }
    double earnedPoints() const { return m_sale.earnedPoints(); }
    QVariantList promoQuotaShortfalls() const { return m_sale.promoQuotaShortfalls(); }
    // False while the store's tax could not be read: a sale must not be paid then.
    bool isTaxKnown() const { return m_taxKnown; }
    // Holds the window's painting while a scan waits (tests lengthen its cap).
    Common::PaintHold *scanPaintHold() const { return m_paintHold; }
    bool isBusy() const { return m_busy; }
    // The last promotion evaluation could not ask the middleware and used the
    // programs of an earlier lookup: the newest lines may lack their promotion.
    bool promotionsUnverified() const { return m_promotionsUnverified; }
    // The notice of such an evaluation, in the ticker and in the payment dialog.
    static QString unverifiedPromotionsTitle();
    static QString unverifiedPromotionsInstruction();

    Services::Cashier::CartService *cartService() const { return m_cartService; }
    Cashier::ItemTable *itemTable() const { return m_itemTable; }
    Cashier::TopPanel *topPanel() const { return m_topPanel; }
    Cashier::ItemEntryFields *itemEntryFields() const { return m_itemEntryFields; }
    Cashier::BottomPanel *bottomPanel() const { return m_bottomPanel; }
    Services::Cashier::ProductApiService *productApiService() const { return m_productApiService; }
    Services::Cashier::InfoFeedService *infoFeedService() const { return m_infoFeedService; }
    Services::Cashier::PromotionCache *promotionCache() const { return m_promotionCache; }

    // The tab's pending-sale file: "pending_transaction_tab_<id>.json", or
    // "pending_transaction.json" for a negative id, in the application data folder.
    QString getPendingTransactionFilePath() const;
    // Writes the sale (or removes the file when the grid is empty) and waits
    // until it is on disk; skipped when nothing changed since the last write.
    void savePendingTransaction();
    // Waits until every write asked so far (a scan's, for one) is on disk.
    void flushPendingTransaction();

    // "Rp 1.234" (see ItemTable::formatCurrency).
    QString formatCurrency(double value) const;

    // --- Payment and sale completion (cashierwidget_payment.cpp, cashierwidget_completion.cpp)
    QVariantList paymentMethods() const { return m_paymentMethods; }
    // The method name to record and print: a non-cash method gets the bank of its terminal ("Debit BNI").
    QString resolveBankAugmentedName(const QString &name) const;
    // The card-terminal service the payment dialogs use; defaults to the application's.
    void setTerminalService(Services::Cashier::TerminalPaymentService *service);
    bool isPaymentRunning() const { return m_paymentRunning; }
    // A terminal-approved payment waits for its sale to be recorded: the cart is locked, F2 resends.
    bool isCartLocked() const { return m_sale.isLocked(); }

    // A sale kept locked in a tab that F2 there may still record (its outcome is open, or a terminal
    // approved its payment): the same goods rung up elsewhere would be stored twice.
    struct LockedSale
    {
        int tabId = -1;
        QString tab; // the tab's title in its group
        QString number;
        double total = 0.0;
    };
    // Every such sale of the tab group, this tab's included. Handed down by whoever holds the group
    // (the main window); a tab without one knows only its own lock.
    using LockedSalesQuery = std::function<QList<LockedSale>()>;
    void setLockedSalesQuery(LockedSalesQuery query);
    // This tab's sale of that kind, without the tab title; nullopt when there is none.
    std::optional<LockedSale> unsettledSale() const;
    // What is being started beside a locked sale.
    enum class BesideLock { NewTab, Payment };
    // Names the locked sales (tab, receipt number, total) and goes on only with a supervisor's
    // approval, logged; true to go on. True at once without locked sales.
    static bool approveBesideLockedSales(QWidget *parent, const QList<LockedSale> &locks, BesideLock action,
                                         const QString &where);
    // When the cart is locked: tells the cashier why the action is refused (offering to abandon
    // the approved payment) and returns true.
    bool refuseWhileCartLocked(const QString &action);
    QVariantMap lastSoldData() const { return m_lastSoldData; }
    double saleChange() const { return m_sale.payment().saleChange(); }
    // Forgets the last sale of every tab (tests start from a program that sold nothing); with
    // keepProfileCopies as a restart does: the copies kept in the profile stay for Ctrl+P.
    static void forgetLastSaleOfAllTabs(bool keepProfileCopies = false);
    // Where this tab keeps its last completed sale: "last_sale_tab_<id>.json" ("last_sale.json"
    // for a negative id) next to the pending-sale file, mode 0600.
    QString lastSaleFilePath() const;

    // --- Member of the sale (cashierwidget_member.cpp)
    Models::Customer currentCustomer() const { return m_sale.member(); }
    // The customer field shows the member's name, or nothing without a member.
    void updateCustomerDisplay();

    // --- Vouchers (cashierwidget_vouchers.cpp)
    // True when the code is reserved for this sale (exact match).
    bool isVoucherInCart(const QString &code) const;
    QSet<QString> trackedVoucherCodes() const { return m_sale.trackedVoucherCodes(); }
    // One voucher payment line per reserved voucher of the sale (offered; the tab pays vouchers as cart lines).
    Models::PaymentLines buildVoucherPaymentLines() const;

public slots:
    void onSearchProduct();
    void onAddToCart();
    void openProductSearchDialog();
    void onItemLoaded(const QMap<QString, QVariant> &item);
    void onItemLoadFailed(const QString &error);
    void onItemsSearched(const QVariantList &items, int total);
    void onItemsSearchFailed(const QString &error);
    void onDiscount();
    void onCheckPrice();

    void onCartItemAdded(int index);
    void onCartItemUpdated(int index);
    void onCartItemRemoved(int index);
    void onCartChanged();
    void onCartTotalsChanged(double subtotal, double discount, double tax, double total);
    void rebuildTableFromCart();

    void onTaxesLoaded(const QVariantList &taxes);
    void onConfiguredTaxIdLoaded(int taxId);
    void onReceiptNumberReceived(const Tillora::Services::Cashier::ReceiptNumberApiService::ReceiptNumber &number);
    void onReceiptNumberRequestFailed(const QString &error);
    void onCurrentSessionLoaded(const Tillora::Models::Session &session);

    void evaluatePromotions();
    void onPromotionEvaluated(const QVariantMap &result);
    void onPromotionsCached();
    void onPromotionsUpdated();
    void onCartAutoSaveTimer();

    void processPayment(int unusedMethodId = 0, double unusedAmount = 0.0, int unusedType = 0,
                        const QString &unusedCard = QString(), double unusedCharge = 0.0);
    void onPay();
    void onPaymentMethodsLoaded(const QVariantList &methods);
    void onPaymentMethodsLoadFailed(const QString &message);
    void onPaymentMethodSelected(int paymentMethodId, double amount);
    void addPaymentPromoRewardLine(const QVariantMap &promotion, double discount, int paymentMethodId);
    void onPaymentPromotionRemoved(int paymentMethodId);
    void onSoldCreated(const QVariantMap &sold);
    void onSoldCreateFailed(const QString &error);
    // The middleware refused the tab's login (it restarted, or the login expired).
    void onLoginRefused(const QString &message);
    // After a failed call: when a refused login came since the last time, says so
    // (what happened and the way out, Ctrl+L) in place of the call's own text; true then.
    // notAdded: the code of a scan the refusal kept out of the cart.
    bool explainRefusedLogin(const QString &notAdded = QString());
    void onSoldPromoLimitExceeded(const QVariantList &programs);
    // Prints the receipt of the sale (and, for an original, its slips); false when the receipt was not printed.
    bool printReceipt(const QVariantMap &sold, bool isCopy);
    void onReprintLastReceipt();

    // Shift operations (cashierwidget_shift.cpp): drawer, cash in and out, session close.
    void onOpenDrawer();
    void onCashIn();
    void onCashOut();
    void onCloseSession();
    void onSessionClosedFromDialog(const Tillora::Models::Session &closed);

    // Keyboard (cashierwidget_keys.cpp): the help screen of F10 and the "Other" button.
    void onHelp();

    // Lines (cashierwidget_lines.cpp): line selection, quantity editing, removal and clearing.
    // Removal and clearing ask a manager; editing is free (above 1000 the cashier confirms).
    void beginEditItemSelection();
    void onEditSelectedItem();
    void onItemDoubleClicked(int row, int column);
    void onRemoveFromCart();
    void onClearCart();
    // Offered, bound to no key: clearing with the member dropped, and a plain new sale.
    void onCancel();
    void onNewTransaction();
    // Writes a grid row directly, without touching the cart.
    void updateCartItem(int row, double quantity, double price, double discount);

    // Member (cashierwidget_member.cpp): F1, the Customer button and the customer field; Shift+F1.
    void onCustomerSearch();
    void onCustomerLoaded(const Tillora::Models::Customer &customer);
    void onMemberRedeem();
    void onCustomerSearchFailed(const QString &message);

    // Vouchers (cashierwidget_vouchers.cpp): Ctrl+G and the Voucher button, the service's answers.
    void onRedeemVoucher();
    void onVoucherReserved(const Tillora::Services::Cashier::VoucherApiService::VoucherInfo &info);
    void onVoucherReservationFailed(const QString &message);
    void onVoucherReleased();
    void onVoucherReleaseFailed(const QString &message);
    void onVoucherRewardLineNeeded(int couponId, int programId, double amount, const QString &code, int rewardId,
                                   int discountLineProductId);
    // Adds the line of a voucher checked elsewhere, without reserving or tracking it (offered).
    void onVoucherValidatedFromCashier(const Tillora::Services::Cashier::VoucherApiService::VoucherInfo &info);
    // Releases every voucher of the sale, forgets them, takes their lines out of the cart and
    // sets the recorded change of a negative total back to 0 (a cancelled split payment).
    void removeVoucherRewardLines();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createServices();
    void setupLayout();
    void wirePanels();
    void wireServices();
    void loadPromotions();
    void loadTax();
    void applyTaxConfiguration(const QVariantList &taxes);
    void onTaxLoadFailed(const QString &error);
    void refreshTaxRows();
    void showTaxUnknown(const QString &detail);

    // Runs one CODE entry (search dialog or barcode) while marking the tab busy.
    void processEntry(const QString &entry);
    void drainQueuedEntries();
    void handleBarcodeInput(const QString &code);
    // A scan that met a refused login before this tab was rebuilt goes back into CODE.
    void takeCodeAwaitingLogin();
    void addItemToCart(const QMap<QString, QVariant> &product, double quantity);
    bool confirmQuantity(const QVariantMap &item, double quantity);
    void editLoadedSearchItem(const QString &barcode);
    // Enter in QTY while a line is open for editing: its new quantity.
    void onUpdateItemFromFields(double quantity);

    void prepareRow(int index, QVariantMap &product, QVariantMap &lineData, Models::CartItem &line) const;
    void applyPendingHighlight(int index);
    void clearLastHighlight();
    void setSaleNumberText(const QString &text);
    QWidget *findShortcutButton(const QString &objectName) const;
    TabWidget *enclosingTabWidget() const;
    bool approve(const QString &reason, QString &managerName);
    double promotionBase() const;
    void loadPendingTransaction();
    // Hands the sale to the writer thread without waiting (the scan path).
    void requestPendingSave();
    // Removes the file after the writes asked before, and waits for it.
    void removePendingTransactionFile();

    // Keyboard (cashierwidget_keys.cpp).
    void installKeyHandling();
    // A key that came while the tab waited: F2 is kept for later, any other is named as not done.
    // Runs a key's action with the tab marked busy with it.
    void runKeyAction(const std::function<void()> &action);
    void keepKeyForAfterWait(const QKeyEvent *event);
    void runDeferredKey();
    // The wait sign of the bottom panel: a slow lookup, a kept F2, a key not done.
    void updateWaitSign();
    std::function<void()> actionForKey(const QKeyEvent *event);
    bool handleSelectionKey(const QKeyEvent *event);
    void moveSelection(int target);
    bool isRewardLineRow(int row) const;
    int findNextSelectableRow(int start, bool forward) const;

    // Lines (cashierwidget_lines.cpp).
    void wireLineEditing();
    // Empties the sale without asking: vouchers, promotion quota and receipt number go back to
    // the middleware, the pending file goes; the member stays. A completed sale forgets its
    // number and voucher lines first, so nothing it used is released.
    void clearCartInternal();
    void removeCartItem(int row);
    bool lineOperationBusy(const char *operation) const;
    void runApproved(const char *operation, const QString &lockedAction, const QString &reason,
                     const QString &approvedLog, const QString &deniedLog, const std::function<void()> &work);
    void endItemEditing();
    // The cart line that was at `row` with this barcode, wherever it is now (-1 when gone).
    int findLineAgain(int row, const QString &barcode) const;

    // Payment steps (cashierwidget_payment.cpp).
    void connectPaymentServices();
    void loadPaymentMethodsFor(const Models::Session &session);
    bool ensureReceiptNumber();
    bool reserveLimitedPromotions();
    // Another tab's locked sale may be these goods: paying here needs the supervisor then.
    bool mayPayBesideLockedSales();
    void runSinglePayment(double total, double taxTotal);
    void runSplitPayment(double total);
    void submitSale(const Services::Cashier::SaleSubmission &submission);
    Services::Cashier::SaleSubmission newSubmission(double subtotal, double total) const;
    // The single dialog's payment as one line, with the terminal's result.
    Models::PaymentLine singlePaymentLine(const PaymentDialog &dialog) const;
    // A terminal approval inside a payment dialog: kept as the locked sale on disk at once.
    void keepTerminalApproval(const Models::PaymentLines &lines);
    // The dialog was left without Pay after the cashier confirmed giving the approval up.
    void dropKeptApproval();
    // Keeps a submission whose payment the terminal approved (others are not kept).
    void holdSubmission(const Services::Cashier::SaleSubmission &submission, const QString &reason);
    // After an answer that did not record the sale: keeps it locked when the terminal approved
    // its payment or the middleware may hold it (or another sale under its number); else unlocks.
    void settleSubmission(const Services::Cashier::SaleSubmission &submission,
                          Services::Cashier::CashierApiService::Failure failure, const QString &reason);
    // Why the cart is locked, and what F2 does then.
    QString heldSaleText() const;
    QString lockAdvice() const;
    // The kept sale's number holds another sale: F2 cannot record it, only the supervisor ends it.
    bool lockNeedsSupervisor() const;
    // The CODE field's short word on the lock.
    QString lockPlaceholder() const;
    // The kept sale as it is, with the split change to show once it is recorded.
    void resendHeldSale(double splitChange = 0.0);
    // A kept sale whose payments do not cover its total: the split dialog with its
    // approved rows fixed takes the rest, and the whole sale is sent once.
    void completeHeldSale();
    bool completesOnF2() const;
    // The last payment's dialogs, deleted before the next payment opens its own.
    void discardPaymentDialogs();
    void abandonHeldSale();
    // Says which approved terminal payments of an abandoned sale to void on the terminal; OK closes it.
    void showVoidOnTerminal(const QString &number, const QList<Models::PaymentLine> &approved);
    // Empty when the kept sale of a pending file was restored, else why not.
    QString restoreHeldSale(const QJsonObject &held);
    void showCartLock();
    bool promptQuotaShortfall();
    void showPromoLimitBox(const QVariantList &programs);
    QVariantMap findPaymentMethod(int methodId) const;
    // Completion (cashierwidget_completion.cpp).
    QString cashierName() const;
    QString paymentMethodNameFor(int paymentType, int methodId) const;
    void finishCompletedSale();
    // Writes this tab's last sale to the profile (card numbers masked, no terminal frames);
    // printPending marks a receipt that has not finished printing yet.
    void keepLastSale(bool printPending);
    // Ctrl+P after a restart: the newest last sale kept by any tab becomes the one reprinted.
    static bool loadNewestLastSale();
    // Offers the receipts a crash left unprinted, once each.
    void offerUnfinishedReceipts();

    // Member (cashierwidget_member.cpp).
    void wireMember();
    bool memberActionRefused(const char *action) const;
    void chooseMember();
    void redeemPoints();

    // Vouchers (cashierwidget_vouchers.cpp).
    void connectVoucherServices();
    void addVoucherToTracking(const QString &code);
    void removeVoucherFromTracking(const QString &code);
    void releaseVoucherReservation(const QString &code);
    // A voucher line leaves the cart: its code ("voucher_code", else the text after "VOUCHER_") is
    // released and forgotten; with the last voucher the recorded change of a negative total goes too.
    void releaseVoucherOfLine(const QVariantMap &line);
    // Clearing: every voucher of the sale released, forgotten and its line removed (the change stays).
    void releaseVoucherLines();
    // Reserves the code and adds its line; false (with the reason) when it was refused.
    bool reserveVoucherCode(const QString &code, bool quiet, QString *refusal);
    // Tells the cashier why the voucher did not join the sale (collected instead during a restore).
    void refuseVoucher(const QString &message, const QString &title = QString());
    // Reserves the vouchers of restored lines again; the texts of those that were dropped.
    QStringList restoreVoucherLines(const QList<QVariantMap> &lines);
    // The sale was recorded: its vouchers are spent, nothing is released.
    void forgetSaleVouchers();
    // The voucher code a cart line carries ("voucher_code", else all of the barcode after "VOUCHER_").
    static QString voucherCodeOfLine(const QVariantMap &line);
    // The text for the log: the line's voucher code (if any) shown by its last four characters.
    static QString maskVoucherCodeIn(const QString &text, const QVariantMap &line);

    // Shift operations.
    void runCashMovement(const QString &movementType);
    // A sale left in any cashier tab of the group, or in a pending file no open tab owns.
    bool hasUnfinishedSale() const;

    // Panels.
    Cashier::TopPanel *m_topPanel = nullptr;
    Cashier::ItemEntryFields *m_itemEntryFields = nullptr;
    Cashier::ItemTable *m_itemTable = nullptr;
    Cashier::BottomPanel *m_bottomPanel = nullptr;

    // Services of this tab (Qt children) and the shared ones (not owned).
    Network::Http::IHttpClient *m_httpClient = nullptr; // m_loginWatch over the tab's HttpClient
    Services::Auth::LoginRefusalWatch *m_loginWatch = nullptr;
    bool m_loginRefused = false; // a refused login not yet told to the cashier
    Network::Api::ApiClient *m_apiClient = nullptr;
    Network::Http::HttpClient *m_promotionHttpClient = nullptr;
    Network::Api::ApiClient *m_promotionApiClient = nullptr;
    Config::ConfigManager *m_configManager = nullptr;
    Services::Config::SettingsService *m_settingsService = nullptr;
    Services::Config::SettingsApiService *m_settingsApiService = nullptr;
    Services::Cashier::CartService *m_cartService = nullptr; // the Sale's
    Services::Cashier::CashierApiService *m_cashierApiService = nullptr;
    Services::Cashier::ProductApiService *m_productApiService = nullptr;
    Services::Cashier::CustomerApiService *m_customerApiService = nullptr;
    Services::Session::SessionApiService *m_sessionApiService = nullptr;
    Services::Print::PrintService *m_printService = nullptr;
    Services::Promotion::PromotionApiService *m_promotionApiService = nullptr;
    Services::Cashier::PromotionCache *m_promotionCache = nullptr;
    Services::Cashier::InfoFeedService *m_infoFeedService = nullptr;
    Services::Cashier::PosInfoApiService *m_posInfoApiService = nullptr;
    Services::Cashier::ReceiptNumberApiService *m_receiptNumberApiService = nullptr;
    Services::Cashier::VoucherApiService *m_voucherApiService = nullptr;
    Services::Cashier::EdcService *m_edcService = nullptr;

    std::shared_ptr<CashierDialogs> m_dialogs;
    PromotionEvaluator m_promotionEvaluator;
    LockedSalesQuery m_lockedSalesQuery;

    std::unique_ptr<Models::Session> m_currentSession;
    int m_tabId = 0;

    // Tax of the store (one for every normal line).
    int m_configuredTaxId = 0;
    double m_taxRate = 0.0;
    int m_taxAmountType = 0;
    bool m_taxPriceInclude = true;
    QVariantList m_taxes;
    bool m_taxesLoaded = false;
    bool m_taxKnown = true;

    // The sale this tab shows: its cart, number, member, vouchers, payment, what the last promotion
    // evaluation says of it, the submission in flight and the sale kept locked, its pending file.
    Services::Cashier::Sale m_sale;

    int m_editingRow = -1;
    QString m_editingBarcode; // the line open for editing, found again if the cart moved it
    bool m_selectionMode = false;
    bool m_keyActionRunning = false; // a key's action runs (it may wait in a nested event loop)

    // Item entry.
    double m_pendingQuantity = 1.0;
    bool m_editAfterLoad = false;
    QString m_editAfterLoadBarcode;
    QString m_currentEntry; // the CODE text being handled, for the not-found message
    QString m_fetchedEntry; // the entry whose item is fetched: a scan as typed, or a picked code
    QString m_codeAwaitingLogin; // a scan a refused login kept out: back in CODE after the new login
    QQueue<QString> m_queuedEntries;
    // A scan's row, totals and promotions are painted together, once.
    Common::PaintHold *m_paintHold = nullptr;
    bool m_busy = false;
    bool m_evaluating = false;
    // Promotion lookups: failed in the evaluation that runs; failed in the last one.
    bool m_promotionLookupFailed = false;
    bool m_promotionsUnverified = false;
    // The Payment button has just evaluated: its payment asks no second time.
    bool m_promotionsJustEvaluated = false;
    QTimer *m_lookupSignTimer = nullptr; // a slow lookup shows the wait sign
    bool m_lookupSignShown = false;
    // F2 pressed while the tab waited: carried out once the wait is over. A
    // key refused meanwhile is named in the wait sign.
    bool m_paymentKeyKept = false;
    Qt::KeyboardModifiers m_paymentKeyModifiers;
    QString m_refusedKey;
    QTimer *m_deferredKeyTimer = nullptr;
    bool m_waitSignUp = false;
    bool m_rebuildAfterEvaluation = false;

    // Highlight of the last scanned row.
    bool m_highlightPending = false;
    QString m_pendingHighlightBarcode;
    QString m_lastHighlightBarcode;
    QString m_highlightBarcode;

    // Pending-sale file.
    QTimer *m_autoSaveTimer = nullptr;
    Services::Cashier::PendingSaleWriter *m_pendingWriter = nullptr; // the Sale's, once the tab writes its file
    int m_saveFailures = 0;
    bool m_restoring = false;
    bool m_keepRefusedFile = false; // a pending file this tab could not read stays for inspection

    ProductSearchDialog *m_productSearchDialog = nullptr;
    CustomerDialog *m_customerDialog = nullptr; // kept for the tab's lifetime once opened
    bool m_closingSelf = false;

    // Payment: the machine's methods, the dialogs of the last payment and the sale in flight.
    Services::Cashier::TerminalPaymentService *m_terminalService = nullptr;
    QVariantList m_paymentMethods;
    PaymentDialog *m_paymentDialog = nullptr;
    MultiPaymentDialog *m_multiPaymentDialog = nullptr;
    bool m_paymentRunning = false;
    int m_singlePromoMethodId = 0; // method of the single dialog whose promotion may be in the cart
    bool m_lockShown = false;
    QString m_codePlaceholder;

    // Last accepted sale: of this tab, and of any tab (Ctrl+P).
    QVariantMap m_lastSoldData;
    QVariantMap m_lastPaymentData;
    QVariantMap m_lastCustomerData;
    QVariantList m_lastBonusItems;
    static QVariantMap s_globalLastSoldData;
    static QVariantMap s_globalLastPaymentData;
    static QVariantMap s_globalLastCustomerData;
    static QVariantList s_globalLastBonusItems;
};

} // namespace Tillora::UI::Widgets
