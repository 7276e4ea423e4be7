// The settings screen's card-terminal page: the enable switch, the profile
// table with live status, add, edit and delete through the profile editor,
// and the one-off terminal operations (test, settlement, paper check, settle all).
#include "ui/widgets/settingswidget.h"

#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "services/terminal/edcservice.h"
#include "ui/appservices.h"
#include "ui/widgets/edcprofiledialog.h"
#include "utils/logger.h"

#include <QCheckBox>
#include <QEvent>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace Tillora::UI::Widgets {

using Services::Cashier::EdcProfile;
using Services::Cashier::EdcService;
using Utils::Logger;

namespace {

// The order must match the header labels in createEdcTab, which are given by position: nine
// columns, nine labels. NameColumn has to stay first, because fitEdcCells loops from BankColumn to
// EdcColumnCount and so leaves out the name, which stretches instead.
enum EdcColumn { NameColumn, BankColumn, ConnectionColumn, HostColumn, PortColumn, TestColumn, SettleColumn, PaperColumn,
                 StatusColumn, EdcColumnCount };

// A template for the two-argument arg(): %1 takes the background, %2 the text colour.
// refreshEdcTable and onEdcStatusChanged both fill it, so a label keeps its shape when its colours
// change.
const char *const StatusStyle = "background-color: %1; color: %2; border-radius: 4px; padding: 2px 6px;";

// Null when the screen has no application services or these have no terminal service, so callers
// check before use. It is asked for again in each handler rather than kept in a member.
EdcService *edcService(const SettingsWidget *screen)
{
    AppServices *app = screen->appServices();
    return app ? app->edcService() : nullptr;
}

// Every column but the name fits its content, the status included as it
// changes, and every row is as high as its buttons and status ask.
void fitEdcCells(QTableWidget *table)
{
    // A cell widget gets its cell less the view's item padding (a style
    // sheet's), which the sizes the view works with leave out: measure what
    // the view takes from a placed widget and give it back. The placing is
    // brought up to date first, so that no earlier size is measured.
    table->doItemsLayout();
    // Padding lost per column: a widget placed 92 px wide in a 100 px column gives 8. A column
    // without an entry reads as 0 through value().
    QHash<int, int> inset;
    int rowInset = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = BankColumn; column < EdcColumnCount; ++column) {
            QWidget *cell = table->cellWidget(row, column);
            if (!cell)
                continue;
            // Fonts and paddings from style sheets count only once polished.
            cell->ensurePolished();
            // A widget that has not been shown has no placed size worth measuring. On a fit before
            // the first show the insets therefore stay 0, and the fit that FitCellsWhenShown
            // queues on Show brings in the real ones.
            if (cell->isVisible() && cell->width() > 0) {
                inset[column] = std::max(inset.value(column), table->columnWidth(column) - cell->width());
                rowInset = std::max(rowInset, table->rowHeight(row) - cell->height());
            }
        }
    }
    int rowNeeded = 0;
    for (int column = BankColumn; column < EdcColumnCount; ++column) {
        // Sets the width from the contents first, so a column can also shrink after a longer text
        // has gone. The widget widths measured below may then only raise it: contents 60, hint 70
        // and inset 8 end at 78.
        table->resizeColumnToContents(column);
        int needed = 0;
        for (int row = 0; row < table->rowCount(); ++row) {
            if (QWidget *cell = table->cellWidget(row, column)) {
                needed = std::max(needed, cell->sizeHint().width());
                rowNeeded = std::max(rowNeeded, cell->sizeHint().height());
            }
        }
        // Text-only columns have no cell widget, so needed stays 0 and they keep the width just
        // set.
        if (needed > 0)
            table->setColumnWidth(column, std::max(table->columnWidth(column), needed + inset.value(column)));
    }
    // All rows alike, never lower than the view's own choice.
    QHeaderView *rows = table->verticalHeader();
    // Rows only grow, which lets repeated fits settle. With a hint of 30, an inset of 4 and a
    // default of 30 the rows become 34; on the next pass 34 is not greater than 34 and nothing
    // changes.
    if (rowNeeded > 0 && rowNeeded + rowInset > rows->defaultSectionSize())
        rows->setDefaultSectionSize(rowNeeded + rowInset);
}

// The table's fonts and paddings come from style sheets that reach its cells
// only once it shows: measure the cells again then, and on later changes.
class FitCellsWhenShown final : public QObject
{
public:
    // The table is its parent and so deletes it; createEdcTab can create one and drop the pointer.
    explicit FitCellsWhenShown(QTableWidget *table)
        : QObject(table)
        , m_table(table)
    {
        table->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (watched == m_table && (type == QEvent::Show || type == QEvent::FontChange || type == QEvent::StyleChange)) {
            QTableWidget *table = m_table;
            // The filter sees the event before the table has handled it, so measuring here would
            // still find the old fonts. The zero timer runs the fit once control is back in the
            // event loop, and with the table as its context it is dropped if the table goes first.
            QTimer::singleShot(0, table, [table] { fitEdcCells(table); });
        }
        // Only watches: true would swallow the event, and the table would miss its own show or
        // style change.
        return false;
    }

private:
    QTableWidget *m_table;
};

// The key by which onEdcStatusChanged finds a row's label. refreshEdcTable tests for the same
// "edcStatus_" prefix as a literal, so the two must change together.
QString statusLabelName(const QString &edcId) { return QStringLiteral("edcStatus_") + edcId; }

// Profile names and terminal texts come from outside: never read as markup.
void showBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
             Qt::TextFormat format = Qt::PlainText)
{
    // exec() runs a nested event loop until the box is closed: timers fire and service signals
    // arrive meanwhile. Code around a call must not count on the table or a pending operation
    // standing still.
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(format);
    box.exec();
}

bool askYesNo(QWidget *parent, const QString &title, const QString &text, Qt::TextFormat format = Qt::PlainText)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(format);
    // Enter and Escape both end at No, so deleting a profile or closing a batch takes a deliberate
    // Yes.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// Profile management needs the service; the application always makes one.
EdcService *profileService(SettingsWidget *screen)
{
    // Unlike edcService, this tells the user when there is no service. The add, edit and delete
    // handlers use it; the table refresh and the one-off operations just return.
    EdcService *service = edcService(screen);
    if (!service)
        screen->setError(SettingsWidget::tr("The EDC service is not running"));
    return service;
}

// The chosen row's name item, or null after asking for a choice.
const QTableWidgetItem *chosenRow(QTableWidget *table, QWidget *parent, const QString &title, const QString &request)
{
    // currentRow() is -1 while no cell is current, as in an empty table. The item handed back
    // belongs to the table and is gone after the next refreshEdcTable, so callers take the id and
    // text out of it before they save.
    const int row = table->currentRow();
    const QTableWidgetItem *item = row < 0 ? nullptr : table->item(row, NameColumn);
    if (!item)
        showBox(parent, QMessageBox::Information, title, request);
    return item;
}

// The name a settlement reports: the profile's, configured or discovered,
// else the start of the id.
QString settlementName(const EdcService &service, const QString &edcId)
{
    // Searches allProfiles() rather than profiles(), so a terminal that is not among the
    // configured rows can be named too. The first match wins; with no match an id such as
    // "a1b2c3d4e5" is reported as "a1b2c3d4".
    const QList<EdcProfile> all = service.allProfiles();
    for (const EdcProfile &profile : all) {
        if (profile.id == edcId)
            return profile.name;
    }
    return edcId.left(8);
}

// What a settle-all run shares between its steps; alive while a step's
// pending operation holds it.
struct SettleAllRun
{
    // A queue: each step takes one id from the front. At any moment the ids left, the settled
    // count, the failures and the one terminal in progress add up to total.
    QStringList ids;
    int total = 0;
    int settled = 0;
    QStringList failures; // "name: error"
};

// Settles one terminal per call and is called again from that operation's result or error
// callback, so the terminals run strictly one after another and a failure does not stop the rest.
// Of three where the second fails, the run ends with settled 2, total 3 and one failure, and the
// last call reports "Settled 2 of 3".
void settleAllStep(SettingsWidget *screen, const std::shared_ptr<SettleAllRun> &run)
{
    EdcService *service = edcService(screen);
    if (!service)
        return;
    if (run->ids.isEmpty()) {
        // In the warning the two numbers go into the text before the joined failures. Terminal
        // messages come last because a "%1" or "%2" inside them would otherwise be replaced by a
        // later arg().
        if (run->failures.isEmpty()) {
            showBox(screen, QMessageBox::Information, SettingsWidget::tr("Settle All"),
                    SettingsWidget::tr("All connected EDC terminals settled."));
        } else {
            // A failed terminal still has its batch open: the end of shift must say so.
            showBox(screen, QMessageBox::Warning, SettingsWidget::tr("Settle All"),
                    SettingsWidget::tr("Settled %1 of %2 EDC terminal(s).\n\nNot settled:\n%3")
                        .arg(run->settled)
                        .arg(run->total)
                        .arg(run->failures.join(QLatin1Char('\n'))));
        }
        return;
    }
    const QString id = run->ids.takeFirst();
    // Looked up before the operation starts, so a failure can still be reported by name if the
    // terminal is no longer listed by then.
    const QString name = settlementName(*service, id);
    // Chaining from inside a callback works because runOneShotEdcOp drops its own connections
    // before it calls one; the next step then connects afresh. The callbacks hold the shared run,
    // while the start function may hold the plain service pointer because it is called before
    // runOneShotEdcOp returns.
    screen->runOneShotEdcOp(
        id,
        [screen, run](const EcrLib::EcrTransactionResult &) {
            ++run->settled;
            settleAllStep(screen, run);
        },
        [screen, run, name](const QString &error) {
            // The two-argument arg() fills both places in one pass, so a profile name that
            // contains "%2" is shown as it is.
            run->failures.append(SettingsWidget::tr("%1: %2").arg(name, error));
            // The next terminal waits until this box is closed, since the following step starts
            // only after showBox returns.
            showBox(screen, QMessageBox::Warning, SettingsWidget::tr("Settlement Failed"),
                    SettingsWidget::tr("%1: %2").arg(name, error));
            settleAllStep(screen, run);
        },
        [service, id] { service->settleEdcProfile(id); });
}

} // namespace

// Builds the page without a parent and hands it to the caller. The table and the Add button must
// both exist before refreshEdcTable runs at the end: it fills the one and closes the tab chain
// with the other.
QWidget *SettingsWidget::createEdcTab()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setSpacing(16);

    m_edcEnabledCheck = new QCheckBox(tr("Enable EDC Terminal Integration"), page);
    m_edcEnabledCheck->setObjectName(QStringLiteral("edcEnabledCheck"));
    Config::Settings *store = Config::ConfigManager::instance()->settings();
    // Set before toggled is connected, so loading the stored value does not write it straight
    // back. With nothing stored the switch is off.
    m_edcEnabledCheck->setChecked(store->getValue(Config::Keys::SETTINGS_EDC_ENABLED, false).toBool());
    // The switch is stored and synced at the moment it is toggled, apart from the rest of the
    // page.
    connect(m_edcEnabledCheck, &QCheckBox::toggled, this, [](bool enabled) {
        Config::Settings *settings = Config::ConfigManager::instance()->settings();
        settings->setValue(Config::Keys::SETTINGS_EDC_ENABLED, enabled);
        settings->sync();
    });
    layout->addWidget(m_edcEnabledCheck);

    auto *info = new QLabel(QStringLiteral("EDC USB/serial terdeteksi otomatis saat dicolok. EDC BRI Wireless (WebSocket) "
                                           "ditambahkan manual lewat tombol Add. Payment method auto-route ke EDC sesuai "
                                           "nama banknya (mis. 'BCA QRIS' \u2192 EDC BCA)."),
                            page);
    info->setWordWrap(true);
    info->setStyleSheet(QStringLiteral("color: #666; font-size: 12px;"));
    layout->addWidget(info);

    m_edcTable = new QTableWidget(0, EdcColumnCount, page);
    m_edcTable->setObjectName(QStringLiteral("edcTable"));
    m_edcTable->setHorizontalHeaderLabels({tr("Name"), tr("Bank"), tr("Connection"), tr("Port / Host"),
                                           tr("Baud / TCP Port"), tr("Test"), tr("Settle"), tr("Paper"), tr("Status")});
    m_edcTable->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    // The name column alone takes up spare width. A stretching last section would override the
    // width fitEdcCells works out for the status.
    m_edcTable->horizontalHeader()->setStretchLastSection(false);
    m_edcTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_edcTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_edcTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_edcTable->verticalHeader()->setVisible(false);
    m_edcTable->setMinimumHeight(200);
    m_edcTable->setWordWrap(false);
    // Tab leaves the table for the row buttons instead of walking its cells.
    m_edcTable->setTabKeyNavigation(false);
    new FitCellsWhenShown(m_edcTable);
    layout->addWidget(m_edcTable);

    auto *row = new QHBoxLayout;
    m_edcAddButton = new QPushButton(tr("Add EDC"), page);
    m_edcAddButton->setObjectName(QStringLiteral("edcAddButton"));
    m_edcEditButton = new QPushButton(tr("Edit"), page);
    m_edcEditButton->setObjectName(QStringLiteral("edcEditButton"));
    m_edcDeleteButton = new QPushButton(tr("Delete"), page);
    m_edcDeleteButton->setObjectName(QStringLiteral("edcDeleteButton"));
    auto *settleAll = new QPushButton(tr("&Settle All Connected EDCs"), page);
    settleAll->setObjectName(QStringLiteral("edcSettleAllButton"));
    settleAll->setToolTip(tr("Close the current batch on every detected EDC in one click \u2014 useful at end of shift."));
    connect(m_edcAddButton, &QPushButton::clicked, this, &SettingsWidget::onEdcAddClicked);
    connect(m_edcEditButton, &QPushButton::clicked, this, &SettingsWidget::onEdcEditClicked);
    connect(m_edcDeleteButton, &QPushButton::clicked, this, &SettingsWidget::onEdcDeleteClicked);
    connect(settleAll, &QPushButton::clicked, this, &SettingsWidget::onEdcSettlementAllClicked);
    for (QPushButton *button : {m_edcAddButton, m_edcEditButton, m_edcDeleteButton, settleAll})
        row->addWidget(button);
    row->addStretch();
    layout->addLayout(row);

    // Connected once here, not in refreshEdcTable, which runs again after each profile change and
    // would add a connection each time. Without a service the page is still built, with an empty
    // table.
    if (EdcService *service = edcService(this))
        connect(service, &EdcService::profileStatusChanged, this, &SettingsWidget::onEdcStatusChanged);
    refreshEdcTable();
    layout->addStretch();
    return page;
}

// Rebuilds every row from the service's saved profiles after the page is made and after an add,
// edit or delete. Statuses start over from what connectedBanks() says; later signals refine them
// by id.
void SettingsWidget::refreshEdcTable()
{
    EdcService *service = edcService(this);
    if (!m_edcTable || !service)
        return;
    // Old labels linger until the view deletes them: a status must not find them.
    for (QLabel *old : m_edcTable->findChildren<QLabel *>()) {
        if (old->objectName().startsWith(QLatin1String("edcStatus_")))
            old->setObjectName(QString());
    }
    const QList<EdcProfile> profiles = service->profiles();
    const QSet<QString> connectedBanks = service->connectedBanks();
    // Drops items and cell widgets but keeps the columns and their header labels, which are set
    // only once in createEdcTab.
    m_edcTable->clearContents();
    m_edcTable->setRowCount(int(profiles.size()));
    QWidget *previous = m_edcTable;
    // Links each widget after the one before it. With two rows of which only the first has a paper
    // button, Tab goes from the table to Test, Settle, Paper, then Test, Settle of the second row,
    // and at last to Add.
    auto chain = [&previous](QWidget *next) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    };
    for (int r = 0; r < profiles.size(); ++r) {
        const EdcProfile &p = profiles.at(r);
        auto *name = new QTableWidgetItem(p.name);
        // The id travels with the name item. Edit and delete identify the profile by it, since
        // names may repeat and a row number says nothing about the service's list.
        name->setData(Qt::UserRole, p.id);
        m_edcTable->setItem(r, NameColumn, name);
        m_edcTable->setItem(r, BankColumn, new QTableWidgetItem(p.bank));
        m_edcTable->setItem(r, ConnectionColumn, new QTableWidgetItem(p.connection));
        // Starts from the serial reading, port and baud rate, and the two other connection kinds
        // replace both values. For a wireless profile the last of these columns holds its terminal
        // id instead of a number.
        QString host = p.port;
        QString port = QString::number(p.baud);
        // Exact spellings only: anything else connects as serial and shows so.
        if (p.connection == QLatin1String("tcp")) {
            host = p.tcp_host;
            port = QString::number(p.tcp_port);
        } else if (p.connection == QLatin1String("wireless")) {
            host = p.ws_url;
            port = p.edc_id;
        }
        m_edcTable->setItem(r, HostColumn, new QTableWidgetItem(host));
        m_edcTable->setItem(r, PortColumn, new QTableWidgetItem(port));

        const QString id = p.id;
        // Captures by reference, which is fine because it is only called within this pass of the
        // loop. The click handler inside outlives the pass, so that one copies the id and the
        // slot. setCellWidget gives the button to the table.
        auto addButton = [&](int column, const QString &text, const char *prefix, void (SettingsWidget::*slot)(const QString &)) {
            auto *button = new QPushButton(text);
            button->setObjectName(QLatin1String(prefix) + id);
            connect(button, &QPushButton::clicked, this, [this, id, slot] { (this->*slot)(id); });
            m_edcTable->setCellWidget(r, column, button);
            chain(button);
        };
        addButton(TestColumn, tr("Test"), "edcTest_", &SettingsWidget::onEdcTestClicked);
        addButton(SettleColumn, tr("Settle"), "edcSettle_", &SettingsWidget::onEdcSettlementClicked);
        // Paper checks are offered for Mandiri, and for AUTO because its actual bank is detected
        // later and may turn out to be Mandiri. Comparing in upper case lets a profile saved as
        // "Mandiri" count as well.
        const QString bank = p.bank.toUpper();
        if (bank == QLatin1String("MANDIRI") || bank == QLatin1String("AUTO"))
            addButton(PaperColumn, tr("Paper"), "edcPaper_", &SettingsWidget::onEdcCheckPaperClicked);

        // What is known now: a terminal already answering shows so; one not
        // opened yet (a wired one waits for its first payment) is not offline.
        auto *status = new QLabel;
        status->setObjectName(statusLabelName(id));
        status->setAlignment(Qt::AlignCenter);
        // Known here per bank, not per terminal, so rows that share a bank start with the same
        // status. onEdcStatusChanged then sets each by its own id.
        if (connectedBanks.contains(bank)) {
            status->setText(tr("Connected (%1)").arg(bank));
            status->setStyleSheet(QString::fromLatin1(StatusStyle).arg(QStringLiteral("#D4EDDA"), QStringLiteral("#155724")));
        } else {
            status->setText(tr("Not connected yet"));
            status->setStyleSheet(
                QStringLiteral("background-color: #EEE; color: #555; border-radius: 4px; padding: 2px 6px;"));
        }
        m_edcTable->setCellWidget(r, StatusColumn, status);
    }
    if (m_edcAddButton)
        chain(m_edcAddButton);
    fitEdcCells(m_edcTable);
}

void SettingsWidget::onEdcStatusChanged(const QString &edcId, Services::Cashier::TerminalPaymentService::Status status,
                                        const QString &detail)
{
    if (!m_edcTable)
        return;
    // A terminal without a row, such as a discovered one that is not saved as a profile, has no
    // label, and its status is passed over.
    auto *label = m_edcTable->findChild<QLabel *>(statusLabelName(edcId));
    if (!label)
        return;
    // The fallback for a status that is neither detecting nor connected. The red colours below
    // hang on English words in the detail: "USB unplugged" turns red, "Port closed" stays grey,
    // and an empty detail reads "Disconnected" in grey.
    QString text = detail.isEmpty() ? tr("Disconnected") : detail;
    QString background = QStringLiteral("#EEEEEE");
    QString colour = QStringLiteral("#555555");
    if (status == EdcService::Detecting) {
        text = tr("Detecting\u2026");
        background = QStringLiteral("#FFF3CD");
        colour = QStringLiteral("#856404");
    } else if (status == EdcService::Connected) {
        text = detail.isEmpty() ? tr("Connected") : tr("Connected (%1)").arg(detail);
        background = QStringLiteral("#D4EDDA");
        colour = QStringLiteral("#155724");
    } else if (detail.contains(QLatin1String("unplugged"), Qt::CaseInsensitive)
               || detail.contains(QLatin1String("failed"), Qt::CaseInsensitive)) {
        background = QStringLiteral("#F8D7DA");
        colour = QStringLiteral("#721C24");
    }
    label->setText(text);
    label->setStyleSheet(QString::fromLatin1(StatusStyle).arg(background, colour));
    label->setToolTip(detail);
    fitEdcCells(m_edcTable);
}

// --- Profiles -----------------------------------------------------------------

void SettingsWidget::onEdcAddClicked()
{
    EdcService *service = profileService(this);
    if (!service)
        return;
    EdcProfileDialog dialog(EdcProfile(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Read after the dialog has closed, so the new profile joins the list as it is now.
    // saveProfiles takes the whole list, not just the addition.
    QList<EdcProfile> profiles = service->profiles();
    profiles.append(dialog.profile());
    service->saveProfiles(profiles);
    Logger::instance()->info(QStringLiteral("SettingsWidget::onEdcAddClicked - EDC profile added: %1").arg(dialog.profile().id));
    refreshEdcTable();
}

void SettingsWidget::onEdcEditClicked()
{
    EdcService *service = profileService(this);
    if (!service)
        return;
    const QTableWidgetItem *item = chosenRow(m_edcTable, this, tr("Edit EDC"), tr("Please select an EDC to edit"));
    if (!item)
        return;
    // Copied out before the dialog runs its event loop, as the item may not outlive a refresh.
    const QString id = item->data(Qt::UserRole).toString();
    QList<EdcProfile> profiles = service->profiles();
    // Points into the local list, which is not resized before the edited profile is written back
    // through it. If the id is no longer in the service's list, the edit ends without opening the
    // dialog.
    const auto it = std::find_if(profiles.begin(), profiles.end(), [&id](const EdcProfile &p) { return p.id == id; });
    if (it == profiles.end())
        return;
    EdcProfileDialog dialog(*it, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    *it = dialog.profile();
    service->saveProfiles(profiles);
    refreshEdcTable();
}

void SettingsWidget::onEdcDeleteClicked()
{
    EdcService *service = profileService(this);
    if (!service)
        return;
    const QTableWidgetItem *item = chosenRow(m_edcTable, this, tr("Delete EDC"), tr("Please select an EDC to delete"));
    if (!item)
        return;
    const QString id = item->data(Qt::UserRole).toString();
    if (!askYesNo(this, tr("Delete EDC"), tr("Delete EDC terminal \"%1\"?").arg(item->text())))
        return;
    QList<EdcProfile> profiles = service->profiles();
    // Removes by id, so other profiles with the same name stay.
    profiles.erase(std::remove_if(profiles.begin(), profiles.end(), [&id](const EdcProfile &p) { return p.id == id; }),
                   profiles.end());
    service->saveProfiles(profiles);
    Logger::instance()->info(QStringLiteral("SettingsWidget::onEdcDeleteClicked - EDC profile deleted: %1").arg(id));
    refreshEdcTable();
}

// --- One-off operations -------------------------------------------------------

void SettingsWidget::runOneShotEdcOp(const QString &edcId,
                                     std::function<void(const EcrLib::EcrTransactionResult &)> onResult,
                                     std::function<void(const QString &)> onError, std::function<void()> start)
{
    // Runs one request and routes its answer to exactly one of the callbacks, once. The service's
    // signals are shared by all its requests, so the answer has to be picked out by request number
    // or, failing that, by profile id. Without a service neither callback is called.
    EdcService *service = edcService(this);
    if (!service)
        return;
    struct Pending
    {
        QMetaObject::Connection completed;
        QMetaObject::Connection failed;
        // Checked first in both handlers, so nothing is reported twice once an answer has been
        // taken.
        bool over = false;
        bool starting = false;
        quint64 idBefore = 0; // the service's last request id before start()
        quint64 requestId = 0; // this operation's request, once known
    };
    // Shared by the handlers below. It stores only connection handles, not the handlers
    // themselves, so there is no ownership cycle and it is freed once they are disconnected.
    auto pending = std::make_shared<Pending>();
    pending->idBefore = service->lastRequestId();
    // The service tags its answers with the request they answer: another
    // request's answer on the same terminal (a refusal as busy, say) is not
    // this one's. Untagged answers fall back to the profile id.
    auto belongs = [pending, edcId, service](const QString &answerId) {
        // If the last number was 7 and start() makes request 8, an answer tagged 8 is taken and
        // one tagged 9 is left alone. While start() is still running requestId is 0, so the number
        // is read from the service directly.
        quint64 mine = pending->requestId;
        if (!mine && pending->starting && service->lastRequestId() != pending->idBefore)
            mine = service->lastRequestId(); // answered from inside start()
        const quint64 tag = service->answeringRequestId();
        // Zero means unknown on either side; only two known numbers are compared, and a mismatch
        // is final even when the profile id fits.
        if (tag && mine)
            return tag == mine;
        return answerId.isEmpty() || answerId == edcId;
    };
    // Both go before a callback runs: a callback may open a box and a nested event loop.
    auto release = [pending] {
        pending->over = true;
        QObject::disconnect(pending->completed);
        QObject::disconnect(pending->failed);
    };
    // Both handlers are connected before start() runs, because the service may answer from inside
    // it and that answer would be lost. With the screen as receiver they also go when the screen
    // does.
    pending->completed = connect(service, &EdcService::paymentCompleted, this,
                                 [pending, belongs, release, onResult](const EcrLib::EcrTransactionResult &result) {
                                     if (pending->over || !belongs(result.edcProfileId))
                                         return;
                                     release();
                                     if (onResult)
                                         onResult(result);
                                 });
    pending->failed = connect(service, &EdcService::paymentFailed, this,
                              [pending, belongs, release, onError](const QString &answerId, const QString &error) {
                                  if (pending->over || !belongs(answerId))
                                      return;
                                  release();
                                  if (onError)
                                      onError(error);
                              });
    if (!start)
        return;
    // An answer inside start() may open a box, and the service could be gone by the time that
    // closes; the guard then reads null.
    const QPointer<EdcService> guard(service);
    pending->starting = true;
    start();
    pending->starting = false;
    // Recorded only if the number moved, that is, if start() made a request. When the answer
    // already came inside start(), over is set and this number is no longer consulted, even if a
    // chained step has raised it further.
    if (guard && guard->lastRequestId() != pending->idBefore)
        pending->requestId = guard->lastRequestId();
}

void SettingsWidget::onEdcTestClicked(const QString &edcId)
{
    EdcService *service = edcService(this);
    if (!service)
        return;
    // Only which signal arrives matters for the test; the result's contents are not looked at.
    runOneShotEdcOp(
        edcId,
        [this](const EcrLib::EcrTransactionResult &) {
            showBox(this, QMessageBox::Information, tr("EDC Test"), tr("EDC connection successful"));
        },
        [this](const QString &error) { showBox(this, QMessageBox::Warning, tr("EDC Test Failed"), error); },
        [service, edcId] { service->testEdcProfile(edcId); });
}

void SettingsWidget::onEdcCheckPaperClicked(const QString &edcId)
{
    EdcService *service = edcService(this);
    if (!service)
        return;
    // Any failure, not just missing paper, ends in the error text, which is why the service's own
    // message is shown with it.
    runOneShotEdcOp(
        edcId,
        [this](const EcrLib::EcrTransactionResult &) {
            showBox(this, QMessageBox::Information, tr("Check Paper"), tr("Paper is present \u2014 EDC is ready to print."));
        },
        [this](const QString &error) {
            showBox(this, QMessageBox::Warning, tr("Check Paper"), tr("EDC printer needs attention: %1").arg(error));
        },
        [service, edcId] { service->checkPaperEdcProfile(edcId); });
}

void SettingsWidget::onEdcSettlementClicked(const QString &edcId)
{
    EdcService *service = edcService(this);
    if (!service)
        return;
    if (!askYesNo(this, tr("Settle EDC"),
                  tr("Close the current batch on this EDC? The terminal will print a settlement receipt.")))
        return;
    const QString name = settlementName(*service, edcId);
    runOneShotEdcOp(
        edcId,
        [this, name](const EcrLib::EcrTransactionResult &result) {
            // This box is rich text, unlike the others that show terminal data, so the name and
            // each value from the terminal must be escaped before they go in. Add new lines the
            // same way.
            QStringList lines{tr("EDC batch settled on <b>%1</b>.").arg(name.toHtmlEscaped())};
            if (!result.batchNumber.isEmpty())
                lines << tr("Batch No: <b>%1</b>").arg(result.batchNumber.toHtmlEscaped());
            if (!result.rrn.isEmpty())
                lines << tr("RRN: %1").arg(result.rrn.toHtmlEscaped());
            // One of the two is enough for the line; the other place is then left blank.
            if (!result.date.isEmpty() || !result.time.isEmpty())
                lines << tr("Host time: %1 %2").arg(result.date.toHtmlEscaped(), result.time.toHtmlEscaped());
            lines << tr("Check the printed settlement receipt on the terminal for per-acquirer totals.");
            showBox(this, QMessageBox::Information, tr("Settlement complete"), lines.join(QStringLiteral("<br>")),
                    Qt::RichText);
        },
        [this, name](const QString &error) {
            showBox(this, QMessageBox::Warning, tr("Settlement Failed"), tr("%1: %2").arg(name, error));
        },
        [service, edcId] { service->settleEdcProfile(edcId); });
}

void SettingsWidget::onEdcSettlementAllClicked()
{
    EdcService *service = edcService(this);
    if (!service)
        return;
    const QSet<QString> connected = service->connectedBanks();
    // Chosen by their bank being connected somewhere, not by their own status.
    auto run = std::make_shared<SettleAllRun>();
    const QList<EdcProfile> all = service->allProfiles();
    for (const EdcProfile &profile : all) {
        const QString bank = profile.bank.toUpper();
        // An AUTO profile counts under the bank detected for it. With only BCA connected, a
        // profile saved as "bca" is chosen, while an AUTO one detected as Mandiri is not.
        const QString effective = bank == QLatin1String("AUTO") ? service->detectedBankFor(profile.id).toUpper() : bank;
        if (connected.contains(effective))
            run->ids.append(profile.id);
    }
    if (run->ids.isEmpty()) {
        showBox(this, QMessageBox::Information, tr("Settle All"), tr("No connected EDC terminals found."));
        return;
    }
    // Fixed now, because each step shortens the id list and the summary needs the starting number.
    run->total = int(run->ids.size());
    if (!askYesNo(this, tr("Settle All"),
                  tr("Close the current batch on <b>%1</b> EDC terminal(s)?<br>Each terminal will print a settlement "
                     "receipt.")
                      .arg(run->total),
                  Qt::RichText))
        return;
    // The local pointer ends with this function; from here on the pending operation's callbacks
    // keep the run alive.
    settleAllStep(this, run);
}

} // namespace Tillora::UI::Widgets
