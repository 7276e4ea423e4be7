/*
 * Runs one cashier tab: takes scans, keeps the grid and the totals in step with the cart, applies
 * promotions and tax, and keeps the sale in a file that outlives the program. A scan goes from
 * onSearchProduct through processEntry and handleBarcodeInput to the product service; its answer
 * enters at onItemLoaded, which checks the quantity, adds the line and evaluates the promotions,
 * after which rebuildTableFromCart redraws what changed. The cart belongs to m_sale, and grid row
 * i stands for cart line i. Three flags guard re-entry: m_busy queues scans that arrive during a
 * wait, m_evaluating holds back grid updates while reward lines are exchanged, and m_restoring
 * keeps a half-restored sale from being written. The constructor must build the services and
 * panels before wiring them, and wire them before it restores a stored sale, because the restore
 * runs through the same slots.
 */
#include "ui/widgets/cashier/cashierwidget.h"
#include "utils/privatefiles.h"

#include "config/configmanager.h"
#include "ui/appservices.h"
#include "network/apiclient.h"
#include "network/httpclient.h"
#include "services/auth/loginrefusalwatch.h"
#include "services/cashier/cartservice.h"
#include "services/cashier/linequantity.h"
#include "services/cashier/cashierapiservice.h"
#include "services/cashier/customerapiservice.h"
#include "services/cashier/infofeedservice.h"
#include "services/cashier/posinfoapiservice.h"
#include "services/cashier/productapiservice.h"
#include "services/cashier/voucherapiservice.h"
#include "services/config/settingsapiservice.h"
#include "services/config/settingsservice.h"
#include "services/print/printservice.h"
#include "services/promotion/promotionapiservice.h"
#include "services/promotion/promotioncache.h"
#include "services/session/sessionapiservice.h"
#include "services/session/sessionmanager.h"
#include "services/websocket/websocketeventhandler.h"
#include "ui/common/painthold.h"
#include "ui/common/stylemanager.h"
#include "ui/common/tabwidget.h"
#include "ui/dialogs/managerapprovaldialog.h"
#include "ui/dialogs/productsearchdialog.h"
#include "ui/widgets/cashier/bottompanel.h"
#include "ui/widgets/cashier/cashierdialogs.h"
#include "ui/widgets/cashier/itementryfields.h"
#include "ui/widgets/cashier/itemtable.h"
#include "services/cashier/pendingsalewriter.h"
#include "ui/widgets/cashier/toppanel.h"
#include "utils/durablefile.h"
#include "utils/logger.h"
#include "ui/common/plainmessagebox.h"

#include <QScopeGuard>
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QDateTime>
#include <QLocale>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QKeyEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Tillora::UI::Widgets {

using Services::Cashier::CartService;
using Services::Cashier::LineQuantity;
using Services::Cashier::ReceiptNumberApiService;
using Utils::Logger;

namespace {

// The limit counts for one request. A lookup that runs into it twice holds a scan for about 10 s,
// which is why the wait sign below appears long before that.
constexpr int kPromotionTimeoutMs = 5000;
// A promotion lookup that takes longer than this shows the wait sign.
constexpr int kLookupSignDelayMs = 400;
// How often a key kept during a wait looks whether the wait is over.
constexpr int kDeferredKeyPollMs = 50;
// The bound itself passes without a question: 1000 units go straight in, 1000.5 or 1200 make
// confirmQuantity ask.
constexpr double kLargeQuantity = 1000.0;

// Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0.3", and 3.0 gives "3".
// Larger figures turn to exponent form, 1e15 becoming "1e+15", so this suits logs and plain
// figures; groupedNumber is the form for longer amounts.
QString numberText(double value)
{
    return QString::number(value, 'g', 15);
}

// A quantity for the cashier: "." groups thousands, "," marks decimals ("200.000", "0,25");
// what the grouping cannot show (1e308, 5e-324) stays in the short form.
QString groupedNumber(double value)
{
    // The limits are compared without the sign, so a negative figure is grouped by the same rule
    // as a positive one.
    const double magnitude = std::abs(value);
    // NaN fails every comparison, so it needs the isfinite test of its own. Zero is left out of
    // the lower limit on purpose: it is below 1e-6 but shows well as "0".
    if (!std::isfinite(value) || magnitude >= 1e15 || (magnitude > 0 && magnitude < 1e-6))
        return numberText(value);
    // The locale is named here instead of taken from the system, so the text matches the
    // Indonesian messages around it on any machine: 1234.5 becomes "1.234,5". The shortest form
    // adds no trailing zeros.
    return QLocale(QLocale::Indonesian, QLocale::Indonesia).toString(value, 'f', QLocale::FloatingPointShortest);
}

// The comparison is exact, without a tolerance: 2.0 is whole, 0.25 and 1.999999 are not.
// confirmQuantity relies on it for products that are sold in whole units.
bool isWholeNumber(double value)
{
    return std::floor(value) == value;
}

// Drops a leading "[CODE] " and any number of leading "Free Product - ".
QString cleanRewardName(QString name)
{
    // The code is cut only when "] " with its blank follows: "[A1] Tea" becomes "Tea", while
    // "[A1]Tea" stays as it is. The + 2 skips the bracket and the blank.
    if (name.startsWith(QLatin1Char('['))) {
        const int end = name.indexOf(QStringLiteral("] "));
        if (end > 0)
            name = name.mid(end + 2);
    }
    // onPromotionEvaluated puts this prefix before the cleaned name of a discount line. A name
    // that arrives with it, once or several times, would otherwise show it again: "Free Product -
    // Free Product - Tea" comes out as "Tea".
    const QString prefix = QStringLiteral("Free Product - ");
    while (name.startsWith(prefix))
        name = name.mid(prefix.size());
    return name;
}

// The grid keeps, on a row's code cell, what the line's promotions were when
// the row was drawn, so a rebuild finds changed rows without building maps.
constexpr int kPromotionSignatureRole = Qt::UserRole + 20;

// Two equal results mean that the row's promotions need no redraw. The bytes are compared within
// one run and live only in the grid's cell, so their layout may change freely as long as each
// figure that matters to the row is put in.
QByteArray promotionSignature(const CartService::CartItemData &line)
{
    // A line without promotions gives an empty array. That equals what a cell without a stored
    // signature returns, so plain rows compare as unchanged.
    if (!line.hasAppliedKey && line.promotions.empty())
        return {};
    QByteArray signature;
    signature.reserve(int(line.promotions.size()) * 40 + 8);
    // Values go in as raw bytes, which is cheap and needs no number formatting. It works for plain
    // values such as numbers and hashes; a string put in this way would contribute its internal
    // pointer and not its text.
    const auto put = [&signature](const auto &value) {
        signature.append(reinterpret_cast<const char *>(&value), sizeof value);
    };
    // Of the arrived promotions just their number counts, while the applied ones below go in with
    // their figures.
    put(line.arrivedPromotions.size());
    for (const CartService::AppliedPromotion &promotion : line.promotions) {
        put(promotion.programId);
        put(promotion.amount);
        put(promotion.qty);
        put(promotion.sequence);
        // Name and mode are hashed so that an entry keeps a fixed size whatever the length of the
        // text; a renamed program still changes the signature.
        put(qHash(promotion.name));
        put(qHash(promotion.mode));
    }
    return signature;
}

// Marks the tab busy for the lifetime of the guard; restores the previous state.
class BusyGuard
{
public:
    // The old state is remembered because guards nest. processEntry sets m_busy and may open the
    // product search, which sets it again; when the inner guard ends, the flag must stay true
    // until the outer one ends, or a queued scan could start in the middle of the current one.
    explicit BusyGuard(bool &flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~BusyGuard() { m_flag = m_previous; }
    // A copy would write the flag back a second time, possibly after another guard had set it.
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    // Held by reference, so the flag has to outlive the guard. Here the flags are members of the
    // tab and the guards are local to its methods.
    bool &m_flag;
    bool m_previous;
};

// A refused entry is shown again, selected, for the cashier to correct or
// overwrite; unless keys were typed since it was taken: they are the next
// entry (a scanner does not wait for the box) and stay as typed.
void offerEntryForCorrection(QLineEdit *code, const QString &entry, bool laterEntriesWaiting)
{
    // The focus moves to CODE even when the entry is not put back, so the next scan lands there in
    // either case.
    code->setFocus(Qt::OtherFocusReason);
    if (!code->text().isEmpty() || laterEntriesWaiting)
        return;
    code->setText(entry);
    // With the text selected, typing or scanning replaces the refused entry, while an arrow key
    // lets the cashier correct a single digit.
    code->selectAll();
}

} // namespace

// exec runs its own event loop, so timers and scans go on while the dialog is open; the caller
// keeps m_busy set for that time. The selection is read after exec returned, so the dialog must
// still exist then, which holds because the tab owns it and uses it again. No dialog counts as a
// cancelled one.
QVariantList CashierDialogs::runProductSearch(ProductSearchDialog *dialog)
{
    if (!dialog || dialog->exec() != QDialog::Accepted)
        return {};
    return dialog->selectedItems();
}


namespace {

// A scan that met a refused login, kept while its tab is rebuilt for the new
// login (Ctrl+L closes the tabs; the login builds them again from their files).
struct CodeAwaitingLogin
{
    // Matched against the id of the tab that is built after the login, so a scan returns to the
    // cart it was meant for.
    int tabId = 0;
    // The whole entry with its quantity, for example "3*899", so that nothing has to be typed
    // again.
    QString entry;
    bool cartEmpty = false; // such a tab has no file and does not come back by its id
};

// The list is shared by all tabs and outlives them: a closing tab's destructor adds to it, and the
// constructor of a later tab takes from it. It exists in memory only, so an entry does not survive
// the end of the program.
QList<CodeAwaitingLogin> &codesAwaitingLogin()
{
    static QList<CodeAwaitingLogin> codes;
    return codes;
}

} // namespace

// Returned by reference so that setDefaultDialogs can replace the object in place. It is created
// on first use, which keeps it independent of the order in which static objects are built.
std::shared_ptr<CashierDialogs> &defaultDialogs()
{
    static std::shared_ptr<CashierDialogs> dialogs = std::make_shared<CashierDialogs>();
    return dialogs;
}

// Takes effect for tabs built afterwards: a tab copies the shared pointer in its constructor and
// keeps the old object alive as long as it needs it. A null pointer brings back the real dialogs.
void CashierWidget::setDefaultDialogs(std::shared_ptr<CashierDialogs> dialogs)
{
    defaultDialogs() = dialogs ? std::move(dialogs) : std::make_shared<CashierDialogs>();
}

CashierWidget::CashierWidget(QWidget *parent, int tabId)
    : QWidget(parent), m_dialogs(defaultDialogs()), m_tabId(tabId)
{
    // The order of the next calls matters. Wiring looks up buttons in the bottom panel and reads
    // the cart's line count, so both services and layout must exist first; tax and promotions are
    // requested after the wiring, so that their answers meet connected slots.
    createServices();
    setupLayout();
    m_itemTable->updateColumnWidths();
    m_topPanel->updateLargeDisplaySize();
    wirePanels();
    installKeyHandling();
    wireServices();
    wireMember();
    updateLogo();
    loadPromotions();
    loadTax();
    // The session manager may hold no session yet; a machine id of 0 or less means there is
    // nothing to ask for, and the tab starts without a session.
    const int machineId = Services::Session::SessionManager::instance()->currentSession().machineId;
    if (machineId > 0)
        m_sessionApiService->getCurrentSession(machineId);
    // Set before the restore, so that the number of a restored sale replaces this text and not the
    // other way round.
    setSaleNumberText(tr("Ready"));
    // While this pointer is null, requestPendingSave returns at once. That matters during
    // construction: the grid is still empty, and a save at that point would remove the file that
    // is about to be restored.
    m_pendingWriter = m_sale.pendingWriter(); // the file is written from here on
    // Longer than a scan takes, short enough that a slow middleware still
    // shows the typing and the wait.
    m_paintHold = new Common::PaintHold(150, this);
    connect(m_pendingWriter, &Services::Cashier::PendingSaleWriter::writeFinished, this,
            [this](const QString &path, bool ok, const QString &error) {
                if (ok) {
                    // One successful write ends the series, so the box below stands for failures
                    // in a row and not for a total over the day.
                    m_saveFailures = 0;
                    return;
                }
                ++m_saveFailures;
                Logger::instance()->error(
                    QStringLiteral("CashierWidget: pending sale not saved to %1: %2").arg(path, error));
                // The first two failures go to the log only, since a short disk problem may pass.
                // The third tells the cashier, and the count starts again, so a lasting problem
                // brings the box back after three more failures and not with every write.
                if (m_saveFailures == 3) {
                    m_saveFailures = 0;
                    PlainMessageBox::warning(this, tr("Draft Tidak Tersimpan"),
                                         tr("Transaksi ini tidak dapat disimpan ke disk (%1). Jika program tertutup, "
                                            "transaksi akan hilang. Hubungi IT.")
                                             .arg(error));
                }
            });
    // Runs after everything is wired, because fetching the stored lines, adding them and
    // evaluating promotions use the same services and cart signals as a scan.
    loadPendingTransaction();
    offerUnfinishedReceipts();
    m_autoSaveTimer = new QTimer(this);
    // Every 10 s the sale is saved even without a change in the cart. The timer is made after the
    // restore, so it does not fire while the restore's boxes are open.
    m_autoSaveTimer->setInterval(10000);
    connect(m_autoSaveTimer, &QTimer::timeout, this, &CashierWidget::onCartAutoSaveTimer);
    m_autoSaveTimer->start();
    takeCodeAwaitingLogin();
    m_itemEntryFields->codeEdit()->setFocus(Qt::OtherFocusReason);
}

CashierWidget::~CashierWidget()
{
    // Done in the destructor's body because the grid is a child widget and is deleted later, by
    // the base class; the save reads its row count.
    savePendingTransaction();
    // A code still waiting for the new login passes to the list that outlives the tab. The cart's
    // state goes with it, because that decides which tab may take the code later.
    if (!m_codeAwaitingLogin.isEmpty())
        codesAwaitingLogin().append({m_tabId, m_codeAwaitingLogin, m_cartService->itemCount() == 0});
}

// Puts one kept entry into CODE. A tab first looks for the entry of its own id; without one it
// takes an entry that came from an empty cart, because such a tab may not be built again under its
// old id.
void CashierWidget::takeCodeAwaitingLogin()
{
    QList<CodeAwaitingLogin> &codes = codesAwaitingLogin();
    auto found = std::find_if(codes.begin(), codes.end(), [this](const auto &c) { return c.tabId == m_tabId; });
    if (found == codes.end())
        found = std::find_if(codes.begin(), codes.end(), [](const auto &c) { return c.cartEmpty; });
    if (found == codes.end())
        return;
    QLineEdit *code = m_itemEntryFields->codeEdit();
    // The entry is offered and not added: the cashier sees it selected and confirms it with Enter,
    // or scans over it.
    code->setText(found->entry);
    code->selectAll();
    Logger::instance()->info(QStringLiteral("CashierWidget: tab %1 offers %2 again, not added before the login")
                                 .arg(m_tabId)
                                 .arg(found->entry));
    // Taken out of the list so that the next tab built does not offer the same item a second time.
    codes.erase(found);
}

// Builds the chain that requests pass through: HTTP client, login watch, API client, then the
// services. The objects get the tab as parent and go with it; the cart comes from m_sale, and the
// event handler and m_edcService come from the application.
void CashierWidget::createServices()
{
    m_configManager = Config::ConfigManager::instance();
    auto *http = new Network::Http::HttpClient(this);
    // Every call of the tab goes through the watch: a refused login is named once (Ctrl+L).
    m_loginWatch = new Services::Auth::LoginRefusalWatch(http, this);
    // m_httpClient is the watch, not the plain client beneath it. Services that are handed
    // m_httpClient directly are therefore watched just like those that go through the API client.
    m_httpClient = m_loginWatch;
    m_apiClient = new Network::Api::ApiClient(m_httpClient, this);
    m_settingsService = new Services::Config::SettingsService(m_configManager, this);
    m_settingsApiService = new Services::Config::SettingsApiService(m_apiClient, m_configManager, this);
    m_cartService = m_sale.cart();
    m_cashierApiService = new Services::Cashier::CashierApiService(m_apiClient, m_httpClient, m_configManager, this);
    m_productApiService = new Services::Cashier::ProductApiService(m_apiClient, m_httpClient, m_configManager, this);
    m_customerApiService = new Services::Cashier::CustomerApiService(m_apiClient, m_httpClient, m_configManager, this);
    m_sessionApiService = new Services::Session::SessionApiService(m_apiClient, m_httpClient, m_configManager, this);
    m_printService = new Services::Print::PrintService(this);
    m_printService->setSettingsService(m_settingsService);
    // The promotion lookup has a client of its own with a short time-out, so a
    // slow middleware costs a scan seconds, not a minute; the engine then
    // falls back to the last good program list.
    m_promotionHttpClient = new Network::Http::HttpClient(this);
    m_promotionHttpClient->setTimeout(kPromotionTimeoutMs);
    // A second client needs a second watch, or a login refused during a promotion lookup would go
    // unnoticed. Both watches end in the same slot; the first one is connected in wireServices.
    auto *promotionWatch = new Services::Auth::LoginRefusalWatch(m_promotionHttpClient, this);
    connect(promotionWatch, &Services::Auth::LoginRefusalWatch::loginRefused, this, &CashierWidget::onLoginRefused);
    m_promotionApiClient = new Network::Api::ApiClient(promotionWatch, this);
    m_promotionApiService = new Services::Promotion::PromotionApiService(m_promotionApiClient, promotionWatch,
                                                                         m_configManager, this);
    // The application services may not be registered. The promotion cache then gets no event
    // handler and m_edcService stays null, so code that uses either must test for it.
    AppServices *app = AppServices::registered();
    m_promotionCache = new Services::Cashier::PromotionCache(m_promotionApiService,
                                                             app ? app->webSocketEventHandler() : nullptr, this);
    m_infoFeedService = new Services::Cashier::InfoFeedService(this);
    m_posInfoApiService = new Services::Cashier::PosInfoApiService(m_apiClient, m_configManager, this);
    m_receiptNumberApiService = new ReceiptNumberApiService(m_httpClient, m_configManager, this);
    m_voucherApiService = new Services::Cashier::VoucherApiService(m_apiClient, m_httpClient, m_configManager, this);
    m_edcService = app ? app->edcService() : nullptr;
}

void CashierWidget::setupLayout()
{
    // The top panel has a fixed height and the bottom panel takes what it needs. The middle part
    // has the stretch of 1, and in it the grid again, so extra window height turns into more
    // visible cart rows.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_topPanel = new Cashier::TopPanel(this);
    m_topPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_topPanel, 0);

    auto *middle = new QWidget(this);
    middle->setStyleSheet(QStringLiteral("QWidget {  background: %1;}").arg(QStringLiteral("#2E7D32")));
    middle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto *middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(10, 4, 10, 4);
    middleLayout->setSpacing(6);
    m_itemEntryFields = new Cashier::ItemEntryFields(middle);
    m_itemTable = new Cashier::ItemTable(middle);
    middleLayout->addWidget(m_itemEntryFields, 0);
    middleLayout->addWidget(m_itemTable, 1);
    layout->addWidget(middle, 1);

    m_bottomPanel = new Cashier::BottomPanel(this);
    m_bottomPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    layout->addWidget(m_bottomPanel, 0);
}

// Returns null when the button row does not exist or holds no such name, and the callers skip that
// button. A renamed button therefore loses its function without an error.
QWidget *CashierWidget::findShortcutButton(const QString &objectName) const
{
    if (!m_bottomPanel || !m_bottomPanel->shortcutButtons())
        return nullptr;
    return m_bottomPanel->shortcutButtons()->findChild<QWidget *>(objectName);
}

// The tab need not be a direct child of the tab widget, so the whole chain of parents is walked.
// Null means that the tab stands alone, and the tab commands then do nothing.
TabWidget *CashierWidget::enclosingTabWidget() const
{
    for (QObject *o = parent(); o; o = o->parent()) {
        if (auto *tabs = qobject_cast<TabWidget *>(o))
            return tabs;
    }
    return nullptr;
}

void CashierWidget::wirePanels()
{
    connect(m_itemEntryFields, &Cashier::ItemEntryFields::codeEntered, this, [this] { onSearchProduct(); });
    // Enter in QTY counts only while a row is open for editing. With m_editingRow at -1 the typed
    // quantity changes no line.
    connect(m_itemEntryFields, &Cashier::ItemEntryFields::qtyEntered, this, [this](double quantity) {
        if (m_editingRow >= 0)
            onUpdateItemFromFields(quantity);
    });
    // A barcode read into QTY (the focus stays there after a pick in the search) is the next scan;
    // the line open for editing keeps its quantity.
    connect(m_itemEntryFields, &Cashier::ItemEntryFields::codeEnteredInQty, this, [this](const QString &code) {
        Logger::instance()->info(QStringLiteral("CashierWidget: code %1 entered in QTY taken as a scan").arg(code));
        // Editing must end before the code is handled, or the next Enter in QTY would still change
        // the old line. Without an open line it is enough to empty the fields, so the barcode does
        // not remain in QTY.
        if (m_editingRow >= 0)
            endItemEditing();
        else
            m_itemEntryFields->clearFields();
        // Set after the fields were emptied, since clearing them would wipe the code too.
        // onSearchProduct reads CODE, so the scan passes through the same lock and queue checks as
        // one made there.
        m_itemEntryFields->codeEdit()->setText(code);
        m_itemEntryFields->codeEdit()->setFocus(Qt::OtherFocusReason);
        onSearchProduct();
    });

    // Finds the button by its object name and ties it to the tab; a name that is absent or is no
    // button is skipped.
    auto connectButton = [this](const char *name, auto slot) {
        if (auto *button = qobject_cast<QAbstractButton *>(findShortcutButton(QString::fromLatin1(name))))
            connect(button, &QAbstractButton::clicked, this, slot);
    };
    connectButton("productBtn", [this] { openProductSearchDialog(); });
    // Moves to the previous tab, where that tab's cart is still open; the next button opens a new
    // tab. Sales are parked in tabs, not in a list.
    connectButton("pendingSaleBtn", [this] {
        if (TabWidget *tabs = enclosingTabWidget())
            tabs->prevTab();
    });
    connectButton("selectPendingBtn", [this] {
        if (TabWidget *tabs = enclosingTabWidget())
            tabs->newTab();
    });
    connectButton("hideHelpBtn", [this] { m_bottomPanel->toggleShortcutButtons(); });
    connectButton("drawerBtn", [this] { onOpenDrawer(); });
    connectButton("closeSessionBtn", [this] { onCloseSession(); });
    wireLineEditing();

    // The grid starts without selection or focus, so keys from the scanner cannot end up in it.
    setCartTableSelectionEnabled(false);
    updateCartDependentButtons();
}

void CashierWidget::wireServices()
{
    using Services::Cashier::PromotionCache;
    connect(m_loginWatch, &Services::Auth::LoginRefusalWatch::loginRefused, this, &CashierWidget::onLoginRefused);
    connect(m_receiptNumberApiService, &ReceiptNumberApiService::nextNumberReceived, this,
            &CashierWidget::onReceiptNumberReceived);
    connect(m_receiptNumberApiService, &ReceiptNumberApiService::requestFailed, this,
            &CashierWidget::onReceiptNumberRequestFailed);
    connect(m_productApiService, &Services::Cashier::ProductApiService::itemLoaded, this, &CashierWidget::onItemLoaded);
    connect(m_productApiService, &Services::Cashier::ProductApiService::itemLoadFailed, this,
            &CashierWidget::onItemLoadFailed);
    connect(m_productApiService, &Services::Cashier::ProductApiService::itemsSearched, this,
            &CashierWidget::onItemsSearched);
    connect(m_sessionApiService, &Services::Session::SessionApiService::currentSessionLoaded, this,
            &CashierWidget::onCurrentSessionLoaded);
    connect(m_settingsApiService, &Services::Config::SettingsApiService::taxesLoaded, this,
            &CashierWidget::onTaxesLoaded);
    connect(m_settingsApiService, &Services::Config::SettingsApiService::configuredTaxIdLoaded, this,
            &CashierWidget::onConfiguredTaxIdLoaded);
    connect(m_settingsApiService, &Services::Config::SettingsApiService::taxesLoadFailed, this,
            &CashierWidget::onTaxLoadFailed);
    // An empty text is a reply without a configured tax: the store sells without tax.
    connect(m_settingsApiService, &Services::Config::SettingsApiService::configuredTaxIdLoadFailed, this,
            [this](const QString &error) {
                if (error.isEmpty())
                    onConfiguredTaxIdLoaded(0);
                else
                    onTaxLoadFailed(error);
            });
    // Queued connections let these slots run from the event loop and not inside the cache's own
    // call. onPromotionsUpdated starts an evaluation, which uses the cache again.
    connect(m_promotionCache, &PromotionCache::promotionsCached, this, &CashierWidget::onPromotionsCached,
            Qt::QueuedConnection);
    connect(m_promotionCache, &PromotionCache::promotionsUpdated, this, &CashierWidget::onPromotionsUpdated,
            Qt::QueuedConnection);
    // The same signal is connected twice with different timing. This queued one shows the notice
    // to the cashier; the direct one below sets a flag that evaluatePromotions reads as soon as
    // its lookup returns, when a queued call might not have run yet.
    connect(
        m_promotionCache, &PromotionCache::promoFetchDegraded, this,
        [this] {
            m_infoFeedService->enqueueInfo(unverifiedPromotionsTitle(), unverifiedPromotionsInstruction(), 15000);
        },
        Qt::QueuedConnection);
    // Also at once: the evaluation that runs must know its programs are not the cart's.
    connect(m_promotionCache, &PromotionCache::promoFetchDegraded, this, [this] { m_promotionLookupFailed = true; },
            Qt::DirectConnection);
    m_lookupSignTimer = new QTimer(this);
    m_lookupSignTimer->setSingleShot(true);
    m_lookupSignTimer->setInterval(kLookupSignDelayMs);
    connect(m_lookupSignTimer, &QTimer::timeout, this, [this] {
        // Remembered so that evaluatePromotions knows it has to take the sign down. A lookup that
        // ends within 400 ms stops the timer first and leaves the sign alone.
        m_lookupSignShown = true;
        updateWaitSign();
    });
    // A repeating timer: runDeferredKey looks again every 50 ms whether the wait is over, so a
    // kept key is acted on shortly after the tab is free.
    m_deferredKeyTimer = new QTimer(this);
    m_deferredKeyTimer->setInterval(kDeferredKeyPollMs);
    connect(m_deferredKeyTimer, &QTimer::timeout, this, &CashierWidget::runDeferredKey);
    // These signals are the normal way from cart to grid. During a promotion evaluation the slots
    // for added, updated and removed lines only note that the grid is out of date.
    connect(m_cartService, &CartService::cartChanged, this, &CashierWidget::onCartChanged);
    connect(m_cartService, &CartService::itemAdded, this, &CashierWidget::onCartItemAdded);
    connect(m_cartService, &CartService::itemRemoved, this, &CashierWidget::onCartItemRemoved);
    connect(m_cartService, &CartService::itemUpdated, this, &CashierWidget::onCartItemUpdated);
    connect(m_cartService, &CartService::totalsChanged, this, &CashierWidget::onCartTotalsChanged);

    AppServices *app = AppServices::registered();
    if (app && app->webSocketEventHandler()) {
        // The content of the pushed message is ignored. It serves as a sign that something
        // changed, and the list of active messages is loaded afresh.
        connect(app->webSocketEventHandler(), &Services::WebSocket::WebSocketEventHandler::posInfoReceived, this,
                [this](const QString &, const QString &, int) { m_posInfoApiService->loadActiveMessages(0, 50); });
    }
    connect(m_infoFeedService, &Services::Cashier::InfoFeedService::currentInfoChanged, m_bottomPanel,
            [this](const QString &title, const QString &body) {
                // The tab's own notices are warnings, not the store's adverts.
                if (m_infoFeedService->isShowingNotice())
                    m_bottomPanel->setNotice(title, body);
                else
                    m_bottomPanel->setInfo(title, body);
            });
    // Set after the connection above, so that the text reaches the panel and fills the ticker
    // until the first messages arrive.
    m_infoFeedService->setStatusText(tr("INFO"), tr("Memuat informasi promo..."));
    connect(m_posInfoApiService, &Services::Cashier::PosInfoApiService::messagesLoaded, m_infoFeedService,
            &Services::Cashier::InfoFeedService::setFeed);
    connect(m_posInfoApiService, &Services::Cashier::PosInfoApiService::messagesLoadFailed, m_infoFeedService,
            [this](const QString &error) {
                m_infoFeedService->setStatusText(tr("INFO"), tr("Gagal memuat info promo: %1").arg(error));
            });
    m_posInfoApiService->loadActiveMessages(0, 50);
    connectPaymentServices();
    connectVoucherServices();
}

// Replaces the dialogs of this tab alone. Null returns it to the shared default as it is now,
// which may differ from the one it started with.
void CashierWidget::setDialogs(std::shared_ptr<CashierDialogs> dialogs)
{
    m_dialogs = dialogs ? std::move(dialogs) : defaultDialogs();
}

// An empty function returns the tab to the promotion cache; evaluatePromotions tests for it at
// every run.
void CashierWidget::setPromotionEvaluator(PromotionEvaluator evaluator)
{
    m_promotionEvaluator = std::move(evaluator);
}

// --- Life of the tab -------------------------------------------------------

bool CashierWidget::requestClose()
{
    // Set by closeIfNonMainTab when the tab closes itself. No manager is asked then, but the sale
    // is still saved, as on the approved way below.
    if (m_closingSelf) {
        Logger::instance()->debug(
            QStringLiteral("CashierWidget::requestClose - bypass enabled, closing without approval"));
        savePendingTransaction();
        return true;
    }
    QString managerName;
    // Closing does not end the sale: it is written to the tab's file and can be offered again when
    // a tab with this id is built. A denied approval saves nothing and leaves the tab open.
    if (approve(tr("Close cashier tab"), managerName)) {
        Logger::instance()->info(QStringLiteral("Cashier tab close approved by manager: %1").arg(managerName));
        savePendingTransaction();
        return true;
    }
    Logger::instance()->info(QStringLiteral("Cashier tab close cancelled - manager approval denied"));
    return false;
}

bool CashierWidget::approve(const QString &reason, QString &managerName)
{
    return Dialogs::ManagerApprovalDialog::requestApproval(reason, managerName, this);
}

// Closes the tab without an approval. The first tab, at index 0, stays open, and an index of -1
// means that the tab is not in this widget.
void CashierWidget::closeIfNonMainTab()
{
    TabWidget *tabs = enclosingTabWidget();
    if (!tabs || tabs->type() != TabWidget::Cashier)
        return;
    const int index = tabs->indexOf(this);
    if (index <= 0)
        return;
    // Must be set before the removal, so that a requestClose made during it passes without asking
    // a manager. After the removal the code works with the local pointer and touches no member of
    // the tab.
    m_closingSelf = true;
    tabs->removeTab(index);
    if (tabs->count() > 0)
        tabs->setCurrentIndex(0);
}

// An ignored close event is how Qt is told to keep the widget open.
void CashierWidget::closeEvent(QCloseEvent *event)
{
    if (requestClose())
        QWidget::closeEvent(event);
    else
        event->ignore();
}

void CashierWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The sizes are taken again a little later, when the event loop has had time to lay the tab
    // out. The tab is the timer's context, so the call is dropped if the tab is deleted within the
    // 100 ms.
    QTimer::singleShot(100, this, [this] {
        m_topPanel->updateLargeDisplaySize();
        m_topPanel->updateLogoSize();
        updateLogo();
        m_itemTable->updateColumnWidths();
    });
    // Turning to a tab makes it ready for the scanner without a click into CODE.
    m_itemEntryFields->codeEdit()->setFocus(Qt::OtherFocusReason);
}

void CashierWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_topPanel->updateLargeDisplaySize();
    m_topPanel->updateLogoSize();
    m_itemTable->updateColumnWidths();
}

// Sets the store's logo, or a painted cart symbol when no path is set or the file does not load.
// It runs at construction and after each show, so a logo that arrives later is picked up.
void CashierWidget::updateLogo()
{
    QLabel *label = m_topPanel ? m_topPanel->logoLabel() : nullptr;
    if (!label)
        return;
    const QString path = m_settingsService->getLogoPath();
    if (!path.isEmpty()) {
        // The path is part of the key, so another logo path leads to a fresh load, while tabs with
        // the same path share one picture from Qt's cache.
        const QString key = QStringLiteral("tillora_logo:") + path;
        QPixmap pixmap;
        const bool hit = QPixmapCache::find(key, &pixmap);
        // A failed load leaves the pixmap null and is not cached, so the file is tried again next
        // time.
        if (!hit && pixmap.load(path))
            QPixmapCache::insert(key, pixmap);
        if (!pixmap.isNull()) {
            label->setPixmap(pixmap);
            Logger::instance()->info(QStringLiteral("CashierWidget::updateLogo: pixmap set (%1) from %2 size=%3x%4")
                                         .arg(hit ? QStringLiteral("cache hit") : QStringLiteral("fresh load"), path)
                                         .arg(pixmap.width())
                                         .arg(pixmap.height()));
            return;
        }
        Logger::instance()->warning(QStringLiteral("CashierWidget::updateLogo: logo.load failed for path: %1").arg(path));
    } else {
        Logger::instance()->warning(
            QStringLiteral("CashierWidget::updateLogo: getLogoPath returned empty — settings not synced yet?"));
    }
    // The fallback has a key of its own. Under the logo's key it would count as a hit and hide the
    // real logo once that can be loaded.
    const QString fallbackKey = QStringLiteral("tillora_logo_fallback");
    QPixmap fallback;
    if (!QPixmapCache::find(fallbackKey, &fallback)) {
        // Painted onto a transparent square, so the size holds even without the icon font.
        fallback = QPixmap(128, 128);
        fallback.fill(Qt::transparent);
        QPainter painter(&fallback);
        StyleManager::icon(QStringLiteral("solid shopping-cart")).paint(&painter, fallback.rect());
        QPixmapCache::insert(fallbackKey, fallback);
    }
    label->setPixmap(fallback);
}

// Enables the buttons that need a line in the cart. Reward lines count as well, since the test is
// on the cart's line count.
void CashierWidget::updateCartDependentButtons()
{
    const bool hasLines = m_cartService->itemCount() > 0;
    for (const char *name : {"paymentBtn", "selectItemBtn", "deleteBtn", "cancelBtn"}) {
        if (QWidget *button = findShortcutButton(QString::fromLatin1(name)))
            button->setEnabled(hasLines);
    }
}

// Switches the grid between showing lines and letting the cashier choose one. The mode is noted in
// m_selectionMode even when there is no grid to switch.
void CashierWidget::setCartTableSelectionEnabled(bool enabled)
{
    m_selectionMode = enabled;
    QTableWidget *grid = m_itemTable ? m_itemTable->table() : nullptr;
    if (!grid)
        return;
    if (enabled) {
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setFocusPolicy(Qt::StrongFocus);
        grid->setFocus(Qt::OtherFocusReason);
    } else {
        // The old selection is cleared before the mode changes, so no row stays marked. Without a
        // focus policy the grid cannot take keys away from CODE by a click.
        grid->clearSelection();
        grid->setSelectionMode(QAbstractItemView::NoSelection);
        grid->setFocusPolicy(Qt::NoFocus);
    }
}

void CashierWidget::loadCurrentSession()
{
    // The session the tab has loaded comes first; the session manager helps out until the first
    // load succeeded.
    const int machineId = m_currentSession ? m_currentSession->machineId
                                           : Services::Session::SessionManager::instance()->currentSession().machineId;
    if (machineId > 0)
        m_sessionApiService->getCurrentSession(machineId);
}

void CashierWidget::onCurrentSessionLoaded(const Models::Session &session)
{
    // Until this is set, m_currentSession is null and onItemLoaded asks for no receipt number. The
    // tab keeps its own copy, and a later load replaces it.
    m_currentSession = std::make_unique<Models::Session>(session);
    m_promotionCache->setSessionInfo(session.id, session.machineId);
    loadPaymentMethodsFor(session);
}

int CashierWidget::findCartItemByBarcode(const QString &barcode) const
{
    return m_cartService->findItemByBarcode(barcode);
}

bool CashierWidget::hasPendingItems() const
{
    // Answers from the grid and not from the cart, the same measure by which requestPendingSave
    // decides between writing and removing the file.
    return m_itemTable->rowCount() > 0;
}

Models::CartItem CashierWidget::getCartItemAt(int index) const
{
    return m_cartService->getItemAt(index);
}

QVariantList CashierWidget::getCartItems() const
{
    return m_cartService->getItems();
}

void CashierWidget::removeRewardLines()
{
    m_cartService->removeRewardLines();
}

void CashierWidget::removePaymentPromoLines()
{
    m_cartService->removePaymentPromoLines();
}

QString CashierWidget::formatCurrency(double value) const
{
    return Cashier::ItemTable::formatCurrency(value);
}

void CashierWidget::onDiscount()
{
    Logger::instance()->info(QStringLiteral("Discount dialog not yet implemented"));
}

void CashierWidget::onCheckPrice()
{
    Logger::instance()->info(QStringLiteral("Check price not yet implemented"));
}

// Changes the field only. "Ready", "Requesting..." and "Error" appear there as well, so code that
// needs the receipt number must read m_sale.number().
void CashierWidget::setSaleNumberText(const QString &text)
{
    if (m_bottomPanel && m_bottomPanel->saleNumberEdit())
        m_bottomPanel->saleNumberEdit()->setText(text);
}

// --- Item entry -------------------------------------------------------------

namespace {

// Finds the mark between quantity and code, or returns -1. The mark must have something before it,
// so "*899" has no quantity part. A star wins over an x, and an x counts in either case: "3X899"
// splits at 1. Whether the part before it is a number is for the callers to check: "BOX12" also
// yields a position here.
int quantitySeparator(const QString &input)
{
    const int star = input.indexOf(QLatin1Char('*'));
    const int x = input.indexOf(QLatin1Char('x'), 0, Qt::CaseInsensitive);
    if (star > 0)
        return star;
    if (x > 0)
        return x;
    return -1;
}

// The quantity before the separator: "." or, as written in Indonesian, ","
// is the decimal mark (one of them, once); no group separators.
double prefixQuantity(const QString &typed, bool *ok)
{
    // "0,25" becomes 0.25 and "0.25" stays. "1.000" reads as 1, not as a thousand. With two
    // commas, or with both marks, the text is left alone and the conversion fails, and the callers
    // then treat the whole entry as a code.
    QString text = typed;
    if (text.count(QLatin1Char(',')) == 1 && !text.contains(QLatin1Char('.')))
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    return text.toDouble(ok);
}

} // namespace

// Checks the typed quantity before anything is asked of the middleware. "BOX12" splits at the x,
// but "BO" is no number, so the result is Fine and the entry is looked up as it stands; "0*899"
// reads as 0 and goes to the bound check. The item and its price are not known yet, so
// confirmQuantity checks again later.
int CashierWidget::quantityPrefixProblem(const QString &input, QString *quantityText)
{
    const int separator = quantitySeparator(input);
    if (separator < 0)
        return LineQuantity::Fine;
    const QString typed = input.left(separator).trimmed();
    bool ok = false;
    const double value = prefixQuantity(typed, &ok);
    if (!ok)
        return LineQuantity::Fine; // no quantity: the whole entry is the code
    // The text as typed, so the box repeats "0,0001" in the cashier's own notation. It is left
    // untouched when the prefix is not a number.
    if (quantityText)
        *quantityText = typed;
    return LineQuantity::check(value);
}

// Turns a LineQuantity problem into the sentence for the cashier. The name is used by the two
// problems that concern the line total; onLine and together are given when the scan would have
// merged into an existing line.
QString CashierWidget::quantityRefusalText(int problem, const QString &quantityText, const QString &name,
                                           const QString &onLine, const QString &together)
{
    QString text;
    switch (problem) {
    case LineQuantity::NotPositive:
        text = tr("Quantity %1 is not accepted: it must be greater than 0.").arg(quantityText);
        break;
    case LineQuantity::TotalTooLarge:
        text = tr("Quantity %1 of %2 is not accepted: the line total must stay below Rp 1.000.000.000.000.")
                   .arg(quantityText, name);
        break;
    case LineQuantity::TooFewUnits:
        text = tr("Quantity %1 is not accepted: the smallest quantity is 0.001.").arg(quantityText);
        break;
    case LineQuantity::TotalRoundsToZero:
        text = tr("Quantity %1 of %2 is not accepted: the line total would be Rp 0.").arg(quantityText, name);
        break;
    // A problem code unknown here falls to this text as well, so the box is not left empty.
    case LineQuantity::NotANumber:
    case LineQuantity::TooManyUnits:
    default:
        text = tr("Quantity %1 is not accepted: at most 100.000 units per line.").arg(quantityText);
        break;
    }
    if (!onLine.isEmpty())
        text += QLatin1Char(' ') + tr("The line already holds %1; together %2.").arg(onLine, together);
    return text;
}

// Splits "3x899" into 3 and "899". The outputs are written after the last check, so on false they
// keep what the caller put in: a quantity of 1 and the whole input as the code. "3*" succeeds with
// an empty code, for which handleBarcodeInput sends no request.
bool CashierWidget::parseQuantityBarcode(const QString &input, double &quantity, QString &code)
{
    const int separator = quantitySeparator(input);
    if (separator < 0)
        return false;
    bool ok = false;
    const double value = prefixQuantity(input.left(separator).trimmed(), &ok);
    // Text such as "inf" can be read as a number, so finiteness is tested besides the sign.
    if (!ok || !std::isfinite(value) || value <= 0)
        return false;
    quantity = value;
    code = input.mid(separator + 1).trimmed();
    return true;
}

void CashierWidget::onAddToCart()
{
    onSearchProduct();
}

void CashierWidget::onSearchProduct()
{
    if (!m_itemEntryFields || !m_itemEntryFields->codeEdit())
        return;
    // The blanks around a code are dropped here, before the length decides between lookup and
    // search.
    const QString entry = m_itemEntryFields->codeEdit()->text().trimmed();
    // A locked sale refuses the scan at once when the tab is idle. While it is busy the scan is
    // queued first, because the lock may be gone by the time the queue is handled;
    // drainQueuedEntries then decides.
    if (m_sale.held() && !m_busy) {
        m_itemEntryFields->codeEdit()->clear();
        refuseWhileCartLocked(tr("Menambah barang"));
        return;
    }
    if (m_busy) {
        // A scan while the tab waits: kept and handled after the current one.
        m_queuedEntries.enqueue(entry);
        m_itemEntryFields->codeEdit()->clear();
        return;
    }
    // A code is taken at once: keys that arrive while it is fetched start the
    // next entry in an empty field instead of being appended to this one. (A
    // short entry stays in the field while the search runs.)
    if (entry.size() >= 3)
        m_itemEntryFields->codeEdit()->clear();
    processEntry(entry);
    // Scans kept during the wait are taken now, in the order in which they came. The call has to
    // stand after processEntry, whose guard has released m_busy by then.
    drainQueuedEntries();
}

void CashierWidget::drainQueuedEntries()
{
    // Queued scans meet the lock here instead of in onSearchProduct. They are dropped together
    // with one message, not one for each scan.
    if (m_sale.held() && !m_busy && !m_queuedEntries.isEmpty()) {
        // Scans that came while the sale was sent do not join it once it is locked.
        Logger::instance()->warning(
            QStringLiteral("CashierWidget: %1 scan(s) not added, the sale is locked").arg(m_queuedEntries.size()));
        m_queuedEntries.clear();
        refuseWhileCartLocked(tr("Menambah barang"));
        return;
    }
    // CODE is left alone: it holds what was typed after these entries.
    while (!m_busy && !m_queuedEntries.isEmpty())
        processEntry(m_queuedEntries.dequeue());
}

// Handles one entry from start to end with m_busy set, so further scans go to the queue. Scans
// from CODE and entries from the queue both pass through here.
void CashierWidget::processEntry(const QString &entry)
{
    BusyGuard busy(m_busy);
    // The sale of the previous scan is on disk before this one is handled.
    flushPendingTransaction();
    // Kept for the messages and for putting a refused entry back into CODE, which was emptied when
    // the entry was taken.
    m_currentEntry = entry;
    // A new entry means the cashier went on; the older code must not turn up again after the next
    // login.
    m_codeAwaitingLogin.clear();
    // Fewer than three characters are no code: "12" or a bare Enter opens the search, "123" is
    // looked up.
    if (entry.size() < 3) {
        openProductSearchDialog();
        return;
    }
    // The waits for the item and the promotions paint nothing; the window
    // paints the row, the totals and the promotions after the scan.
    m_paintHold->hold(window());
    // A scope guard lets painting resume on each way out of the method, also when the entry is
    // refused or the lookup fails.
    const auto painted = qScopeGuard([this] { m_paintHold->releaseSoon(); });
    handleBarcodeInput(entry);
}

void CashierWidget::handleBarcodeInput(const QString &input)
{
    QString quantityText;
    // Runs before parseQuantityBarcode because that one answers a bad quantity and no quantity
    // alike with false; "0*899" would then be looked up as a code.
    if (const int problem = quantityPrefixProblem(input, &quantityText); problem != LineQuantity::Fine) {
        Logger::instance()->warning(
            QStringLiteral("CashierWidget::handleBarcodeInput - quantity %1 refused before any request").arg(quantityText));
        PlainMessageBox::warning(this, tr("Invalid Quantity"), quantityRefusalText(problem, quantityText));
        offerEntryForCorrection(m_itemEntryFields->codeEdit(), m_currentEntry, !m_queuedEntries.isEmpty());
        return;
    }
    double quantity = 1.0;
    QString code = input;
    if (parseQuantityBarcode(input, quantity, code)) {
        Logger::instance()->info(
            QStringLiteral("Barcode with qty prefix: qty=%1, barcode=%2").arg(numberText(quantity), code));
    }
    // Both values must be set before the request, since the slots for its answer read them:
    // onItemLoaded takes the quantity, onItemLoadFailed the entry.
    m_pendingQuantity = quantity;
    // What was asked of the service. It differs from m_currentEntry when the item was picked in
    // the search, where the entry typed before it may be empty or just two characters.
    m_fetchedEntry = input;
    if (m_productApiService && !code.isEmpty())
        m_productApiService->getItemForCashier(code);
}

void CashierWidget::openProductSearchDialog()
{
    if (!m_productApiService) {
        PlainMessageBox::warning(this, tr("Error"), tr("Product API service not available"));
        return;
    }
    if (refuseWhileCartLocked(tr("Menambah barang")))
        return;
    // Created at the first use and then kept, so later searches do not build the window again. It
    // is a child of the tab.
    if (!m_productSearchDialog)
        m_productSearchDialog = new ProductSearchDialog(m_productApiService, this);
    if (m_productSearchDialog->isVisible()) {
        m_productSearchDialog->raise();
        m_productSearchDialog->activateWindow();
        return;
    }
    // Scans made while the dialog is open are queued instead of starting a second lookup.
    BusyGuard busy(m_busy);
    // Reward products are kept out of the results, since their lines come from the promotion
    // evaluation. The list is set at every opening because the programs may have changed since.
    m_productSearchDialog->setExcludedProductIds(m_promotionCache->getRewardProductIds());
    m_productSearchDialog->resetForOpen();
    const QVariantList selected = m_dialogs->runProductSearch(m_productSearchDialog);
    // One item is taken per search. An empty list means cancelled, and a first entry of another
    // type is treated the same way.
    if (selected.isEmpty() || selected.first().typeId() != QMetaType::QVariantMap) {
        m_productSearchDialog->resetForOpen();
        return;
    }
    const QVariantMap result = selected.first().toMap();
    const QString description = result.value(QStringLiteral("description")).toString();

    // The "id" field is the code used for the lookup. Without it the code is cut from the
    // description: "Barcode: 899 | Stock: 5" gives "899", the text between the marker and the next
    // " |", or up to the end when nothing follows.
    QString barcode = result.value(QStringLiteral("id")).toString();
    if (barcode.isEmpty()) {
        const QString marker = QStringLiteral("Barcode: ");
        const int at = description.indexOf(marker);
        if (at >= 0) {
            const int start = at + marker.size();
            const int end = description.indexOf(QStringLiteral(" |"), start);
            barcode = description.mid(start, end < 0 ? -1 : end - start).trimmed();
        }
    }
    QString name = result.value(QStringLiteral("title")).toString();
    if (name.isEmpty())
        name = result.value(QStringLiteral("name")).toString();

    double price = 0.0;
    double stock = 0.0;
    QString unit;
    // The figures are first read from the description text, part by part; the lengths 12, 7 and 5
    // are those of the labels. Fields of their own, where the result has them, replace these
    // values below.
    for (const QString &part : description.split(QStringLiteral(" | "))) {
        if (part.startsWith(QStringLiteral("Sell price: ")))
            price = part.mid(12).trimmed().toDouble();
        else if (part.startsWith(QStringLiteral("Stock: ")))
            stock = part.mid(7).trimmed().toDouble();
        else if (part.startsWith(QStringLiteral("UOM: ")))
            unit = part.mid(5).trimmed();
    }
    if (result.contains(QStringLiteral("sell_price")))
        price = result.value(QStringLiteral("sell_price")).toDouble();
    if (result.contains(QStringLiteral("stock")))
        stock = result.value(QStringLiteral("stock")).toDouble();
    if (result.contains(QStringLiteral("uom")))
        unit = result.value(QStringLiteral("uom")).toString();

    QVariantMap record{
        {QStringLiteral("barcode"), barcode},
        {QStringLiteral("name"), name},
        {QStringLiteral("sell_price"), price},
        {QStringLiteral("stock"), stock},
        {QStringLiteral("unit"), unit},
        {QStringLiteral("unit_id"), result.value(QStringLiteral("unit_id")).toInt()},
        {QStringLiteral("allow_decimal_qty"), result.value(QStringLiteral("allow_decimal_qty"), true).toBool()},
    };
    if (result.contains(QStringLiteral("product_id")))
        record.insert(QStringLiteral("id"), result.value(QStringLiteral("product_id")).toInt());

    // The chosen item is fetched like a scanned one instead of being added from the search result,
    // so it passes through the same checks in onItemLoaded.
    if (!barcode.isEmpty()) {
        // Tells onItemLoaded that the item came from the search, after which the new line opens
        // for a quantity. It must be set before the request, whose answer uses it.
        m_editAfterLoad = true;
        m_editAfterLoadBarcode = barcode;
        m_fetchedEntry = barcode;
        m_codeAwaitingLogin.clear();
        m_productApiService->getItemForCashier(barcode);
        return;
    }
    addItemToCart(record, 1.0);
    m_productSearchDialog->resetForOpen();
}

// Decides whether the quantity may go into the cart, in three steps: the line bounds, whole units
// for products that need them, and a question for large quantities. False leaves the cart as it
// was, and the caller offers the entry again.
bool CashierWidget::confirmQuantity(const QVariantMap &item, double quantity)
{
    // Bounded is the line the scan leaves: merged into a line, what that line holds counts too.
    double lineQty = quantity;
    const int problem = m_cartService->checkAddition(item, quantity, &lineQty);
    if (problem != LineQuantity::Fine) {
        // Tells a quantity that is wrong by itself from one that only the existing line makes too
        // large. With 60000 on the line and 50000 scanned, lineQty is 110000 while 50000 alone is
        // fine, so the text adds that the line already holds 60000, together 110000.
        const bool merged = lineQty != quantity && LineQuantity::check(quantity) == LineQuantity::Fine;
        Logger::instance()->warning(QStringLiteral("CashierWidget::confirmQuantity - quantity %1 of %2 refused (line %3)")
                                        .arg(numberText(quantity), item.value(QStringLiteral("barcode")).toString(),
                                             numberText(lineQty)));
        PlainMessageBox::warning(this, tr("Invalid Quantity"),
                                 quantityRefusalText(problem, numberText(quantity),
                                                     item.value(QStringLiteral("name")).toString(),
                                                     merged ? numberText(lineQty - quantity) : QString(),
                                                     merged ? numberText(lineQty) : QString()));
        return false;
    }
    // A product without this setting accepts decimals, as the default of true says. So 0.5 is
    // refused only where the middleware explicitly forbids it.
    if (!isWholeNumber(quantity) && !item.value(QStringLiteral("allow_decimal_qty"), true).toBool()) {
        PlainMessageBox::warning(this, tr("Invalid Quantity"), tr("This product does not allow decimal quantities."));
        return false;
    }
    if (quantity > kLargeQuantity) {
        // No is the default button, so the Enter at the end of a following scan declines instead
        // of confirming by accident.
        const auto answer = PlainMessageBox::question(
            this, tr("Confirm Quantity"),
            tr("Add %1 x %2?").arg(numberText(quantity), item.value(QStringLiteral("name")).toString()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        return answer == QMessageBox::Yes;
    }
    return true;
}

// Turns the service's answer into a cart line. It consumes the quantity and the search marks left
// by the request, so one answer must belong to one request; m_busy sees to that by queueing
// further scans.
void CashierWidget::onItemLoaded(const QMap<QString, QVariant> &item)
{
    // Lines of a stored sale are fetched through the same service and raise the same signal.
    // fetchStoredLine hands their result to the restore, so adding them here would put them in
    // twice.
    if (m_sale.isFetchingStoredLine())
        return;
    BusyGuard busy(m_busy);
    bool numberRefused = false;
    // The first item of a sale asks for its receipt number. Later items find the number set and
    // skip this; the session is needed for its machine id.
    if (m_sale.number().isEmpty() && m_currentSession) {
        setSaleNumberText(tr("Requesting..."));
        numberRefused = !m_sale.requestNumber(*m_receiptNumberApiService, m_currentSession->machineId);
    }
    // The item goes in without a number (the next item or F2 asks again); a refused login is named
    // once the line is in.
    const auto explainAfterAdding = qScopeGuard([this, numberRefused] {
        if (numberRefused)
            explainRefusedLogin();
    });
    // A tax load that failed is tried again with the next item, before the line is added.
    if (!m_taxKnown)
        loadTax();

    const QString barcode = item.value(QStringLiteral("barcode")).toString();
    const double quantity = m_pendingQuantity > 0 ? m_pendingQuantity : 1.0;

    const bool fromSearch = m_editAfterLoad;
    const QString searchBarcode = m_editAfterLoadBarcode;
    // Reset before confirmQuantity can open a box, whose event loop lets other events in. On a
    // refusal the next scan starts with quantity 1 and without the search marks.
    m_pendingQuantity = 1.0;
    m_editAfterLoad = false;
    m_editAfterLoadBarcode.clear();

    if (!confirmQuantity(item, quantity)) {
        offerEntryForCorrection(m_itemEntryFields->codeEdit(), m_currentEntry, !m_queuedEntries.isEmpty());
        return;
    }

    if (fromSearch) {
        // An item from the search needs no highlight of its own, because editLoadedSearchItem
        // makes its row the current one.
        m_highlightPending = false;
        m_pendingHighlightBarcode.clear();
    } else {
        // Set before the line is added: the cart's signals come during addItemToCart, and their
        // slots look for a pending highlight.
        m_highlightPending = true;
        m_pendingHighlightBarcode = barcode;
    }
    addItemToCart(item, quantity);
    // A scanned code left CODE when it was taken; what CODE holds now was
    // typed during the waits since and is the next entry.
    const QString typedSince = fromSearch ? QString() : m_itemEntryFields->codeEdit()->text();
    m_itemEntryFields->clearFields();
    // A line left open for editing closes with its fields: Enter in QTY must not change it later.
    m_editingRow = -1;
    m_editingBarcode.clear();
    if (!typedSince.isEmpty())
        m_itemEntryFields->codeEdit()->setText(typedSince);

    // The delay lets the zero-delay scroll queued by rebuildTableFromCart run first; it would
    // otherwise move the grid after the chosen row had been opened for editing.
    if (fromSearch && !searchBarcode.isEmpty())
        QTimer::singleShot(50, this, [this, searchBarcode] { editLoadedSearchItem(searchBarcode); });
    else
        m_itemEntryFields->codeEdit()->setFocus(Qt::OtherFocusReason);
}

void CashierWidget::editLoadedSearchItem(const QString &barcode)
{
    // Looked up by barcode at this moment, since reward lines may have shifted the rows in the
    // meantime. When the line is gone, CODE gets the focus.
    const int index = m_cartService->findItemByBarcode(barcode);
    if (index < 0) {
        m_itemEntryFields->codeEdit()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Quantity editing of the chosen line: fields filled, QTY selected.
    m_itemTable->setCurrentRow(index);
    onEditSelectedItem();
}

void CashierWidget::onLoginRefused(const QString &message)
{
    Logger::instance()->warning(
        QStringLiteral("CashierWidget::onLoginRefused - tab %1: the middleware no longer takes the login (%2)")
            .arg(m_tabId)
            .arg(message));
    // Only noted here. The box waits for explainRefusedLogin, called where it is known whether an
    // item was left out, so a refusal in the middle of a request does not interrupt it.
    m_loginRefused = true;
}

// Shows the login box when a refusal was noted and returns true; otherwise it returns false and
// the caller goes on with its own message. notAdded names the item that did not get into the cart.
bool CashierWidget::explainRefusedLogin(const QString &notAdded)
{
    // Reading the flag also clears it, so one refusal brings one box however many callers ask.
    if (!std::exchange(m_loginRefused, false))
        return false;
    // Over the dialog that made the call (the member search), else over the tab.
    QWidget *parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
    QString text = tr("Server tidak lagi menerima login Anda: server baru dinyalakan ulang atau masa login sudah "
                      "habis. Keranjang ini tetap tersimpan.");
    if (!notAdded.isEmpty())
        text += QLatin1Char(' ') + tr("Barang %1 belum ditambahkan; kodenya ada lagi di CODE setelah login.").arg(notAdded);
    if (lockNeedsSupervisor())
        text += QLatin1Char(' ') + tr("Transaksi yang terkunci juga tetap tersimpan.");
    else if (isCartLocked())
        text += QLatin1Char(' ') + tr("Transaksi yang terkunci juga tetap tersimpan dan dikirim ulang dengan F2 "
                                      "setelah login.");
    text += QStringLiteral("\n\n")
        + tr("Tekan Ctrl+L untuk logout, lalu login kembali. Keranjang muncul lagi setelah login.");
    PlainMessageBox::warning(parent, tr("Login Kedaluwarsa"), text);
    return true;
}

// Tells the cashier why an item did not come and puts the entry back. The order of the tests
// matters: a refused login comes first, since it would otherwise be reported as an item or network
// problem and the cashier would keep scanning.
void CashierWidget::onItemLoadFailed(const QString &error)
{
    // A failed fetch during a restore goes to the log alone. The restore collects such lines and
    // names them together in one box at its end.
    if (m_sale.isFetchingStoredLine()) {
        Logger::instance()->warning(QStringLiteral("CashierWidget: restored item not fetched: %1").arg(error));
        return;
    }
    // The scan (or the item picked in the search) waits for the new login in CODE.
    const QString entry = m_fetchedEntry;
    // entryCode starts as the whole entry and changes only when a quantity prefix is found, so the
    // box names "899" for "3*899" and for "899" alike.
    double entryQuantity = 0.0;
    QString entryCode = entry;
    parseQuantityBarcode(entry, entryQuantity, entryCode);
    if (explainRefusedLogin(entryCode)) {
        // The full entry with its quantity. The destructor hands it on when the tab is closed for
        // the new login.
        m_codeAwaitingLogin = entry;
        offerEntryForCorrection(m_itemEntryFields->codeEdit(), entry, !m_queuedEntries.isEmpty());
        Logger::instance()->warning(QStringLiteral("CashierWidget: Failed to load item: %1").arg(error));
        return;
    }
    QString barcode = m_currentEntry;
    double quantity = 0.0;
    QString code;
    if (parseQuantityBarcode(barcode, quantity, code))
        barcode = code;
    // Only the middleware's "unknown or not for sale", or a reply holding no
    // item, is "not found"; a lookup that got no answer must not send the
    // cashier hunting for a typo.
    const bool refused = m_productApiService && m_productApiService->lastFailureWasRefusal();
    const bool noItem = m_productApiService && m_productApiService->lastReplyHeldNoItem();
    // A status of 0 is taken as no reply at all. It counts as a connection problem only when an
    // access token exists; without one the general branch below shows the service's own error
    // text.
    const bool noAnswer = m_productApiService && !refused && !noItem && m_productApiService->lastFailureStatus() == 0
        && m_configManager && !m_configManager->getAccessToken().isEmpty();
    // This test stands before the refusal so that the box can add the service's explanation of
    // what arrived in place of an item.
    if (noItem) {
        // Not the middleware's "unknown": the box names what came instead.
        PlainMessageBox::warning(this, tr("Barang Tidak Ditemukan"),
                                 tr("Barang tidak ditemukan: %1").arg(barcode) + QStringLiteral("\n\n") + error);
    } else if (refused || !m_productApiService) {
        PlainMessageBox::warning(this, tr("Barang Tidak Ditemukan"),
                                 barcode.isEmpty() ? tr("Barang tidak ditemukan.")
                                                   : tr("Barang tidak ditemukan: %1").arg(barcode));
    } else if (noAnswer) {
        PlainMessageBox::warning(this, tr("Middleware Tidak Terhubung"),
                                 tr("Middleware tidak dapat dihubungi atau terlalu lama menjawab.\n"
                                    "Barang %1 belum ditambahkan. Periksa jaringan, lalu coba lagi.")
                                     .arg(barcode));
    } else {
        PlainMessageBox::warning(this, tr("Gagal Memuat Barang"),
                                 tr("Barang %1 belum ditambahkan: %2").arg(barcode, error));
    }
    // This uses the typed entry, not the fetched one: after a failed pick in the search, CODE gets
    // back what the cashier had typed.
    offerEntryForCorrection(m_itemEntryFields->codeEdit(), m_currentEntry, !m_queuedEntries.isEmpty());
    Logger::instance()->warning(QStringLiteral("CashierWidget: Failed to load item: %1").arg(error));
}

void CashierWidget::onItemsSearched(const QVariantList &, int)
{
}

void CashierWidget::onItemsSearchFailed(const QString &error)
{
    PlainMessageBox::warning(this, tr("Search Error"), tr("Failed to search items: %1").arg(error));
    Logger::instance()->warning(QStringLiteral("CashierWidget: Failed to search items: %1").arg(error));
}

void CashierWidget::addItemToCart(const QMap<QString, QVariant> &product, double quantity)
{
    // The barcode is how lines are found again, for merging the highlight, the editing and the
    // rebuild with the cart. A record without one is ignored.
    if (product.value(QStringLiteral("barcode")).toString().isEmpty())
        return;
    // The empty third argument means that the line follows no other; reward lines pass the barcode
    // of the line they belong to.
    m_cartService->addItem(product, quantity, QString());
    // The line goes to the writer before the promotion lookup, which may wait
    // long on the middleware: a crash then still finds it in the file (the
    // restore evaluates again, so the reward lines can follow with the next
    // save). Not waited for, so the disk stays off the scan path.
    requestPendingSave();
    evaluatePromotions();
}

// --- Grid and totals --------------------------------------------------------

void CashierWidget::prepareRow(int index, QVariantMap &product, QVariantMap &lineData, Models::CartItem &line) const
{
    // Collects what the grid needs for a row. In lineData the line's barcode, name and price fill
    // gaps only, so stored values stay; product gets the line's values in any case.
    line = m_cartService->getItemAt(index);
    lineData = m_cartService->getItemDataAt(index);
    if (lineData.value(QStringLiteral("barcode")).toString().isEmpty())
        lineData.insert(QStringLiteral("barcode"), line.barcode);
    if (lineData.value(QStringLiteral("name")).toString().isEmpty())
        lineData.insert(QStringLiteral("name"), line.name);
    if (!lineData.contains(QStringLiteral("sell_price")))
        lineData.insert(QStringLiteral("sell_price"), line.price);
    product = lineData;
    product.insert(QStringLiteral("barcode"), line.barcode);
    product.insert(QStringLiteral("name"), line.name);
    product.insert(QStringLiteral("sell_price"), line.price);
}

void CashierWidget::onCartItemAdded(int index)
{
    // An evaluation removes and adds several reward lines, and the signals report indexes of a
    // cart that is still changing. Following them would shift rows, so onPromotionEvaluated
    // rebuilds the grid once when it is done.
    if (m_evaluating) {
        m_rebuildAfterEvaluation = true;
        return;
    }
    QVariantMap product;
    QVariantMap lineData;
    Models::CartItem line;
    prepareRow(index, product, lineData, line);
    const bool isReward = lineData.value(QStringLiteral("is_reward_line")).toBool();
    // Barcode and name pass through the mask because a voucher's line may carry its code there,
    // and the log must not hold usable codes.
    Logger::instance()->info(
        QStringLiteral("CashierWidget::onCartItemAdded: Adding item row=%1, barcode=%2, name=%3, qty=%4, price=%5, "
                       "isRewardLine=%6")
            .arg(index)
            .arg(maskVoucherCodeIn(line.barcode, lineData), maskVoucherCodeIn(line.name, lineData),
                 numberText(line.qty), numberText(line.price))
            .arg(isReward ? 1 : 0));
    m_itemTable->addItem(product, line.qty, line.price, line.discount,
                         lineData.value(QStringLiteral("tax")).toDouble(), lineData, isReward, index);
    // Stored with the row so that the next rebuild recognises it as unchanged and leaves it alone.
    if (QTableWidgetItem *code = m_itemTable->table()->item(index, Cashier::ItemTable::CodeColumn))
        code->setData(kPromotionSignatureRole, promotionSignature(*m_cartService->lineAt(index)));
    applyPendingHighlight(index);
    // Scrolling waits for the event loop, when the new row has its place. With the grid as
    // context, the call is dropped if the grid is deleted first.
    QTimer::singleShot(0, m_itemTable, [table = m_itemTable] { table->scrollToBottom(); });
}

void CashierWidget::onCartItemUpdated(int index)
{
    if (m_evaluating) {
        m_rebuildAfterEvaluation = true;
        return;
    }
    // The cart may report a line for which the grid has no row; such an index is ignored.
    if (index < 0 || index >= m_itemTable->rowCount())
        return;
    const Models::CartItem line = m_cartService->getItemAt(index);
    const QVariantMap lineData = m_cartService->getItemDataAt(index);
    m_itemTable->updateItem(index, line.qty, line.price, line.discount,
                            lineData.value(QStringLiteral("tax")).toDouble());
    // Read before applyPendingHighlight, which clears the flag. A scan that merged into an
    // existing line brings that line into view, which may be far up in a long cart.
    const bool wasPending = m_highlightPending;
    applyPendingHighlight(index);
    if (wasPending) {
        QTableWidget *grid = m_itemTable->table();
        if (QTableWidgetItem *cell = grid->item(index, 0))
            grid->scrollToItem(cell);
        m_itemTable->setCurrentRow(index);
    }
}

void CashierWidget::onCartItemRemoved(int index)
{
    if (m_evaluating) {
        m_rebuildAfterEvaluation = true;
        return;
    }
    if (index >= 0 && index < m_itemTable->rowCount())
        m_itemTable->removeItem(index);
}

void CashierWidget::onCartChanged()
{
    // An empty cart clears the grid in one step and forgets the highlights. Otherwise a barcode of
    // the last sale could be marked again when the same item is scanned in the next.
    if (m_cartService->itemCount() == 0) {
        m_itemTable->clear();
        m_highlightPending = false;
        m_pendingHighlightBarcode.clear();
        m_lastHighlightBarcode.clear();
    }
    updateCartDependentButtons();
}

void CashierWidget::onCartTotalsChanged(double subtotal, double discount, double tax, double total)
{
    if (!m_topPanel || !m_bottomPanel)
        return;
    // This label shows the cart's amount, not the total argument; the total to pay goes to the
    // large display below.
    m_topPanel->totalValueLabel()->setText(Cashier::ItemTable::formatAmount(m_cartService->calculateAmount()));
    m_topPanel->discountValueLabel()->setText(Cashier::ItemTable::formatAmount(discount));
    m_topPanel->subtotalValueLabel()->setText(Cashier::ItemTable::formatAmount(subtotal));
    QString taxText = Cashier::ItemTable::formatAmount(tax);
    // The mark tells that the tax is already contained in the prices and does not come on top.
    if (m_cartService->pricesIncludeTax() && tax > 0)
        taxText += QLatin1Char(' ') + tr("(incl)");
    m_topPanel->taxValueLabel()->setText(taxText);
    // A figure wider than its box (a tax with its mark, a total in the
    // billions) widens the box rather than losing its first digits.
    for (QLabel *value : {m_topPanel->subtotalValueLabel(), m_topPanel->discountValueLabel(),
                          m_topPanel->totalValueLabel(), m_topPanel->taxValueLabel()})
        value->setMinimumWidth(std::max(130, value->sizeHint().width()));
    // The amount to pay is rounded up to the whole Rupiah: 10000.2 shows as 10001. A total of zero
    // or less shows as 0.
    const double due = total > 0 ? std::ceil(total) : 0.0;
    m_topPanel->largeDisplayLabel()->setText(Cashier::ItemTable::formatAmount(due));
    // Counts the lines, reward lines included, and not the units: three of one item and a discount
    // line give 2.
    m_bottomPanel->itemCountEdit()->setText(QString::number(m_cartService->itemCount()));
}

void CashierWidget::rebuildTableFromCart()
{
    // Rows that still show their cart line are updated in place; from the
    // first row that shows another line on, the rows are made again. After a
    // promotion evaluation this touches only the reward rows and the lines
    // whose figures or promotions changed: a row is compared with the cart's
    // typed line, and the line's map is built only for a row that changes.
    const int count = m_cartService->itemCount();
    const int rowsBefore = m_itemTable->rowCount();
    QTableWidget *grid = m_itemTable->table();
    // Switched off for the rebuild so that the grid does not repaint for every row. It must be
    // switched on again below, so no return may be added in between.
    grid->setUpdatesEnabled(false);
    int first = 0;
    // After the loop, first is the number of leading rows that could stay. With A, R, B in the
    // grid and A, B in the cart it stops at 1: R and B are removed and B is made again.
    for (; first < count && first < m_itemTable->rowCount(); ++first) {
        const CartService::CartItemData *line = m_cartService->lineAt(first);
        QTableWidgetItem *code = grid->item(first, Cashier::ItemTable::CodeColumn);
        // Barcode, reward flag and price identify the line. A difference in one of them means that
        // the row shows another line, and the rows below are then likely shifted as well.
        if (!line || !code || code->data(Qt::UserRole).toString() != line->barcode
            || code->data(Cashier::ItemTable::RewardFlagRole).toBool() != line->isRewardLine
            || m_itemTable->getItemPrice(first) != line->price)
            break;
        // Computed once and used twice, for the comparison and as the new stored signature when
        // the row changed.
        const QByteArray promotions = promotionSignature(*line);
        if (m_itemTable->getItemQty(first) != line->qty || m_itemTable->getItemDiscount(first) != line->discount
            || code->data(kPromotionSignatureRole).toByteArray() != promotions) {
            const QVariantMap lineData = m_cartService->getItemDataAt(first);
            // The cell's data is replaced before the row is updated and styled, so that both steps
            // work with the line as it is now.
            code->setData(Cashier::ItemTable::LineDataRole, lineData);
            code->setData(kPromotionSignatureRole, promotions);
            m_itemTable->updateItem(first, line->qty, line->price, line->discount,
                                    lineData.value(QStringLiteral("tax")).toDouble());
            m_itemTable->restoreRowStyle(first);
            continue;
        }
        // The hidden tax share moves with every change of the cart; the row
        // follows it when its whole-Rupiah text would change.
        const double tax = m_cartService->lineTaxAt(first);
        // Comparing the shown text avoids work: a tax share that moves by a fraction of a Rupiah
        // leaves the row as it is.
        QTableWidgetItem *taxCell = grid->item(first, Cashier::ItemTable::TaxColumn);
        if (taxCell && taxCell->text() != Cashier::ItemTable::formatCurrency(tax)) {
            QVariantMap shown = code->data(Cashier::ItemTable::LineDataRole).toMap();
            shown.insert(QStringLiteral("tax"), tax);
            code->setData(Cashier::ItemTable::LineDataRole, shown);
            m_itemTable->updateItem(first, line->qty, line->price, line->discount, tax);
        }
    }
    // Removed from the bottom upwards, so no remaining row changes its index. From row first on,
    // the grid then ends exactly where the new rows begin.
    while (m_itemTable->rowCount() > first)
        m_itemTable->removeItem(m_itemTable->rowCount() - 1);
    // Each row is appended in cart order, so it lands at index i. This keeps rows and cart lines
    // in step, on which the lookups by index depend.
    for (int i = first; i < count; ++i) {
        QVariantMap product;
        QVariantMap lineData;
        Models::CartItem line;
        prepareRow(i, product, lineData, line);
        m_itemTable->addItem(product, line.qty, line.price, line.discount,
                             lineData.value(QStringLiteral("tax")).toDouble(), lineData,
                             lineData.value(QStringLiteral("is_reward_line")).toBool(), -1);
        if (QTableWidgetItem *code = grid->item(i, Cashier::ItemTable::CodeColumn))
            code->setData(kPromotionSignatureRole, promotionSignature(*m_cartService->lineAt(i)));
    }
    // Restored styles and new rows have lost the mark, so it is set again. The line is looked up
    // by barcode because reward lines may have moved it.
    if (!m_lastHighlightBarcode.isEmpty()) {
        const int row = m_cartService->findItemByBarcode(m_lastHighlightBarcode);
        if (row >= 0)
            m_itemTable->highlightRow(row);
    }
    grid->setUpdatesEnabled(true);

    // Taken and emptied in one step, so a later rebuild, for example after changed promotions,
    // does not pull the grid back to an old scan.
    const QString scrollTo = std::exchange(m_highlightBarcode, QString());
    // Lines the evaluation added (an order discount, a voucher) come into
    // view like the scanned line itself.
    const int lastAdded = count > rowsBefore ? count - 1 : -1;
    // Runs after the rebuild, when the rows have their places, and looks the row up again because
    // the cart may have changed since. Without a line to show, the grid goes to its end.
    QTimer::singleShot(0, this, [this, scrollTo, lastAdded] {
        const int row = scrollTo.isEmpty() ? -1 : m_cartService->findItemByBarcode(scrollTo);
        if (row >= 0) {
            m_itemTable->scrollToRow(row);
            m_itemTable->setCurrentRow(row);
        } else {
            m_itemTable->scrollToBottom();
        }
        if (lastAdded >= 0 && lastAdded < m_itemTable->rowCount())
            m_itemTable->scrollToRow(lastAdded);
    });
}

void CashierWidget::applyPendingHighlight(int index)
{
    // Called for each added or updated line; without a scan waiting for its mark there is nothing
    // to do.
    if (!m_highlightPending)
        return;
    const QString barcode = m_cartService->getItemAt(index).barcode;
    // Another line's signal must not use up the mark. It stays pending until the scanned barcode
    // itself comes by; an empty pending barcode accepts any line.
    if (!m_pendingHighlightBarcode.isEmpty() && m_pendingHighlightBarcode != barcode)
        return;
    clearLastHighlight();
    m_itemTable->highlightRow(index);
    // Two copies with different lives: this one stays until the next highlight and lets a rebuild
    // mark the row again, while m_highlightBarcode serves a single scroll.
    m_lastHighlightBarcode = barcode;
    m_highlightBarcode = barcode;
    m_highlightPending = false;
    m_pendingHighlightBarcode.clear();
}

void CashierWidget::clearLastHighlight()
{
    if (!m_lastHighlightBarcode.isEmpty()) {
        // The old row is found by barcode, since its index may have moved. A line that has left
        // the cart has no style to restore.
        const int row = m_cartService->findItemByBarcode(m_lastHighlightBarcode);
        if (row >= 0 && row < m_itemTable->rowCount())
            m_itemTable->restoreRowStyle(row);
    }
    m_lastHighlightBarcode.clear();
}

// --- Tax and receipt number -------------------------------------------------

void CashierWidget::loadTax()
{
    Logger::instance()->info(
        QStringLiteral("CashierWidget::loadTax - Loading tax details from API to refresh from middleware"));
    // The tax counts as known until a failure says otherwise. A failure reported while loadTaxes
    // runs clears the flag through showTaxUnknown, and the second request is then skipped.
    m_taxKnown = true;
    m_taxesLoaded = false;
    // The list is asked for before the id, because onConfiguredTaxIdLoaded picks the tax from the
    // list and applies it only when the list is there.
    m_settingsApiService->loadTaxes();
    if (m_taxKnown)
        m_settingsApiService->loadConfiguredTaxId();
}

void CashierWidget::onTaxLoadFailed(const QString &error)
{
    Logger::instance()->warning(QStringLiteral("CashierWidget: tax configuration not loaded: %1").arg(error));
    showTaxUnknown(error);
}

void CashierWidget::showTaxUnknown(const QString &detail)
{
    // The stored tax id stays; the next item tries again, and payment waits
    // until the tax is known.
    m_taxKnown = false;
    m_infoFeedService->enqueueInfo(tr("Pajak belum dimuat"),
                                   tr("Konfigurasi pajak tidak dapat dimuat (%1). Pembayaran ditahan sampai "
                                      "pajak termuat; coba lagi dengan barang berikutnya.")
                                       .arg(detail),
                                   60000);
}

void CashierWidget::onTaxesLoaded(const QVariantList &taxes)
{
    Logger::instance()->info(
        QStringLiteral("CashierWidget::onTaxesLoaded - Received %1 taxes from middleware").arg(taxes.size()));
    // Just kept: which of these taxes counts is known when the configured id arrives.
    m_taxes = taxes;
    m_taxesLoaded = true;
    Logger::instance()->info(QStringLiteral("CashierWidget::onTaxesLoaded - Waiting for tax_id from middleware"));
}

void CashierWidget::onConfiguredTaxIdLoaded(int taxId)
{
    // An id below 1 stands for a store without tax. It also comes from an empty failure text,
    // which wireServices turns into a 0.
    if (taxId < 1) {
        Logger::instance()->warning(
            QStringLiteral("CashierWidget::onConfiguredTaxIdLoaded - No tax configured in middleware"));
        m_configuredTaxId = 0;
        Logger::instance()->info(QStringLiteral("CashierWidget::onConfiguredTaxIdLoaded - No tax_id, setting NO TAX"));
        m_taxRate = 0.0;
        m_taxAmountType = 0;
        m_taxPriceInclude = false;
        // The cart gets the new rates first, because refreshTaxRows reads the shares from the
        // cart.
        m_cartService->setTaxConfig(0, 0.0, 0, false);
        refreshTaxRows();
        return;
    }
    Logger::instance()->info(
        QStringLiteral("CashierWidget::onConfiguredTaxIdLoaded - Configured tax_id from middleware: %1").arg(taxId));
    m_configuredTaxId = taxId;
    if (m_taxesLoaded)
        applyTaxConfiguration(m_taxes);
}

// Looks for the configured id in the list and passes its rate to the cart. Entries that are no
// maps are skipped. Without a match neither the cart nor the stored settings change, and payment
// stays held.
void CashierWidget::applyTaxConfiguration(const QVariantList &taxes)
{
    Logger::instance()->info(
        QStringLiteral("CashierWidget::applyTaxConfiguration - Applying tax config with tax_id=%1, taxes_count=%2")
            .arg(m_configuredTaxId)
            .arg(taxes.size()));
    for (const QVariant &entry : taxes) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap tax = entry.toMap();
        if (tax.value(QStringLiteral("id")).toInt() != m_configuredTaxId)
            continue;
        m_taxRate = tax.value(QStringLiteral("amount")).toDouble();
        // The text "fixed", in any case, gives 1; anything else, including an absent type, is a
        // percentage.
        m_taxAmountType =
            tax.value(QStringLiteral("amount_type"), QStringLiteral("percent")).toString().toLower() == QLatin1String("fixed")
                ? 1
                : 0;
        // Prices count as including the tax when the entry does not say, so an incomplete entry
        // does not raise what the customer pays.
        m_taxPriceInclude = tax.value(QStringLiteral("price_include"), true).toBool();
        Logger::instance()->info(
            QStringLiteral("CashierWidget::applyTaxConfiguration - DEFAULT TAX LOADED:\n  ID: %1, Name: %2\n  Rate: %3%, "
                           "Type: %4 (0=percent, 1=fixed)\n  Price Include: %5\n  This tax will be used for ALL "
                           "non-reward item calculations")
                .arg(m_configuredTaxId)
                .arg(tax.value(QStringLiteral("name")).toString(), numberText(m_taxRate))
                .arg(m_taxAmountType)
                .arg(m_taxPriceInclude ? QStringLiteral("Yes (tax included in item price)")
                                       : QStringLiteral("No (tax excluded from item price)")));
        // Stored only after the tax was found in the list, so the settings do not take over an id
        // that cannot be applied.
        m_settingsService->setTaxId(m_configuredTaxId);
        m_cartService->setTaxConfig(m_configuredTaxId, m_taxRate, m_taxAmountType, m_taxPriceInclude);
        refreshTaxRows();
        return;
    }
    // A configured tax that the list lacks is a broken configuration, not a
    // tax-free store: the stored id stays and the sale cannot be paid until
    // a later load finds it.
    Logger::instance()->warning(QStringLiteral("CashierWidget::applyTaxConfiguration - ERROR: Tax ID %1 not found in "
                                               "loaded taxes")
                                    .arg(m_configuredTaxId));
    showTaxUnknown(tr("pajak %1 tidak ada di daftar pajak").arg(m_configuredTaxId));
}

void CashierWidget::refreshTaxRows()
{
    // The cart carries each line's share of the tax; the rows show the cart's figures.
    for (int row = 0; row < m_itemTable->rowCount() && row < m_cartService->itemCount(); ++row) {
        QTableWidgetItem *code = m_itemTable->table()->item(row, Cashier::ItemTable::CodeColumn);
        // Reward rows are left as they are; the configured tax concerns the normal lines.
        if (!code || code->data(Cashier::ItemTable::RewardFlagRole).toBool())
            continue;
        const Models::CartItem line = m_cartService->getItemAt(row);
        const QVariantMap lineData = m_cartService->getItemDataAt(row);
        code->setData(Cashier::ItemTable::LineDataRole, lineData);
        m_itemTable->updateItem(row, line.qty, line.price, line.discount,
                                lineData.value(QStringLiteral("tax")).toDouble());
    }
}

void CashierWidget::onReceiptNumberReceived(const ReceiptNumberApiService::ReceiptNumber &number)
{
    // Once this is set, later items ask for no further number. The field is filled from m_sale, so
    // it shows what the sale will use.
    m_sale.setNumber(number.posReference);
    setSaleNumberText(m_sale.number());
    Logger::instance()->info(QStringLiteral("Received receipt number: %1").arg(m_sale.number()));
}

void CashierWidget::onReceiptNumberRequestFailed(const QString &error)
{
    // The service reports a failed release the same way; only a failed request concerns the field.
    if (!m_sale.isRequestingNumber()) {
        Logger::instance()->warning(QStringLiteral("Receipt number not released: %1").arg(error));
        return;
    }
    Logger::instance()->error(QStringLiteral("Failed to get receipt number: %1").arg(error));
    // The sale's number stays empty, so the next item tries again; the items already scanned
    // remain in the cart.
    setSaleNumberText(tr("Error"));
}

// --- Promotions -------------------------------------------------------------

void CashierWidget::loadPromotions()
{
    // Programs already in the cache save a full load each time a tab is built. Changes reach the
    // tab later through onPromotionsUpdated.
    const QList<QVariant> programs = m_promotionCache->getCachedPromotions();
    if (!programs.isEmpty()) {
        Logger::instance()->info(QStringLiteral("CashierWidget::loadPromotions — disk cache has %1 programs; skipping "
                                                "API reload at login (WebSocket handles invalidation)")
                                     .arg(programs.size()));
        return;
    }
    Logger::instance()->info(QStringLiteral("CashierWidget::loadPromotions — cache empty, one-time full API reload"));
    m_promotionCache->loadAndCachePromotions();
}

void CashierWidget::onPromotionsCached()
{
    Logger::instance()->info(QStringLiteral("Promotions cached successfully"));
}

void CashierWidget::onPromotionsUpdated()
{
    Logger::instance()->info(QStringLiteral("Promotions updated from WebSocket"));
    // Applies changed programs to the lines already in the cart. An empty or locked cart is left
    // alone by the guard in evaluatePromotions.
    evaluatePromotions();
}

// The amount on which order promotions are judged. Two units at 10000 with a discount of 1000
// given by hand count 19000; if the 1000 came from a promotion, they count 20000.
double CashierWidget::promotionBase() const
{
    // Normal lines at their price less the discounts that did not come from a
    // promotion; reward lines (vouchers too) never count, so an order discount
    // does not shrink with every evaluation.
    double base = 0.0;
    for (int i = 0; i < m_cartService->itemCount(); ++i) {
        const CartService::CartItemData *line = m_cartService->lineAt(i);
        if (!line || line->isRewardLine)
            continue;
        // Both flags are needed: hasPromoMark says that a mark was set, promoMark what it says. A
        // discount without a mark is taken as one given by hand and is subtracted.
        const bool fromPromotion = line->hasPromoMark && line->promoMark;
        base += line->qty * line->price - (fromPromotion ? 0.0 : line->discount);
    }
    return base;
}

void CashierWidget::evaluatePromotions()
{
    // A kept terminal payment is resent with the sale as it was paid.
    if (!m_cartService || !m_promotionCache || m_cartService->itemCount() == 0 || m_sale.held())
        return;
    const QVariantList items = m_cartService->getItems();
    const double subtotal = promotionBase();
    // A sale without a member may hold an id below 0; the evaluation gets 0 for it.
    const int customerId = std::max(0, m_sale.member().id);
    // The lookup may wait on the middleware for two time-outs: a slow one shows that the tab waits.
    m_promotionLookupFailed = false;
    // The timers are made in wireServices, so the pointer is tested here. The sign appears only
    // when the lookup lets the event loop run for 400 ms or longer.
    if (m_lookupSignTimer)
        m_lookupSignTimer->start();
    // A set evaluator replaces the cache completely, with the same inputs and the same form of
    // result.
    const QVariantMap result = m_promotionEvaluator ? m_promotionEvaluator(items, subtotal, customerId)
                                                    : m_promotionCache->evaluatePromotions(items, subtotal, customerId);
    if (m_lookupSignTimer)
        m_lookupSignTimer->stop();
    if (std::exchange(m_lookupSignShown, false))
        updateWaitSign();
    // A failed lookup leaves the programs of an earlier cart: the newest lines may miss their discount.
    m_promotionsUnverified = std::exchange(m_promotionLookupFailed, false);
    // A later lookup that works withdraws the notice, so the warning does not outlast its cause.
    // The result is applied in both cases, since the cache then answers from the programs it last
    // had.
    if (m_promotionsUnverified)
        Logger::instance()->warning(QStringLiteral("CashierWidget::evaluatePromotions - promotion lookup failed; "
                                                   "the cart's promotions are not verified"));
    else
        m_infoFeedService->withdrawInfo(unverifiedPromotionsTitle(), unverifiedPromotionsInstruction());
    onPromotionEvaluated(result);
}

QString CashierWidget::unverifiedPromotionsTitle()
{
    return tr("Promo tidak terverifikasi");
}

QString CashierWidget::unverifiedPromotionsInstruction()
{
    return tr("Diskon promo barang terakhir mungkin belum dihitung: cek harga promo sebelum menyelesaikan "
              "transaksi.");
}

void CashierWidget::onPromotionEvaluated(const QVariantMap &result)
{
    {
        // The inner block limits the time in which the grid slots stand still. It has to end
        // before the rebuild below, after which the grid follows the cart again.
        BusyGuard evaluating(m_evaluating);
        // What the last evaluation left is taken out first, rewards and promotion discounts both.
        // The result then replaces it; adding on top would grow the discounts with every scan.
        m_cartService->removeRewardLines();
        m_cartService->clearPromoDiscounts();
        // The sale keeps what it needs from the result; the earned points are read back from it
        // further down.
        m_sale.notePromotions(result);

        const QVariantList applied = result.value(QStringLiteral("applicable_promotions")).toList();
        for (const QVariant &entry : applied) {
            if (entry.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap promo = entry.toMap();
            const double effectiveQty = promo.value(QStringLiteral("effective_qty")).toDouble();
            const bool limitQuantity = promo.value(QStringLiteral("limit_quantity")).toBool();
            const QVariantMap reward = promo.value(QStringLiteral("reward_line")).toMap();
            // A program without a usable reward line changes nothing in the cart.
            if (reward.isEmpty() || !reward.value(QStringLiteral("is_reward_line")).toBool())
                continue;

            const int programId = promo.value(QStringLiteral("program_id")).toInt();
            const QString programName = promo.value(QStringLiteral("program_name")).toString();
            const QString rewardType = promo.value(QStringLiteral("reward_type"), QStringLiteral("discount")).toString();
            const int discountLineProductId = reward.value(QStringLiteral("discount_line_product_id")).toInt();
            const int rewardId = reward.value(QStringLiteral("reward_id")).toInt();
            const int rewardProductId = reward.value(QStringLiteral("reward_product_id")).toInt();
            const double priceUnit = reward.value(QStringLiteral("price_unit")).toDouble();
            const double qty = reward.value(QStringLiteral("qty"), 1.0).toDouble();
            const QString code = reward.value(QStringLiteral("reward_identifier_code")).toString();
            // A reward tied to a product names that product's line as its anchor. One for the
            // whole order has none and stands by itself.
            const QString anchor = reward.value(QStringLiteral("is_order_based")).toBool()
                                       ? QString()
                                       : reward.value(QStringLiteral("trigger_product_barcode")).toString();
            // Holds the fields that the reward lines share, so the grid, the cart and a later
            // removal recognise them by is_reward_line. What differs between the kinds is inserted
            // at the call.
            auto rewardLine = [&](const QString &barcode, const QString &name, double price, int id,
                                  const QString &type) {
                return QVariantMap{
                    {QStringLiteral("barcode"), barcode},
                    {QStringLiteral("name"), name},
                    {QStringLiteral("sell_price"), price},
                    {QStringLiteral("id"), id},
                    {QStringLiteral("reward_type"), type},
                    {QStringLiteral("is_reward_line"), true},
                    {QStringLiteral("reward_id"), rewardId},
                    {QStringLiteral("discount_line_product_id"), discountLineProductId},
                    {QStringLiteral("program_id"), programId},
                };
            };

            // Anything but a free product is a discount. It either lowers the lines that earned it
            // or becomes a line of its own.
            if (rewardType != QLatin1String("product")) {
                const double amount = reward.value(QStringLiteral("discount_amount")).toDouble();
                if (promo.value(QStringLiteral("apply_as_line_discount")).toBool()) {
                    const QStringList barcodes = promo.value(QStringLiteral("trigger_product_barcodes")).toStringList();
                    // Without a quantity limit the cap is 0, which stands for no limit here;
                    // otherwise the discount reaches as far as the effective quantity.
                    const double cap = limitQuantity ? effectiveQty : 0.0;
                    const double qualifyingSubtotal = promo.value(QStringLiteral("qualifying_subtotal")).toDouble();
                    const QString discountType = promo.value(QStringLiteral("discount_type")).toString();
                    const int sequence = promo.value(QStringLiteral("program_sequence")).toInt();
                    // Stackable programs go to the method that stacks discounts, the others to the
                    // one that does not. The sequence is passed to both along with the program's
                    // id and name.
                    if (promo.value(QStringLiteral("is_stackable")).toBool())
                        m_cartService->applyStackedPromoDiscount(amount, qualifyingSubtotal, barcodes, programId,
                                                                 programName, discountType, 0.0, sequence, cap);
                    else
                        m_cartService->applyPercentPromoDiscount(amount, qualifyingSubtotal, barcodes, programId,
                                                                 programName, discountType, 0.0, sequence, cap);
                } else if (discountLineProductId > 0 && amount > 0) {
                    // The barcode is made from the product id: 42 gives "DISCOUNT_42". Made-up
                    // codes of this form keep reward lines apart from scanned goods in lookups by
                    // barcode.
                    QVariantMap line = rewardLine(QStringLiteral("DISCOUNT_%1").arg(discountLineProductId),
                                                  QStringLiteral("Discount: %1").arg(programName), priceUnit,
                                                  discountLineProductId, QStringLiteral("discount"));
                    line.insert(QStringLiteral("reward_identifier_code"), code);
                    m_cartService->addItem(line, qty, anchor);
                }
                continue;
            }

            // The name is taken from the reward product, else from the discount product, else from
            // the program, so the line on the screen has a text.
            QString productName = cleanRewardName(reward.value(QStringLiteral("reward_product_name")).toString());
            if (productName.isEmpty())
                productName = cleanRewardName(reward.value(QStringLiteral("discount_line_product_name")).toString());
            if (productName.isEmpty())
                productName = programName;
            // The reward product's own id comes first; the discount product stands in when there
            // is none. The discount line further down prefers them the other way round.
            const int productId = rewardProductId > 0 ? rewardProductId : discountLineProductId;
            // A fixed discount is a single line at its unit price, without a product line beside
            // it.
            if (reward.value(QStringLiteral("is_fixed_discount")).toBool()) {
                QVariantMap line = rewardLine(QStringLiteral("FIXED_DISCOUNT_%1").arg(productId), productName,
                                              priceUnit, productId, QStringLiteral("fixed_discount"));
                line.insert(QStringLiteral("reward_product_id"), rewardProductId);
                line.insert(QStringLiteral("reward_identifier_code"), code);
                m_cartService->addItem(line, qty, anchor);
                Logger::instance()->info(QStringLiteral("CashierWidget: Added fixed discount line: %1 = %2")
                                             .arg(productName, numberText(priceUnit)));
                continue;
            }
            const double productPrice = reward.value(QStringLiteral("reward_product_price")).toDouble();
            const QString productBarcode = QStringLiteral("REWARD_PRODUCT_%1").arg(productId);
            // A free product appears as two lines: the product at its price and a discount against
            // it. With id 7 and discount id 42 these are REWARD_PRODUCT_7 and PRODUCT_DISCOUNT_42.
            // A product priced at 0 needs no discount and gets the first line alone.
            QVariantMap productLine =
                rewardLine(productBarcode, productName, productPrice, productId, QStringLiteral("product"));
            productLine.insert(QStringLiteral("reward_product_id"), rewardProductId);
            productLine.insert(QStringLiteral("reward_identifier_code"), code + QStringLiteral("_PRODUCT"));
            m_cartService->addItem(productLine, qty, anchor);
            if (productPrice > 0) {
                const int discountId = discountLineProductId > 0 ? discountLineProductId : rewardProductId;
                QVariantMap discountLine = rewardLine(QStringLiteral("PRODUCT_DISCOUNT_%1").arg(discountId),
                                                      QStringLiteral("Free Product - %1").arg(productName), priceUnit,
                                                      discountId, QStringLiteral("product_discount"));
                discountLine.insert(QStringLiteral("reward_product_id"), rewardProductId);
                discountLine.insert(QStringLiteral("reward_identifier_code"), code + QStringLiteral("_DISCOUNT"));
                // Must equal the identifier given to the product line: for the code "AB" that is
                // "AB_PRODUCT", while the discount itself is "AB_DISCOUNT". It ties the two lines
                // together; the product is added first because its barcode is the anchor here.
                discountLine.insert(QStringLiteral("anchor_reward_identifier"), code + QStringLiteral("_PRODUCT"));
                m_cartService->addItem(discountLine, qty, productBarcode);
            }
        }
    }

    const double earnedPoints = m_sale.earnedPoints();
    if (QLabel *member = m_bottomPanel->memberInfoLabel()) {
        if (earnedPoints > 0) {
            // Points are shown without decimals and rounded: 12.6 appears as +13 pts. With no
            // points the label is hidden.
            member->setText(QStringLiteral("[+] ") + tr("Earn: +%1 pts").arg(QString::number(earnedPoints, 'f', 0)));
            member->show();
        } else {
            member->hide();
        }
    }
    Logger::instance()->info(QStringLiteral("Promotion evaluated (client-side): Total discount = %1, Earned points = %2")
                                 .arg(numberText(result.value(QStringLiteral("total_discount")).toDouble()),
                                      numberText(earnedPoints)));
    // The grid is rebuilt in any case, so the note left by the cart slots is settled here and must
    // not trigger a second rebuild.
    m_rebuildAfterEvaluation = false;
    rebuildTableFromCart();
    // The totals are read from the finished cart and shown once more, so the figures belong to the
    // final set of lines and not to a step in between.
    onCartTotalsChanged(m_cartService->calculateSubtotal(), m_cartService->calculateTotalDiscount(),
                        m_cartService->calculateTotalTax(), m_cartService->calculateTotal());
    updateCartDependentButtons();
}

// --- Pending-sale file -------------------------------------------------------

QString CashierWidget::getPendingTransactionFilePath() const
{
    // The configuration folder serves when the platform names no data folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    Utils::ensurePrivateFolder(folder);
    // One file per tab keeps parallel sales apart: tab 2 uses pending_transaction_tab_2.json. A
    // negative id stands for a tab without a number, with a fixed name. The name must stay the
    // same between runs, or a stored sale would not be found again.
    const QString name = m_tabId >= 0 ? QStringLiteral("pending_transaction_tab_%1.json").arg(m_tabId)
                                      : QStringLiteral("pending_transaction.json");
    return QDir(folder).absoluteFilePath(name);
}

void CashierWidget::onCartAutoSaveTimer()
{
    savePendingTransaction();
}

void CashierWidget::savePendingTransaction()
{
    // Hands the sale to the writer and then waits for it. Needed where the tab may end right
    // after, as on closing; addItemToCart makes the request without the wait.
    requestPendingSave();
    flushPendingTransaction();
}

void CashierWidget::flushPendingTransaction()
{
    m_sale.flushPending();
}

void CashierWidget::removePendingTransactionFile()
{
    m_sale.removePending(getPendingTransactionFilePath());
}

void CashierWidget::requestPendingSave()
{
    // While a restore runs, the file keeps the sale being restored; a recorded sale has none.
    if (m_restoring || m_sale.payment().isCompleting() || !m_pendingWriter)
        return;
    const QString path = getPendingTransactionFilePath();
    // An empty grid means that no sale is open, so the file goes. A file that could not be
    // restored is the exception and stays, since it may still hold a sale.
    if (!m_itemTable || m_itemTable->rowCount() == 0) {
        if (!m_keepRefusedFile)
            m_sale.requestRemove(path);
        return;
    }
    if (m_keepRefusedFile) {
        // The new sale needs the name: the unread file moves aside instead of being overwritten.
        const QString aside =
            m_sale.movePendingAside(path, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")));
        if (!aside.isEmpty())
            Logger::instance()->warning(QStringLiteral("CashierWidget: unread pending file kept as %1").arg(aside));
        m_keepRefusedFile = false;
    }
    // The lines are copied here, on the GUI thread; their maps, the JSON and
    // the disk are the writer's, so a scan exports the cart once (for the promotions).
    m_sale.requestSave(path, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
}

// Brings back the sale of the last run. The file is read and checked, the cashier is asked, the
// lines are fetched, added and evaluated, and the result is written again. Up to that last write
// the old file remains the one record of the sale, so a crash in between loses nothing.
void CashierWidget::loadPendingTransaction()
{
    const QString path = getPendingTransactionFilePath();
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    // Two cases: a damaged file is moved aside at once and reported in a box; one that is valid
    // JSON but not acceptable keeps its name, goes to the log, and is moved when the next sale
    // needs the name.
    auto refuse = [&](const QString &why) {
        // A draft that is not even a JSON object (cut or damaged on disk) is set aside at once, beside the
        // pending file, and the cashier is told: it may have held a sale.
        const bool unreadable = !QJsonDocument::fromJson(bytes).isObject();
        const QString keptAs =
            unreadable ? m_sale.movePendingAside(path, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")))
                       : QString();
        m_keepRefusedFile = keptAs.isEmpty(); // still under its name: the next write moves it aside
        Logger::instance()->warning(
            QStringLiteral("CashierWidget::loadPendingTransaction - %1 not restored (%2); the file is kept as %3")
                .arg(path, why, keptAs.isEmpty() ? path : keptAs));
        if (unreadable)
            PlainMessageBox::warning(this, tr("Restore Cart"),
                                     tr("Draft transaksi tidak dapat dibaca, jadi tidak dipulihkan. Draft disimpan "
                                        "sebagai %1.")
                                         .arg(QFileInfo(keptAs.isEmpty() ? path : keptAs).fileName()));
    };
    QString problem;
    const std::optional<Services::Cashier::Sale::PendingFile> stored = Services::Cashier::Sale::readPending(bytes, &problem);
    if (!stored)
        return refuse(problem);
    // A locked sale takes a way of its own, without the question whether to restore. An empty text
    // from restoreHeldSale means success.
    if (stored->held) {
        const QString heldProblem = restoreHeldSale(*stored->held);
        if (!heldProblem.isEmpty())
            refuse(heldProblem);
        return;
    }
    const QList<Services::Cashier::Sale::StoredLine> &lines = stored->lines;
    QList<QVariantMap> voucherLines; // reserved again after the items
    for (const QVariantMap &reward : stored->voucherLines) {
        // A voucher line without a code cannot be reserved again, so it is left out.
        if (!voucherCodeOfLine(reward).isEmpty())
            voucherLines.append(reward);
    }
    const QString reference = stored->number;

    if (stored->itemCount > 0) {
        QMessageBox box(QMessageBox::Question, tr("Restore Cart?"), tr("Ada draft transaksi dari session terakhir."),
                        QMessageBox::NoButton, this);
        box.setInformativeText(tr("%1 barang, dibuat: %2\n\nRestore?")
                                   .arg(stored->itemCount)
                                   .arg(stored->createdAt));
        QPushButton *restore = box.addButton(tr("Restore"), QMessageBox::YesRole);
        QPushButton *discard = box.addButton(tr("Hapus"), QMessageBox::NoRole);
        box.setDefaultButton(restore);
        // Escape or closing the box keeps the sale: only a deliberate "Hapus" throws it away.
        box.setEscapeButton(restore);
        box.exec();
        // Throwing the sale away needs a manager. If the approval is refused, the code runs on and
        // restores the sale as if that had been chosen.
        if (box.clickedButton() == discard) {
            QString managerName;
            if (approve(tr("Clear cart"), managerName)) {
                Logger::instance()->info(
                    QStringLiteral("Pending sale discarded with approval of %1").arg(managerName));
                // Cleared like any sale: what it holds on the middleware goes back, the
                // file's vouchers (still reserved for this session) too.
                for (const QVariantMap &voucher : std::as_const(voucherLines))
                    addVoucherToTracking(voucherCodeOfLine(voucher));
                // The number has to be in the sale before the clearing, so that it is given back
                // with the rest.
                m_sale.setNumber(reference);
                clearCartInternal();
                return;
            }
            Logger::instance()->info(QStringLiteral("Pending sale discard refused; restoring it"));
        }
    }

    if (!reference.isEmpty()) {
        // With the old number in place, onItemLoaded asks for no new one and the sale keeps its
        // reference.
        m_sale.setNumber(reference);
        setSaleNumberText(reference);
    }
    if (lines.isEmpty() && voucherLines.isEmpty()) {
        QFile::remove(path);
        return;
    }

    // The sale's member comes back with its lines: the evaluation below and
    // the sale submitted later are the member's again.
    const int customerId = stored->customerId;
    if (customerId > 0) {
        m_sale.setMember(Models::Customer(customerId, QString(), stored->customerName));
        updateCustomerDisplay();
    }

    // Every line is fetched before any is added, so the cart, the evaluation
    // and the file see the restored sale only whole.
    BusyGuard busy(m_busy);
    QStringList dropped;
    QStringList keptOffline;
    // Lines beyond the line bound: set aside, each named to the cashier with why.
    QStringList setAside;
    // Notes a line that is not restored. onLine is above 0 when the line would have merged with
    // one already restored: 60000 there and 50000 more gives a text with 60.000 and 110.000
    // together.
    const auto setLineAside = [&](const QString &barcode, const QString &name, double qty, int problem,
                                  double onLine = 0.0) {
        const QString label = name.isEmpty() ? barcode : QStringLiteral("%1 (%2)").arg(name, barcode);
        const QString why = onLine > 0.0 ? quantityRefusalText(problem, groupedNumber(qty), name, groupedNumber(onLine),
                                                               groupedNumber(onLine + qty))
                                         : quantityRefusalText(problem, groupedNumber(qty), name);
        setAside.append(tr("Tidak dipulihkan, disisihkan: %1 - %2").arg(label, why));
        Logger::instance()->warning(QStringLiteral("CashierWidget::loadPendingTransaction - line %1 qty %2 set aside (%3)")
                                        .arg(barcode, numberText(qty))
                                        .arg(problem));
    };
    QList<QPair<QVariantMap, double>> restored;
    for (const Services::Cashier::Sale::StoredLine &line : lines) {
        using Restored = Services::Cashier::Sale::RestoredLine;
        // Four outcomes: a fetched item goes in with its current data; one kept offline goes in
        // too and is named because its price comes from the draft; a dropped one is reported as
        // not found; one beyond the bounds is set aside.
        const Restored fetched = m_sale.fetchStoredLine(*m_productApiService, line);
        switch (fetched.kind) {
        case Restored::Fetched:
            restored.append({fetched.item, line.qty});
            break;
        case Restored::OutOfBound:
            setLineAside(line.barcode, line.line.value(QStringLiteral("name")).toString(), line.qty, fetched.problem);
            break;
        case Restored::Dropped:
            dropped.append(line.barcode);
            break;
        case Restored::KeptOffline:
            restored.append({fetched.item, line.qty});
            keptOffline.append(line.barcode);
            break;
        }
    }
    QStringList voucherProblems;
    int restoredLines = 0;
    {
        // With this set, requestPendingSave does nothing. The evaluation and the cart signals may
        // run while the cart is half full, and a save then would replace the complete file by a
        // part of the sale.
        BusyGuard restoring(m_restoring);
        for (const auto &[item, qty] : restored) {
            // Two stored lines of one item merge: the line they leave is bounded as a scan's.
            double lineQty = qty;
            // After the check lineQty is what the merged line would hold, so lineQty - qty is what
            // is on it already; for a line on its own that is 0.
            if (const int problem = m_cartService->checkAddition(item, qty, &lineQty); problem != LineQuantity::Fine) {
                setLineAside(item.value(QStringLiteral("barcode")).toString(),
                             item.value(QStringLiteral("name")).toString(), qty, problem, lineQty - qty);
                continue;
            }
            m_cartService->addItem(item, qty, QString());
            ++restoredLines;
        }
        // One evaluation for the whole cart instead of one per line, since promotions depend on
        // the lines together.
        evaluatePromotions();
        voucherProblems = restoreVoucherLines(voucherLines);
    }
    QString keptAs;
    // Moved before the save below, which would otherwise overwrite the one copy that still holds
    // the lines set aside.
    if (!setAside.isEmpty()) {
        // The file as it was, set-aside lines and all, stays next to the new one.
        keptAs = m_sale.moveSetAsidePending(path, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")));
        if (keptAs.isEmpty()) {
            m_keepRefusedFile = true; // not overwritten: the next write moves it aside
            Logger::instance()->warning(
                QStringLiteral("CashierWidget::loadPendingTransaction - %1 could not be moved aside").arg(path));
        } else {
            Logger::instance()->warning(
                QStringLiteral("CashierWidget::loadPendingTransaction - %1 line(s) set aside; the file as it was is kept as %2")
                    .arg(setAside.size())
                    .arg(keptAs));
        }
    }
    // Stands after the block that sets m_restoring, because a save inside it would be skipped.
    // From here on the file matches the restored cart.
    savePendingTransaction();
    if (customerId > 0 && m_customerApiService) {
        // Points and loyalty card as the middleware has them now; a failed load keeps id and name.
        Logger::instance()->info(
            QStringLiteral("loadPendingTransaction: member %1 restored, loading its detail").arg(customerId));
        m_customerApiService->getCustomerDetail(customerId);
    }
    Logger::instance()->info(
        QStringLiteral("loadPendingTransaction: restored %1 lines, dropped %2, kept offline %3, set aside %4")
            .arg(restoredLines)
            .arg(dropped.size())
            .arg(keptOffline.size())
            .arg(setAside.size()));
    // Everything that did not come back as it was is told in one box, after the sale has been
    // saved, so the cart is on disk while the box is open.
    if (!dropped.isEmpty() || !keptOffline.isEmpty() || !voucherProblems.isEmpty() || !setAside.isEmpty()) {
        QStringList text = voucherProblems;
        text.append(setAside);
        // The file kept aside is named in the log, for whoever looks into it; the cashier scans again.
        if (!setAside.isEmpty())
            text.append(tr("Scan ulang barang yang disisihkan bila masih dibeli, dengan jumlah yang benar."));
        if (!dropped.isEmpty())
            text.append(tr("Barang tidak ditemukan: %1").arg(dropped.join(QStringLiteral(", "))));
        if (!keptOffline.isEmpty())
            text.append(tr("Harga belum dapat diperiksa, dipakai harga draft: %1")
                            .arg(keptOffline.join(QStringLiteral(", "))));
        PlainMessageBox::warning(this, tr("Restore Cart"), text.join(QStringLiteral("\n")));
    }
}

} // namespace Tillora::UI::Widgets
