/*
 * Builds the settings screen as a row of tabs, fills it from the stored configuration and from the
 * middleware, and writes the values back in one save. The constructor sets the order: setupUI()
 * creates the widgets, loadSettings() fills them and connects the middleware's answers, and the
 * update check is queued last. Combo boxes carry the stored value as item data or as their text,
 * so loading and saving must agree on both. The synced name, subtitle and logo path live in
 * members, because their fields may show placeholders, and onSaveClicked() writes those members.
 * Synced app settings and the receipt template are cached as they arrive, without waiting for a
 * save.
 */
#include "ui/widgets/settingswidget.h"

#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "models/session.h"
#include "models/tax.h"
#include "network/apiclient.h"
#include "network/endpoints.h"
#include "network/httpclient.h"
#include "services/auth/fingerprintservice.h"
#include "services/config/settingsapiservice.h"
#include "services/config/settingsservice.h"
#include "services/print/customerdisplayservice.h"
#include "services/print/printservice.h"
#include "services/session/sessionmanager.h"
#include "services/system/updateservice.h"
#include "services/system/versiongate.h"
#include "ui/appservices.h"
#include "ui/common/stylemanager.h"
#include "ui/common/tabwidget.h"
#include "utils/logger.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QScrollArea>
#include <QSpinBox>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace Tillora::UI::Widgets {

using Services::Config::SettingsService;
using Utils::Logger;

namespace {

// Item data of the "Custom…" width entry. Being negative, it cannot equal a real width, and
// onSaveClicked() replaces it with the spin box's value before anything is stored.
constexpr int CustomCharsPerLine = -1;
// The box a logo is fitted into with its aspect ratio kept. A 400x400 image becomes 120x120,
// limited by the height; a 400x100 image becomes 200x50, limited by the width.
constexpr int LogoWidth = 200;
constexpr int LogoHeight = 120;

// %1 is the text colour, filled in by checkBox().
const char *const CheckBoxStyle = "QCheckBox {  font-size: 13px;  color: %1;  padding: 4px 0px;}"
                                  "QCheckBox::indicator {  width: 18px;  height: 18px;}";
const char *const NoteStyle = "QLabel {  font-size: 11px;  color: %1;  padding: 0px 0px 4px 0px;}";
// %1 is the text colour, %2 the background and %3 the border. Callers fill all three in one arg()
// call, in that order.
const char *const StatusBoxStyle = "QLabel {  font-size: 13px;  color: %1;  padding: 8px 12px;  background-color: %2;"
                                   "  border: 1px solid %3;  border-radius: 6px;}";

// Holds the replacement for the printer lookup; while it is empty, refreshPrinterList() asks the
// print service. The function-local static is shared by all instances of the screen, so a lister
// set once stays in force until another, or an empty one, is set.
SettingsWidget::DeviceLister &printerLister()
{
    static SettingsWidget::DeviceLister lister;
    return lister;
}

// The same arrangement for the customer display's ports, read by refreshDisplayDeviceList().
SettingsWidget::DeviceLister &displayLister()
{
    static SettingsWidget::DeviceLister lister;
    return lister;
}

Tillora::Config::ConfigManager *config() { return Tillora::Config::ConfigManager::instance(); }

// A form label with its icon, as the layout should hold it.
QWidget *rowLabel(const QString &text, const QString &icon, QWidget *page, QLabel **out = nullptr)
{
    // The returned widget may be the icon container rather than the label itself, so a caller that
    // wants to restyle the label has to ask for it through out.
    QLabel *label = StyleManager::createLabel(text, icon, false, page);
    label->setWordWrap(true);
    if (out)
        *out = label;
    // A label with an icon sits inside a container recorded in this property. Adding the bare
    // label to a layout would take it out of that container and away from its icon.
    if (auto *container = label->property("_iconContainer").value<QWidget *>())
        return container;
    return label;
}

// Returns the pointer it was given with its own type, so a new widget can be created, styled and
// assigned in one expression.
template <typename W> W *asInput(W *widget)
{
    widget->setMinimumHeight(StyleManager::getInputHeight());
    widget->setStyleSheet(StyleManager::getInputFieldStyle());
    return widget;
}

QCheckBox *checkBox(const QString &text, bool checked, QWidget *page)
{
    auto *box = new QCheckBox(text, page);
    box->setStyleSheet(QString::fromLatin1(CheckBoxStyle).arg(QLatin1String(StyleManager::COLOR_TEXT_PRIMARY)));
    box->setChecked(checked);
    return box;
}

// The minimum height is three line spacings plus 8 px: with a line spacing of 14 px that is 3 * 14
// + 8 = 50 px.
QLabel *noteLabel(const QString &text, QWidget *page)
{
    auto *label = new QLabel(text, page);
    label->setWordWrap(true);
    label->setStyleSheet(QString::fromLatin1(NoteStyle).arg(QLatin1String(StyleManager::COLOR_TEXT_SECONDARY)));
    // Room for three wrapped lines: a squeezed page would otherwise clip the note.
    label->setMinimumHeight(3 * label->fontMetrics().lineSpacing() + 8);
    return label;
}

// The range must be set before the value, because a QSpinBox clamps to the range it has at that
// moment and starts with 0 to 99: the brightness box's 100 would otherwise become 99. The same
// clamping applies later, when loadSettings() puts a stored value outside the range into the box.
QSpinBox *spinBox(int min, int max, int value, const QString &suffix, QWidget *page)
{
    auto *spin = asInput(new QSpinBox(page));
    spin->setRange(min, max);
    spin->setValue(value);
    spin->setSuffix(suffix);
    return spin;
}

// Equal minimum and maximum sizes fix the button at 38 px wide and as high as the input beside it.
// It has no text, so the tooltip is what tells the user its purpose.
QPushButton *iconButton(const QString &icon, const QString &tooltip, QWidget *page)
{
    QPushButton *button = StyleManager::createSecondaryButton(QString(), StyleManager::icon(icon), page);
    const QSize size(38, StyleManager::getInputHeight());
    button->setMinimumSize(size);
    button->setMaximumSize(size);
    button->setToolTip(tooltip);
    return button;
}

// Installs the layout on the page itself, so the page owns it and everything later added through
// it.
QVBoxLayout *pageLayout(QWidget *page, int spacing)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 20, 24, 24);
    layout->setSpacing(spacing);
    layout->addSpacing(4);
    return layout;
}

// Two equal columns side by side.
std::pair<QVBoxLayout *, QVBoxLayout *> columns(QVBoxLayout *layout)
{
    // The nested layouts need no parent here: addLayout() hands the columns to the row and the row
    // to the page's layout. Stretch 1 on both sides keeps the widths equal.
    auto *row = new QHBoxLayout;
    row->setSpacing(24);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    left->setSpacing(12);
    right->setSpacing(12);
    row->addLayout(left, 1);
    row->addLayout(right, 1);
    layout->addLayout(row);
    return {left, right};
}

// Selects the entry whose item data equals the value; false (selection unchanged) when none does.
bool selectData(QComboBox *combo, const QVariant &value)
{
    // The lookup compares item data, not the shown text, so the value must have the type used in
    // addItem(): an int for widths and tax ids, a string for formats and modes.
    const int index = combo->findData(value);
    if (index < 0)
        return false;
    // Emits currentIndexChanged when the index really changes. For the width combo this runs
    // onCharsPerLineChanged(), which can move the mechanism combo as well.
    combo->setCurrentIndex(index);
    return true;
}

// Selects the entry whose whole text equals the given one; without a match the selection stays as
// it is.
void selectText(QComboBox *combo, const QString &text)
{
    // MatchFixedString alone ignores case. With MatchCaseSensitive added, "Printer1" no longer
    // matches "printer1", which matters because these texts are device names that are saved as
    // they stand.
    const int index = combo->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

// Replaces the entries and selects the earlier text again if the new list still has it. If it is
// gone, the first new entry is current, and with an empty list nothing is.
void refillKeepingText(QComboBox *combo, const QStringList &names)
{
    // Must be read before clear(), which drops the current text together with the entries.
    const QString current = combo->currentText();
    combo->clear();
    combo->addItems(names);
    selectText(combo, current);
}

} // namespace

// Passes null services on, so appServices() leaves the choice to AppServices::orRegistered().
SettingsWidget::SettingsWidget(QWidget *parent)
    : SettingsWidget(static_cast<AppServices *>(nullptr), parent)
{
}

SettingsWidget::SettingsWidget(AppServices *services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    // Has to come first: the name table below copies the member pointers, and loadSettings()
    // writes into the widgets created here.
    setupUI();
    // Object names let tests and tools find each widget.
    const std::pair<QObject *, const char *> names[] = {
        {m_tabWidget, "tabWidget"},
        {m_progressBar, "progressBar"},
        {m_saveButton, "saveButton"},
        {m_errorLabel, "errorLabel"},
        {m_successLabel, "successLabel"},
        {m_appNameEdit, "appNameEdit"},
        {m_appSubtitleEdit, "appSubtitleEdit"},
        {m_taxCombo, "taxCombo"},
        {m_machineCombo, "machineCombo"},
        {m_logoUploadButton, "logoUploadButton"},
        {m_resetLogoButton, "resetLogoButton"},
        {m_logoPreview, "logoPreview"},
        {m_languageCombo, "languageCombo"},
        {m_dateFormatCombo, "dateFormatCombo"},
        {m_timeFormatCombo, "timeFormatCombo"},
        {m_currencyFormatCombo, "currencyFormatCombo"},
        {m_numberFormatCombo, "numberFormatCombo"},
        {m_printerCombo, "printerCombo"},
        {m_refreshPrintersButton, "refreshPrintersButton"},
        {m_detectPrinterButton, "detectPrinterButton"},
        {m_charsPerLineCombo, "charsPerLineCombo"},
        {m_customCharsPerLineSpin, "customCharsPerLineSpin"},
        {m_mechanismCombo, "mechanismCombo"},
        {m_autoCutCheck, "autoCutCheck"},
        {m_itemsFontCombo, "itemsFontCombo"},
        {m_printDensitySpin, "printDensitySpin"},
        {m_extraLineFeedSpin, "extraLineFeedSpin"},
        {m_printCustomerCopyCheck, "printCustomerCopyCheck"},
        {m_printMerchantCopyCheck, "printMerchantCopyCheck"},
        {m_autoPrintOnPaymentCheck, "autoPrintOnPaymentCheck"},
        {m_templateStatusLabel, "templateStatusLabel"},
        {m_syncTemplateButton, "syncTemplateButton"},
        {m_previewTemplateButton, "previewTemplateButton"},
        {m_testPrintButton, "testPrintButton"},
        {m_displayDeviceCombo, "displayDeviceCombo"},
        {m_refreshDisplayDevicesButton, "refreshDisplayDevicesButton"},
        {m_displayLinesSpin, "displayLinesSpin"},
        {m_displayCharsPerLineSpin, "displayCharsPerLineSpin"},
        {m_displayBrightnessSpin, "displayBrightnessSpin"},
        {m_welcomeLine1Edit, "welcomeLine1Edit"},
        {m_welcomeLine2Edit, "welcomeLine2Edit"},
        {m_testDisplayButton, "testDisplayButton"},
        {m_webSocketEnabledCheck, "webSocketEnabledCheck"},
        {m_testWebSocketButton, "testWebSocketButton"},
        {m_webSocketStatusLabel, "webSocketStatusLabel"},
        {m_fingerprintDeviceCombo, "fingerprintDeviceCombo"},
        {m_testFingerprintButton, "testFingerprintButton"},
        {m_appInstalledVersionLabel, "appInstalledVersionLabel"},
        {m_appAvailableVersionLabel, "appAvailableVersionLabel"},
        {m_appUpdateStatusLabel, "appUpdateStatusLabel"},
        {m_middlewareInstalledVersionLabel, "middlewareInstalledVersionLabel"},
        {m_middlewareAvailableVersionLabel, "middlewareAvailableVersionLabel"},
        {m_middlewareUpdateStatusLabel, "middlewareUpdateStatusLabel"},
        {m_lastUpdateCheckLabel, "lastUpdateCheckLabel"},
        {m_checkUpdatesButton, "checkUpdatesButton"}};
    // Dereferences every pointer of the table, so a widget listed there must have been created by
    // its tab's builder even if it is hidden. A new widget needs its line in the table and its
    // creation in setupUI() or a function called from it.
    for (const auto &[object, name] : names)
        object->setObjectName(QLatin1String(name));
    connectTools();
    // Runs after the tabs exist and their device lists are filled, since it selects stored entries
    // in those lists.
    loadSettings();
    updateWebSocketStatus();
    // Queued only now: the loads above run nested event loops, and the check
    // belongs after the screen is built, not in the middle of its loading.
    if (AppServices *app = appServices(); app && app->updateService())
        QMetaObject::invokeMethod(this, "onCheckUpdatesClicked", Qt::QueuedConnection);
}

SettingsWidget::~SettingsWidget() = default;

// Resolved again on each call instead of being stored, and the callers here test the result for
// null before they use it.
AppServices *SettingsWidget::appServices() const
{
    return AppServices::orRegistered(m_services);
}

// Call it before the screen is constructed, as the constructor already reads the printer list
// through createPrinterTab(). On an existing screen the new lister takes effect at the next
// refresh.
void SettingsWidget::setPrinterListerForTesting(DeviceLister lister) { printerLister() = std::move(lister); }

// As with the printers, it has to be set before construction to affect the first list, which
// createCustomerDisplayTab() reads.
void SettingsWidget::setDisplayDeviceListerForTesting(DeviceLister lister) { displayLister() = std::move(lister); }

// --- Frame ------------------------------------------------------------------

void SettingsWidget::setupUI()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(0);
    layout->addSpacing(12);

    // Title and subtitle get their texts from retranslateFrame() at the end, so that the first
    // display and a later language change use the same code.
    auto *title = m_titleLabel = new QLabel(this);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600; color: #212121; margin-bottom: 2px;"));
    layout->addWidget(title);
    auto *subtitle = m_subtitleLabel = new QLabel(this);
    subtitle->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: 400; color: #757575; margin-bottom: 8px;"));
    layout->addWidget(subtitle);
    layout->addSpacing(8);

    m_tabWidget = new TabWidget(TabWidget::Root, this);
    m_tabWidget->setTabsClosable(false);
    m_tabWidget->setUsesScrollButtons(true);
    // Whole labels: a tab that does not fit is reached by the bar's arrows
    // (or Ctrl+Tab), never shown cut.
    m_tabWidget->tabBar()->setElideMode(Qt::ElideNone);
    // The order of these calls fixes the tab indexes, and retranslateFrame() gives out its titles
    // by index. A tab added, removed or moved here needs the same change in that list.
    m_tabWidget->addTab(createApplicationTab(), tr("Application"), QStringLiteral("solid desktop"));
    m_tabWidget->addTab(createLocaleTab(), tr("Locale"), QStringLiteral("solid globe"));
    m_tabWidget->addTab(createPrinterTab(), tr("Receipt & Printing"), QStringLiteral("solid print"));
    m_tabWidget->addTab(createCustomerDisplayTab(), tr("Customer Display"), QStringLiteral("solid tv"));
    m_tabWidget->addTab(createWebSocketTab(), tr("WebSocket"), QStringLiteral("solid wifi"));
    m_tabWidget->addTab(createFingerprintTab(), tr("Fingerprint"), QStringLiteral("solid fingerprint"));
    m_tabWidget->addTab(createEdcTab(), tr("EDC Terminal"), QStringLiteral("solid credit-card"));
    m_tabWidget->addTab(createUpdateTab(), tr("Application Update"), QStringLiteral("solid download"));
    // Eight labels with their icons: a narrower padding keeps them all in
    // view from 1366 px up (the tabs are fixed, so the container's style
    // is not made again after this).
    m_tabWidget->setStyleSheet(m_tabWidget->styleSheet() + QStringLiteral("QTabBar::tab {  padding: 6px 12px;}"));
    m_tabWidget->setCurrentIndex(0);
    // Connected only after the tabs are added and the first is selected. Adding the first tab
    // already changes the current index, and onTabChanged() would then touch the message labels,
    // which are created further down.
    connect(m_tabWidget, &QTabWidget::currentChanged, this, &SettingsWidget::onTabChanged);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"
                                         "QScrollArea > QWidget > QWidget { background: transparent; }"));
    // The scroll area takes ownership of the tab widget here; m_tabWidget is just a way to reach
    // it from then on.
    scroll->setWidget(m_tabWidget);
    layout->addWidget(scroll, 1);
    layout->addSpacing(16);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setStyleSheet(StyleManager::getErrorBoxStyle());
    m_errorLabel->setWordWrap(true);
    // The message labels start hidden and take no room in the layout until setError() or
    // setSuccess() shows one of them.
    m_errorLabel->hide();
    layout->addWidget(m_errorLabel);
    m_successLabel = new QLabel(this);
    m_successLabel->setStyleSheet(StyleManager::getSuccessBoxStyle());
    m_successLabel->setWordWrap(true);
    m_successLabel->hide();
    layout->addWidget(m_successLabel);
    layout->addSpacing(20);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_progressBar = StyleManager::createProgressBar(this);
    m_progressBar->hide();
    row->addWidget(m_progressBar, 1);
    m_saveButton = StyleManager::createPrimaryButton(tr("Save All Settings (Ctrl+S)"),
                                                     StyleManager::icon(QStringLiteral("solid save")), this);
    m_saveButton->setMinimumHeight(42);
    m_saveButton->setDefault(true);
    m_saveButton->setAutoDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, &SettingsWidget::onSaveClicked);
    row->addWidget(m_saveButton);
    // The button says "(Ctrl+S)": the key saves from anywhere on the screen.
    auto *saveKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    // Limits the key to the time when the focus is on this screen or one of its children, so
    // Ctrl+S pressed elsewhere in the window is not taken.
    saveKey->setContext(Qt::WidgetWithChildrenShortcut);
    // Going through click() gives the key the same path as the mouse. While setLoading(true) has
    // the button disabled, the key does nothing either.
    connect(saveKey, &QShortcut::activated, this, [this] {
        if (m_saveButton->isEnabled())
            m_saveButton->click();
    });
    layout->addLayout(row);
    layout->addSpacing(16);
    // Needs the title labels, the save button and all tabs, and is therefore the last step.
    retranslateFrame();
}

// Sets the texts of the frame around the tabs: title, subtitle, save button and tab titles. Called
// once from setupUI() and again by changeEvent() on a language change, so it may only touch
// widgets that setupUI() has created.
void SettingsWidget::retranslateFrame()
{
    m_titleLabel->setText(tr("Application Settings"));
    m_subtitleLabel->setText(tr("Configure application preferences and system settings"));
    m_saveButton->setText(tr("Save All Settings (Ctrl+S)"));
    // Same order as the addTab() calls in setupUI(). The loop stops at the shorter of the list and
    // the tab bar, and doubles each ampersand: "Receipt && Printing" is shown with a single one.
    const QStringList titles{tr("Application"),  tr("Locale"),      tr("Receipt & Printing"), tr("Customer Display"),
                             tr("WebSocket"),    tr("Fingerprint"), tr("EDC Terminal"),       tr("Application Update")};
    // "&" would mark a mnemonic in a tab title.
    for (int i = 0; i < titles.size() && i < m_tabWidget->count(); ++i)
        m_tabWidget->setTabText(i, QString(titles.at(i)).replace(QLatin1Char('&'), QLatin1String("&&")));
}

// Qt sends LanguageChange when a translator is installed or removed. Widgets also get other change
// events, for style or font for example, and those pass straight to the base class.
void SettingsWidget::changeEvent(QEvent *event)
{
    // The frame follows a language change at once; the tabs' texts on the next opening.
    if (event->type() == QEvent::LanguageChange)
        retranslateFrame();
    QWidget::changeEvent(event);
}

// The 12 px top margin leaves room for the title, which the style places in the margin area over
// the upper border. Removing one without the other would push the title into the content.
QGroupBox *SettingsWidget::createGroupBox(const QString &title, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    box->setStyleSheet(QStringLiteral(
        "QGroupBox { background-color: #FFFFFF; border: 1px solid #E0E0E0; border-radius: 6px; padding: 20px;"
        " margin-top: 12px; font-size: 14px; font-weight: 500; color: #212121; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; padding: 4px 12px;"
        " background-color: #FFFFFF; border-radius: 4px; color: #0066CC; }"));
    return box;
}

// Brackets a save: onSaveClicked() turns it on at the start and has to turn it off on both the
// success and the failure path, or the save button would stay disabled. A range of 0 to 0 makes
// the progress bar a busy indicator, since no number of steps is known.
void SettingsWidget::setLoading(bool loading)
{
    if (loading)
        m_progressBar->setRange(0, 0);
    m_progressBar->setVisible(loading);
    m_saveButton->setEnabled(!loading);
}

// Showing an error hides the success message, and setSuccess() does the reverse, so these two
// functions never leave both boxes visible.
void SettingsWidget::setError(const QString &text)
{
    m_errorLabel->setText(text);
    m_errorLabel->show();
    m_successLabel->hide();
}

void SettingsWidget::setSuccess(const QString &text)
{
    m_successLabel->setText(text);
    m_successLabel->show();
    m_errorLabel->hide();
}

// Hides the box but leaves its text, which the next setError() replaces.
void SettingsWidget::clearError() { m_errorLabel->hide(); }

void SettingsWidget::clearSuccess() { m_successLabel->hide(); }

// A message belongs to what was done on the tab being left, so it does not follow the user to the
// next one.
void SettingsWidget::onTabChanged(int)
{
    clearError();
    clearSuccess();
}

// --- General tabs -----------------------------------------------------------

QWidget *SettingsWidget::createApplicationTab()
{
    // Created without a parent, like the other pages built here; addTab() takes ownership when
    // setupUI() receives it.
    auto *page = new QWidget;
    QVBoxLayout *layout = pageLayout(page, 16);
    auto *banner = new QLabel(tr("App Name, Subtitle, and Logo are managed from the Middleware Dashboard. "
                                 "Changes can be made in System Settings > Aplikasi POS."),
                              page);
    banner->setWordWrap(true);
    banner->setStyleSheet(QStringLiteral("background-color: #E3F2FD; color: #1565C0; padding: 12px 16px;"
                                         " border-radius: 6px; font-size: 12px;"));
    layout->addWidget(banner);
    layout->addSpacing(8);
    auto [left, right] = columns(layout);

    // createInputField() returns the widget to place in the layout and hands the line edit inside
    // it back through the last argument.
    QLineEdit *nameEdit = nullptr;
    left->addWidget(StyleManager::createInputField(tr("Application Name (Synced from Middleware)"), false,
                                                   QStringLiteral("solid tag"), page, &nameEdit));
    m_appNameEdit = nameEdit;
    // Name, subtitle and logo show placeholders until loadSettings() and the middleware's answer
    // replace them. Being read-only, the fields are just a display of m_appName and m_appSubtitle.
    m_appNameEdit->setPlaceholderText(tr("Loading from middleware..."));
    m_appNameEdit->setReadOnly(true);
    m_appNameEdit->setStyleSheet(m_appNameEdit->styleSheet() + QStringLiteral("QLineEdit { background-color: #F5F5F5; }"));
    left->addSpacing(16);

    left->addWidget(rowLabel(tr("Subtitle / Address (Synced from Middleware)"), QStringLiteral("solid map-marker-alt"), page));
    left->addSpacing(8);
    m_appSubtitleEdit = new QPlainTextEdit(page);
    m_appSubtitleEdit->setPlaceholderText(tr("Loading from middleware..."));
    m_appSubtitleEdit->setMinimumHeight(60);
    m_appSubtitleEdit->setMaximumHeight(80);
    m_appSubtitleEdit->setReadOnly(true);
    m_appSubtitleEdit->setStyleSheet(StyleManager::getInputFieldStyle()
                                     + QStringLiteral("QPlainTextEdit { background-color: #F5F5F5; }"));
    left->addWidget(m_appSubtitleEdit);
    left->addSpacing(20);

    left->addWidget(rowLabel(tr("Tax"), QStringLiteral("solid percent"), page));
    left->addSpacing(8);
    // Left empty here: loadSettings() adds "No Tax" and onTaxesLoaded() adds the middleware's list
    // behind it.
    m_taxCombo = asInput(new QComboBox(page));
    left->addWidget(m_taxCombo);
    left->addSpacing(16);

    left->addWidget(rowLabel(tr("Machine ID (From Active Session)"), QStringLiteral("solid desktop"), page));
    left->addSpacing(8);
    m_machineCombo = asInput(new QComboBox(page));
    // Disabled because the value follows the active session. loadSettings() puts in a single
    // entry, and onSaveClicked() still reads it, as a disabled combo keeps its current data.
    m_machineCombo->setEnabled(false);
    m_machineCombo->setToolTip(tr("Machine ID is automatically determined by the active POS session opened in Odoo"));
    left->addWidget(m_machineCombo);
    left->addStretch();

    right->addWidget(rowLabel(tr("Logo (Synced from Middleware)"), QStringLiteral("solid image"), page));
    right->addSpacing(8);
    m_logoPreview = new QLabel(tr("Loading from middleware..."), page);
    m_logoPreview->setTextFormat(Qt::PlainText);
    m_logoPreview->setAlignment(Qt::AlignCenter);
    m_logoPreview->setMinimumHeight(200);
    m_logoPreview->setStyleSheet(QStringLiteral("border: 2px dashed #E0E0E0; border-radius: 4px;"
                                                " background-color: #F5F5F5; padding: 16px;"));
    right->addWidget(m_logoPreview);
    right->addSpacing(8);
    auto *logoButtons = new QHBoxLayout;
    logoButtons->setContentsMargins(0, 0, 0, 0);
    logoButtons->setSpacing(8);
    m_logoUploadButton = StyleManager::createSecondaryButton(tr("Upload Logo"), StyleManager::icon(QStringLiteral("solid upload")), page);
    m_resetLogoButton = StyleManager::createSecondaryButton(tr("Reset"), StyleManager::icon(QStringLiteral("solid redo")), page);
    for (QPushButton *b : {m_logoUploadButton, m_resetLogoButton}) {
        b->setMinimumHeight(38);
        b->hide();
        logoButtons->addWidget(b);
    }
    right->addLayout(logoButtons);
    right->addStretch();
    return page;
}

QWidget *SettingsWidget::createLocaleTab()
{
    auto *page = new QWidget;
    QVBoxLayout *layout = pageLayout(page, 12);
    // text is what the user sees, value is what is stored and later looked up. Texts may be
    // translated or reworded freely, but a changed value no longer matches settings that are
    // already stored.
    struct Item
    {
        QString text;
        QString value;
    };
    // Adds a caption and its combo below the previous row. The last row ends with a stretch
    // instead of a gap, which keeps all rows at the top of the page.
    auto addRow = [&](const QString &label, const QString &icon, const QList<Item> &items, bool last) {
        layout->addWidget(rowLabel(label, icon, page));
        layout->addSpacing(8);
        auto *combo = asInput(new QComboBox(page));
        for (const Item &item : items)
            combo->addItem(item.text, item.value);
        layout->addWidget(combo);
        if (last)
            layout->addStretch();
        else
            layout->addSpacing(16);
        return combo;
    };
    // For formats whose pattern is also their label, so that the text and the stored value cannot
    // drift apart.
    auto same = [](std::initializer_list<const char *> values) {
        QList<Item> items;
        for (const char *v : values)
            items.append({QString::fromLatin1(v), QString::fromLatin1(v)});
        return items;
    };
    m_languageCombo = addRow(tr("Language"), QStringLiteral("solid language"),
                             {{tr("English"), QStringLiteral("en")}, {tr("Bahasa Indonesia"), QStringLiteral("id")}}, false);
    // The shown "DD/MM/YYYY" stands for the stored "dd/MM/yyyy". Case matters in Qt date patterns,
    // where "MM" is the month and "mm" the minutes.
    m_dateFormatCombo = addRow(tr("Date Format"), QStringLiteral("solid calendar"),
                               {{QStringLiteral("DD/MM/YYYY"), QStringLiteral("dd/MM/yyyy")},
                                {QStringLiteral("MM/DD/YYYY"), QStringLiteral("MM/dd/yyyy")},
                                {QStringLiteral("YYYY-MM-DD"), QStringLiteral("yyyy-MM-dd")},
                                {QStringLiteral("DD-MM-YYYY"), QStringLiteral("dd-MM-yyyy")}},
                               false);
    m_timeFormatCombo = addRow(tr("Time Format"), QStringLiteral("solid clock"),
                               {{tr("24 Hour"), QStringLiteral("24h")}, {tr("12 Hour (AM/PM)"), QStringLiteral("12h")}}, false);
    m_currencyFormatCombo = addRow(tr("Currency Format"), QStringLiteral("solid dollar-sign"),
                                   same({"Rp #,##0", "Rp #,##0.00", "$#,##0.00"}), false);
    m_numberFormatCombo = addRow(tr("Number Format"), QStringLiteral("solid hashtag"), same({"#,##0", "#,##0.00", "#.##0"}), true);
    return page;
}

QWidget *SettingsWidget::createWebSocketTab()
{
    auto *page = new QWidget;
    QVBoxLayout *layout = pageLayout(page, 12);
    // The unchecked state is just a start value; loadSettings() sets the stored one.
    m_webSocketEnabledCheck = checkBox(tr("Enable WebSocket"), false, page);
    layout->addWidget(m_webSocketEnabledCheck);
    layout->addSpacing(24);
    layout->addWidget(rowLabel(tr("Connection Status"), QStringLiteral("solid info-circle"), page));
    layout->addSpacing(8);
    m_webSocketStatusLabel = new QLabel(tr("Disconnected"), page);
    m_webSocketStatusLabel->setStyleSheet(QStringLiteral("font-size: 13px; color: #757575; padding: 8px 12px;"
                                                         " background-color: #FAFAFA; border-radius: 6px;"));
    layout->addWidget(m_webSocketStatusLabel);
    layout->addStretch();
    layout->addSpacing(24);
    m_testWebSocketButton = StyleManager::createSecondaryButton(tr("Test Connection"), StyleManager::icon(QStringLiteral("solid plug")), page);
    m_testWebSocketButton->setMinimumHeight(38);
    layout->addWidget(m_testWebSocketButton);
    return page;
}

QWidget *SettingsWidget::createFingerprintTab()
{
    auto *page = new QWidget;
    QVBoxLayout *layout = pageLayout(page, 12);
    layout->addWidget(rowLabel(tr("Fingerprint Device"), QStringLiteral("solid fingerprint"), page));
    layout->addSpacing(8);
    m_fingerprintDeviceCombo = asInput(new QComboBox(page));
    // Owned by the screen and kept in a member, unlike the printer and display services, which
    // live for a single listing.
    m_fingerprintService = new Services::Auth::FingerprintService(this);
    // The list has to be filled before loadSettings() runs, because the stored device is selected
    // by its text. The same text is what a save writes.
    m_fingerprintDeviceCombo->addItems(m_fingerprintService->getAvailableDevices());
    layout->addWidget(m_fingerprintDeviceCombo);
    layout->addStretch();
    layout->addSpacing(24);
    m_testFingerprintButton = StyleManager::createSecondaryButton(QStringLiteral("Test Device"),
                                                                  StyleManager::icon(QStringLiteral("solid fingerprint")), page);
    m_testFingerprintButton->setMinimumHeight(38);
    layout->addWidget(m_testFingerprintButton);
    return page;
}

QWidget *SettingsWidget::createUpdateTab()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setSpacing(16);
    auto *info = new QLabel(QStringLiteral("Aplikasi Tillora dan middleware diupdate lewat APT repository Corvan. "
                                           "Sistem akan cek versi terbaru otomatis setiap 6 jam. "
                                           "Untuk menginstall update, hubungi teknisi / admin."),
                            page);
    info->setWordWrap(true);
    info->setStyleSheet(QStringLiteral("color: #555; font-size: 12px;"));
    layout->addWidget(info);

    // Builds one box with the rows installed, available and status. The three labels go back
    // through references to pointers, which lets the same code fill the application's members and
    // the middleware's.
    auto addGroup = [&](const QString &title, const QString &installed, QLabel *&installedLabel, QLabel *&available,
                        QLabel *&status) {
        QGroupBox *box = createGroupBox(title, page);
        auto *form = new QFormLayout(box);
        installedLabel = new QLabel(installed, box);
        installedLabel->setStyleSheet(QStringLiteral("font-weight: bold;"));
        available = new QLabel(QStringLiteral("(belum dicek)"), box);
        status = new QLabel(QStringLiteral("\u2014"), box);
        form->addRow(QStringLiteral("Terpasang:"), installedLabel);
        form->addRow(QStringLiteral("Tersedia:"), available);
        form->addRow(QStringLiteral("Status:"), status);
        layout->addWidget(box);
    };
    // The application knows its own version without a check, so it is shown at once. The
    // middleware's stays "(belum dicek)" until onMiddlewareVersionChecked() runs.
    addGroup(QStringLiteral("Tillora (aplikasi ini)"), Services::System::VersionGate::currentVersion(),
             m_appInstalledVersionLabel, m_appAvailableVersionLabel, m_appUpdateStatusLabel);
    addGroup(QStringLiteral("Middleware (corvan-middleware)"), QStringLiteral("(belum dicek)"),
             m_middlewareInstalledVersionLabel, m_middlewareAvailableVersionLabel, m_middlewareUpdateStatusLabel);

    auto *row = new QHBoxLayout;
    m_checkUpdatesButton = new QPushButton(QStringLiteral("Periksa Update Sekarang"), page);
    m_checkUpdatesButton->setMinimumHeight(40);
    connect(m_checkUpdatesButton, &QPushButton::clicked, this, &SettingsWidget::onCheckUpdatesClicked);
    row->addWidget(m_checkUpdatesButton);
    row->addStretch();
    row->addWidget(new QLabel(QStringLiteral("Terakhir dicek:"), page));
    m_lastUpdateCheckLabel = new QLabel(QStringLiteral("Belum pernah"), page);
    m_lastUpdateCheckLabel->setStyleSheet(QStringLiteral("color: #888; font-size: 11px;"));
    row->addWidget(m_lastUpdateCheckLabel);
    layout->addLayout(row);

    auto *help = new QLabel(page);
    help->setTextFormat(Qt::RichText);
    help->setWordWrap(true);
    help->setStyleSheet(QStringLiteral("QLabel { background: #FFF8E1; border: 1px solid #FFC107; padding: 12px; border-radius: 6px; }"));
    help->setText(QStringLiteral("<b>Cara install update:</b><br>SSH ke mesin ini lalu jalankan:<br>"
                                 "<code>sudo apt update &amp;&amp; sudo apt upgrade tillora corvan-middleware</code><br>"
                                 "Setelah upgrade, restart Tillora dan (jika di-upgrade middleware) "
                                 "<code>sudo systemctl restart corvan-middleware</code>."));
    layout->addWidget(help);
    layout->addStretch();

    // Connected while the tabs are being built, before the constructor queues the first check, so
    // that check's answers find their slots. Without a service there is nothing to connect, and
    // onCheckUpdatesClicked() reports that instead.
    if (AppServices *app = appServices()) {
        if (Services::System::UpdateService *updates = app->updateService()) {
            connect(updates, &Services::System::UpdateService::tilloraVersionChecked, this,
                    &SettingsWidget::onTilloraVersionChecked);
            connect(updates, &Services::System::UpdateService::middlewareVersionChecked, this,
                    &SettingsWidget::onMiddlewareVersionChecked);
        }
    }
    return page;
}

// Starts both version checks; the results arrive through onTilloraVersionChecked() and
// onMiddlewareVersionChecked(). The constructor also invokes it by its name as a string, so
// renaming it or making it a plain method would compile and fail only at run time.
void SettingsWidget::onCheckUpdatesClicked()
{
    AppServices *app = appServices();
    Services::System::UpdateService *updates = app ? app->updateService() : nullptr;
    // Returns before the button is disabled, so the user can try again once a service is there.
    if (!updates) {
        m_appUpdateStatusLabel->setText(QStringLiteral("Update service tidak tersedia"));
        return;
    }
    m_checkUpdatesButton->setEnabled(false);
    m_checkUpdatesButton->setText(QStringLiteral("Memeriksa..."));
    updates->checkLocalTillora();
    updates->checkMiddleware();
    // Written without looking at the results: it tells when a check was last requested, not that
    // it succeeded.
    m_lastUpdateCheckLabel->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    // The button comes back after a fixed 3 seconds, whether or not the answers have arrived.
    // Passing the button as the timer's context drops the call if the button is destroyed first,
    // so the captured pointer is not used after that.
    QTimer::singleShot(3000, m_checkUpdatesButton, [button = m_checkUpdatesButton]() {
        button->setEnabled(true);
        button->setText(QStringLiteral("Periksa Update Sekarang"));
    });
}

namespace {
// Shared by the two slots below, which differ in the version info they read and the labels they
// fill. Empty versions get a placeholder text of their own for each of the two labels.
void showVersion(const Services::System::VersionInfo &info, QLabel *installed, QLabel *available, QLabel *status)
{
    installed->setText(info.installedVersion.isEmpty() ? QStringLiteral("(tidak terdeteksi)") : info.installedVersion);
    available->setText(info.candidateVersion.isEmpty() ? QStringLiteral("(tidak ada)") : info.candidateVersion);
    // The comparison is left to UpdateService::isUpdate(). Both branches set the text and the
    // style, because the label is reused: a green "Up to date" must not keep the orange of an
    // earlier check.
    if (Services::System::UpdateService::isUpdate(info.installedVersion, info.candidateVersion)) {
        status->setText(QStringLiteral("Update tersedia"));
        status->setStyleSheet(QStringLiteral("color: #E65100; font-weight: bold;"));
    } else {
        status->setText(QStringLiteral("Up to date"));
        status->setStyleSheet(QStringLiteral("color: #2E7D32;"));
    }
}
} // namespace

// The signal's arguments are not used; the result is fetched from the service when the slot runs,
// and nothing is shown if the service is no longer available by then.
void SettingsWidget::onTilloraVersionChecked()
{
    if (AppServices *app = appServices(); app && app->updateService())
        showVersion(app->updateService()->tilloraInfo(), m_appInstalledVersionLabel, m_appAvailableVersionLabel,
                    m_appUpdateStatusLabel);
}

void SettingsWidget::onMiddlewareVersionChecked()
{
    if (AppServices *app = appServices(); app && app->updateService())
        showVersion(app->updateService()->middlewareInfo(), m_middlewareInstalledVersionLabel,
                    m_middlewareAvailableVersionLabel, m_middlewareUpdateStatusLabel);
}

// --- Printer and customer display tabs ------------------------------------

QWidget *SettingsWidget::createPrinterTab()
{
    auto *page = new QWidget;
    QVBoxLayout *layout = pageLayout(page, 16);
    auto [left, right] = columns(layout);

    left->addWidget(rowLabel(tr("Printer"), QStringLiteral("solid print"), page));
    left->addSpacing(8);
    auto *printerRow = new QHBoxLayout;
    printerRow->setSpacing(8);
    m_printerCombo = asInput(new QComboBox(page));
    m_printerCombo->setToolTip(tr("Select a printer for receipt printing"));
    printerRow->addWidget(m_printerCombo, 1);
    m_refreshPrintersButton = iconButton(QStringLiteral("solid sync-alt"), tr("Refresh printer list"), page);
    connect(m_refreshPrintersButton, &QPushButton::clicked, this, &SettingsWidget::onRefreshPrintersClicked);
    printerRow->addWidget(m_refreshPrintersButton);
    m_detectPrinterButton = iconButton(QStringLiteral("solid magnifying-glass"),
                                       tr("Auto-detect printer profile (sets chars/line)"), page);
    printerRow->addWidget(m_detectPrinterButton);
    left->addLayout(printerRow);
    left->addSpacing(16);

    left->addWidget(rowLabel(tr("Lebar Cetak (chars/line)"), QStringLiteral("solid ruler"), page));
    left->addSpacing(8);
    // The item data is the number of characters per line, which is the value loaded, saved and
    // tested in onCharsPerLineChanged(). A new fixed width needs an entry here and a place in that
    // method's thermal or dot-matrix list.
    m_charsPerLineCombo = asInput(new QComboBox(page));
    m_charsPerLineCombo->addItem(tr("Thermal 58mm (32 chars)"), 32);
    m_charsPerLineCombo->addItem(tr("Thermal 80mm (48 chars)"), 48);
    m_charsPerLineCombo->addItem(tr("Dot-Matrix Narrow (33 chars)"), 33);
    m_charsPerLineCombo->addItem(tr("Bixolon-style (42 chars)"), 42);
    m_charsPerLineCombo->addItem(tr("Dot-Matrix Wide (80 chars)"), 80);
    m_charsPerLineCombo->addItem(tr("Custom\u2026"), CustomCharsPerLine);
    left->addWidget(m_charsPerLineCombo);
    // Its 20 to 80 range bounds what can be entered as a custom width. It is hidden unless
    // "Custom…" is selected.
    m_customCharsPerLineSpin = spinBox(20, 80, 20, tr(" chars"), page);
    m_customCharsPerLineSpin->hide();
    left->addWidget(m_customCharsPerLineSpin);
    left->addSpacing(16);

    left->addWidget(rowLabel(tr("Printer Mechanism"), QStringLiteral("solid cog"), page));
    left->addWidget(noteLabel(tr("Thermal = cepat (50 baris/chunk). Dot-Matrix = lambat (15 baris/chunk, cegah putus di "
                                 "receipt panjang). Auto-detect dari lebar cetak kecuali di-override manual."),
                              page));
    m_mechanismCombo = asInput(new QComboBox(page));
    // The empty string marks Auto. onCharsPerLineChanged() recognises Auto by this empty data, not
    // by the entry's text or position.
    m_mechanismCombo->addItem(tr("Auto (from lebar cetak)"), QString());
    m_mechanismCombo->addItem(tr("Thermal (cepat)"), QStringLiteral("thermal"));
    m_mechanismCombo->addItem(tr("Dot-Matrix (lambat, anti-putus)"), QStringLiteral("dotmatrix"));
    left->addWidget(m_mechanismCombo);
    left->addSpacing(16);

    m_autoCutCheck = checkBox(tr("Enable auto cut after print"), true, page);
    left->addWidget(m_autoCutCheck);
    left->addSpacing(16);

    left->addWidget(rowLabel(tr("Items Font"), QStringLiteral("solid text-height"), page));
    left->addSpacing(8);
    m_itemsFontCombo = asInput(new QComboBox(page));
    // loadSettings() falls back to this "auto" entry when the stored mode is none of the three.
    m_itemsFontCombo->addItem(tr("Auto (follow branch template)"), QStringLiteral("auto"));
    m_itemsFontCombo->addItem(tr("Compressed Font B (for dot-matrix)"), QStringLiteral("on"));
    m_itemsFontCombo->addItem(tr("Normal Font A (force off)"), QStringLiteral("off"));
    left->addWidget(m_itemsFontCombo);
    left->addSpacing(16);

    left->addWidget(rowLabel(tr("Print Density"), QStringLiteral("solid adjust"), page));
    left->addSpacing(8);
    m_printDensitySpin = spinBox(1, 5, 3, QString(), page);
    left->addWidget(m_printDensitySpin);
    left->addSpacing(16);

    left->addWidget(rowLabel(tr("Extra Line Feed"), QStringLiteral("solid arrow-down-long"), page));
    left->addWidget(noteLabel(tr("Tambahan baris kosong sebelum potong. Berguna untuk dot-matrix tanpa auto-cut (default 0)."), page));
    m_extraLineFeedSpin = spinBox(0, 30, 0, tr(" baris"), page);
    left->addWidget(m_extraLineFeedSpin);
    left->addStretch();

    QLabel *heading = nullptr;
    // The heading is fetched through the out parameter because the widget returned may be the icon
    // container, and the larger font belongs on the label.
    right->addWidget(rowLabel(tr("Receipt Options"), QStringLiteral("solid file-invoice-dollar"), page, &heading));
    heading->setStyleSheet(QStringLiteral("QLabel {  font-size: 14px;  font-weight: 600;  color: %1;  padding-bottom: 8px;}")
                               .arg(QLatin1String(StyleManager::COLOR_TEXT_PRIMARY)));
    right->addSpacing(8);
    m_printCustomerCopyCheck = checkBox(tr("Print customer copy"), true, page);
    right->addWidget(m_printCustomerCopyCheck);
    right->addSpacing(12);
    m_printMerchantCopyCheck = checkBox(tr("Print merchant copy"), true, page);
    right->addWidget(m_printMerchantCopyCheck);
    right->addSpacing(12);
    m_autoPrintOnPaymentCheck = checkBox(tr("Auto print on payment"), false, page);
    right->addWidget(m_autoPrintOnPaymentCheck);
    right->addSpacing(24);

    right->addWidget(rowLabel(tr("Receipt Footer Text"), QStringLiteral("solid file-invoice"), page));
    right->addSpacing(8);
    // Stands here until loadSettings() calls showTemplateFooter(), which sets both text and
    // colours.
    m_templateStatusLabel = new QLabel(tr("Not synced yet"), page);
    m_templateStatusLabel->setWordWrap(true);
    m_templateStatusLabel->setStyleSheet(QString::fromLatin1(StatusBoxStyle).arg(QStringLiteral("#212121"), QStringLiteral("#FFFFFF"), QStringLiteral("#E0E0E0")));
    right->addWidget(m_templateStatusLabel);
    right->addSpacing(12);
    auto *templateRow = new QHBoxLayout;
    templateRow->setSpacing(8);
    m_syncTemplateButton = StyleManager::createPrimaryButton(tr("Sync Template from Middleware"),
                                                             StyleManager::icon(QStringLiteral("solid sync")), page);
    m_previewTemplateButton = StyleManager::createSecondaryButton(tr("Preview Receipt"), StyleManager::icon(QStringLiteral("solid eye")), page);
    m_syncTemplateButton->setMinimumHeight(38);
    m_previewTemplateButton->setMinimumHeight(38);
    templateRow->addWidget(m_syncTemplateButton);
    templateRow->addWidget(m_previewTemplateButton);
    right->addLayout(templateRow);
    right->addStretch();
    right->addSpacing(12);
    m_testPrintButton = StyleManager::createSecondaryButton(tr("Test Print"), StyleManager::icon(QStringLiteral("solid print")), page);
    m_testPrintButton->setMinimumHeight(38);
    right->addWidget(m_testPrintButton);

    // Connected after the width entries are added: the first addItem() already changes the current
    // index, and the slot uses the custom spin box and the mechanism combo, which are created
    // later in this function.
    connect(m_charsPerLineCombo, &QComboBox::currentIndexChanged, this, &SettingsWidget::onCharsPerLineChanged);
    // Fills the list now, so that loadSettings() can select the stored printer in it.
    refreshPrinterList();
    return page;
}

void SettingsWidget::onCharsPerLineChanged()
{
    // For the custom entry this is -1, which is in neither list below, so choosing it shows the
    // spin box and leaves the mechanism as it is.
    const int chars = m_charsPerLineCombo->currentData().toInt();
    m_customCharsPerLineSpin->setVisible(chars == CustomCharsPerLine);
    // Only an Auto mechanism follows the width; a chosen one is the cashier's.
    if (!m_mechanismCombo->currentData().toString().isEmpty())
        return;
    // Widths 33, 42 and 80 select the dot-matrix entry, 32 and 48 the thermal one. These are the
    // data of the fixed entries in createPrinterTab().
    if (chars == 33 || chars == 42 || chars == 80)
        selectData(m_mechanismCombo, QStringLiteral("dotmatrix"));
    else if (chars == 32 || chars == 48)
        selectData(m_mechanismCombo, QStringLiteral("thermal"));
}

QWidget *SettingsWidget::createCustomerDisplayTab()
{
    auto *page = new QWidget;
    QVBoxLayout *layout = pageLayout(page, 16);
    auto [left, right] = columns(layout);

    left->addWidget(rowLabel(tr("Display Device"), QStringLiteral("solid tv"), page));
    left->addSpacing(8);
    auto *deviceRow = new QHBoxLayout;
    deviceRow->setSpacing(8);
    m_displayDeviceCombo = asInput(new QComboBox(page));
    m_displayDeviceCombo->setToolTip(tr("Select a serial port for customer display"));
    deviceRow->addWidget(m_displayDeviceCombo, 1);
    m_refreshDisplayDevicesButton = iconButton(QStringLiteral("solid sync-alt"), tr("Refresh display device list"), page);
    connect(m_refreshDisplayDevicesButton, &QPushButton::clicked, this, &SettingsWidget::onRefreshDisplayDevicesClicked);
    deviceRow->addWidget(m_refreshDisplayDevicesButton);
    left->addLayout(deviceRow);
    left->addSpacing(16);

    // Places a spin box under its caption and returns it, so the caller can create, place and
    // store it in one statement. The last one gets no gap below, as the column's stretch follows.
    auto addSpin = [&](const QString &label, const QString &icon, QSpinBox *spin, bool last) {
        left->addWidget(rowLabel(label, icon, page));
        left->addSpacing(8);
        left->addWidget(spin);
        if (!last)
            left->addSpacing(16);
        return spin;
    };
    m_displayLinesSpin = addSpin(tr("Lines"), QStringLiteral("solid list"), spinBox(1, 4, 2, QString(), page), false);
    m_displayCharsPerLineSpin =
        addSpin(tr("Characters per Line"), QStringLiteral("solid font"), spinBox(10, 40, 20, QString(), page), false);
    m_displayBrightnessSpin =
        addSpin(tr("Brightness"), QStringLiteral("solid sun"), spinBox(0, 100, 100, QStringLiteral("%"), page), true);
    left->addStretch();

    QLabel *heading = nullptr;
    right->addWidget(rowLabel(tr("Welcome Messages"), QStringLiteral("solid comment"), page, &heading));
    heading->setStyleSheet(QStringLiteral("QLabel {  font-size: 14px;  font-weight: 600;  color: %1;  padding-bottom: 8px;}")
                               .arg(QLatin1String(StyleManager::COLOR_TEXT_PRIMARY)));
    right->addSpacing(8);
    auto addWelcome = [&](const QString &label, const QString &placeholder, const QString &tooltip) {
        auto *caption = new QLabel(label, page);
        caption->setStyleSheet(QStringLiteral("QLabel {  font-size: 12px;  color: %1;}").arg(QLatin1String(StyleManager::COLOR_TEXT_SECONDARY)));
        right->addWidget(caption);
        auto *edit = asInput(new QLineEdit(page));
        edit->setPlaceholderText(placeholder);
        // The limit holds for setText() as well as for typing, so a longer stored line is cut to
        // its first 20 characters when loadSettings() fills the field.
        edit->setMaxLength(20);
        edit->setToolTip(tooltip);
        right->addWidget(edit);
        return edit;
    };
    m_welcomeLine1Edit = addWelcome(tr("Welcome Line 1:"), tr("Enter first welcome message (max 20 characters)"),
                                    tr("First line of welcome message displayed when customer display starts"));
    right->addSpacing(12);
    m_welcomeLine2Edit = addWelcome(tr("Welcome Line 2:"), tr("Enter second welcome message (max 20 characters)"),
                                    tr("Second line of welcome message displayed when customer display starts"));
    right->addStretch();
    right->addSpacing(24);
    m_testDisplayButton = StyleManager::createSecondaryButton(tr("Test Display"), StyleManager::icon(QStringLiteral("solid tv")), page);
    m_testDisplayButton->setMinimumHeight(38);
    right->addWidget(m_testDisplayButton);

    // As with the printers, the ports must be listed before loadSettings() selects the stored
    // device.
    refreshDisplayDeviceList();
    return page;
}

// Reads the printer names from the lister if one is set, otherwise from a print service that lives
// just for this call, and keeps the current choice where possible.
void SettingsWidget::refreshPrinterList()
{
    QStringList names;
    // The first call yields the stored function, which tests false while none is set; the second
    // pair of parentheses below runs it.
    if (printerLister()) {
        names = printerLister()();
    } else {
        // Released at once: its printer poll must not run (and pick a printer) while the screen loads.
        Services::Print::PrintService printers;
        names = printers.getAvailablePrinters();
    }
    refillKeepingText(m_printerCombo, names);
}

// The message confirms that the list was read again, not that a printer was found. setSuccess()
// also clears an error left from an earlier action.
void SettingsWidget::onRefreshPrintersClicked()
{
    refreshPrinterList();
    setSuccess(tr("Printer list refreshed"));
}

// The display counterpart of refreshPrinterList(). The service is local to its block and is
// destroyed before the combo is refilled.
void SettingsWidget::refreshDisplayDeviceList()
{
    QStringList ports;
    if (displayLister()) {
        ports = displayLister()();
    } else {
        Services::Print::CustomerDisplayService display;
        ports = display.getAvailableDevices();
    }
    refillKeepingText(m_displayDeviceCombo, ports);
}

void SettingsWidget::onRefreshDisplayDevicesClicked()
{
    refreshDisplayDeviceList();
    setSuccess(tr("Display device list refreshed"));
}

// --- Loading ----------------------------------------------------------------

void SettingsWidget::loadSettings()
{
    Logger *log = Logger::instance();
    // A child of the screen, used below to read the stored values in the order of the tabs.
    auto *settings = new SettingsService(config(), this);

    m_appNameEdit->setText(tr("Loading..."));
    m_appSubtitleEdit->setPlainText(tr("Loading..."));
    m_logoPreview->setText(tr("Loading..."));
    // Read before the middleware is asked: onAppSettingsLoadFailed() shows these two values, and a
    // save writes them if no newer ones arrive.
    m_appName = settings->getAppName();
    m_appSubtitle = settings->getAppSubtitle();

    // Must be set before loadTaxes(), since both the success and the failure handler use it to
    // restore the selection.
    m_storedTaxId = settings->getTaxId();
    m_taxCombo->clear();
    // Id 0 stands for no tax. As the first entry it is selected by default, until a handler finds
    // the stored tax.
    m_taxCombo->addItem(tr("No Tax"), 0);

    m_machineCombo->clear();
    const Models::Session &session = Services::Session::SessionManager::instance()->currentSession();
    // A session counts as active only when its own id, the machine's and the user's are all at
    // least 1. Otherwise the combo gets one entry with machine id 0, which is also what a save
    // then passes on.
    if (session.id < 1 || session.machineId < 1 || session.userId < 1) {
        m_machineCombo->addItem(tr("No active session"), 0);
        log->warning(QStringLiteral("No active POS session"));
    } else {
        m_machineCombo->addItem(tr("%1 (ID: %2)").arg(session.machineName).arg(session.machineId), session.machineId);
        // The shown text has the id appended, so the bare name is kept under a second role. For
        // machine 7 named "Front", the text is "Front (ID: 7)", the data 7 and the extra role
        // "Front"; onSaveClicked() reads the last two.
        m_machineCombo->setItemData(0, session.machineName, Qt::UserRole + 1);
        m_machineCombo->setCurrentIndex(0);
        log->info(QStringLiteral("Loaded machine ID from session: %1").arg(session.machineId));
    }

    // These three are children of the screen, so they are still there when an answer comes after
    // this function has returned, and they go away with the screen.
    auto *http = new Network::Http::HttpClient(this);
    auto *api = new Network::Api::ApiClient(http, this);
    auto *middleware = new Services::Config::SettingsApiService(api, config(), this);
    using Services::Config::SettingsApiService;
    // All handlers are connected before the three load calls below. Those calls can run a nested
    // event loop and deliver their answer before they return, and an answer without a handler
    // would be lost.
    connect(middleware, &SettingsApiService::taxesLoaded, this, &SettingsWidget::onTaxesLoaded);
    connect(middleware, &SettingsApiService::taxesLoadFailed, this, [this, log](const QString &message) {
        log->warning(QStringLiteral("Failed to load taxes: %1").arg(message));
        // Keep the stored tax: a save must not turn an unreachable list into "no tax".
        if (m_storedTaxId > 0) {
            // With a stored id of 5 the combo now holds "No Tax" and "Tax ID 5 (unknown)". The
            // count is 2, so index 1 is selected and a save writes 5 back.
            m_taxCombo->addItem(tr("Tax ID %1 (unknown)").arg(m_storedTaxId), m_storedTaxId);
            m_taxCombo->setCurrentIndex(m_taxCombo->count() - 1);
        }
    });
    // Stores the whole template as one compact JSON string under a single key. When no settings
    // store is available, the template is dropped.
    connect(middleware, &SettingsApiService::receiptTemplateLoaded, this, [log](const QVariantMap &templateData) {
        Tillora::Config::Settings *store = config()->settings();
        if (!store)
            return;
        const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(templateData)).toJson(QJsonDocument::Compact);
        store->setValue(Tillora::Config::Keys::SETTINGS_RECEIPT_TEMPLATE, QString::fromUtf8(json));
        store->sync();
        log->info(QStringLiteral("Receipt template synced from middleware and saved locally"));
    });
    // Not shown as an error: the template already stored is left untouched.
    connect(middleware, &SettingsApiService::receiptTemplateLoadFailed, this, [log](const QString &message) {
        log->info(QStringLiteral("Receipt template sync skipped: %1 (using local/default)").arg(message));
    });
    connect(middleware, &SettingsApiService::appSettingsLoaded, this, &SettingsWidget::onAppSettingsLoaded);
    connect(middleware, &SettingsApiService::appSettingsLoadFailed, this, &SettingsWidget::onAppSettingsLoadFailed);
    middleware->loadTaxes();
    middleware->loadReceiptTemplate();
    middleware->loadAppSettings();

    // A stored value that matches no entry leaves the combo on its first one, and the next save
    // writes that entry's value.
    selectData(m_languageCombo, settings->getLanguage());
    selectData(m_dateFormatCombo, settings->getDateFormat());
    selectData(m_timeFormatCombo, settings->getTimeFormat());
    selectData(m_currencyFormatCombo, settings->getCurrencyFormat());
    selectData(m_numberFormatCombo, settings->getNumberFormat());

    selectText(m_printerCombo, settings->getPrinterName());
    // A width of 0 or less means that no character count is stored, so one is derived from the
    // paper width: 58 mm gives 32 characters, 80 mm gives 48, and a paper width of 0 also gives
    // 48.
    int chars = settings->getEscPosCharsPerLine();
    if (chars <= 0) {
        // The screen offers only its fixed widths here; wider paper shows the 80 mm entry.
        const int width = settings->getEscPosPaperWidth();
        chars = width >= 1 && width <= 58 ? 32 : 48;
    }
    // A count that is one of the fixed entries selects it. Another one, 36 for instance, selects
    // "Custom…" and goes into the spin box, which clamps it to its 20 to 80 range. The box is
    // shown or hidden explicitly, as the combo sends no signal when its index does not change.
    if (selectData(m_charsPerLineCombo, chars)) {
        m_customCharsPerLineSpin->hide();
    } else {
        selectData(m_charsPerLineCombo, CustomCharsPerLine);
        m_customCharsPerLineSpin->setValue(chars);
        m_customCharsPerLineSpin->show();
    }
    // Has to follow the width: selecting a width runs onCharsPerLineChanged(), which can move the
    // mechanism away from Auto. Setting the stored mechanism afterwards overrides that; an unknown
    // one falls back to Auto at index 0.
    if (!selectData(m_mechanismCombo, settings->getEscPosMechanism()))
        m_mechanismCombo->setCurrentIndex(0);
    m_autoCutCheck->setChecked(settings->getEscPosAutoCut());
    // Tries the stored mode, then "auto", and takes the first entry only if both lookups fail. The
    // && keeps the second lookup from running when the first has succeeded.
    if (!selectData(m_itemsFontCombo, settings->getCompressedItemsMode())
        && !selectData(m_itemsFontCombo, QStringLiteral("auto")))
        m_itemsFontCombo->setCurrentIndex(0);
    m_printDensitySpin->setValue(settings->getEscPosPrintDensity());
    m_extraLineFeedSpin->setValue(settings->getEscPosExtraLineFeed());
    m_printCustomerCopyCheck->setChecked(settings->shouldPrintCustomerCopy());
    m_printMerchantCopyCheck->setChecked(settings->shouldPrintMerchantCopy());
    m_autoPrintOnPaymentCheck->setChecked(settings->shouldAutoPrintOnPayment());

    // synced is false because this is the stored text: an empty one is shown as a hint to sync
    // rather than as an empty footer.
    showTemplateFooter(settings->getReceiptFooterText(), false);

    selectText(m_displayDeviceCombo, settings->getCustomerDisplayDevice());
    m_displayLinesSpin->setValue(settings->getCustomerDisplayLines());
    m_displayCharsPerLineSpin->setValue(settings->getCustomerDisplayCharsPerLine());
    m_displayBrightnessSpin->setValue(settings->getCustomerDisplayBrightness());
    m_welcomeLine1Edit->setText(settings->getCustomerDisplayWelcomeLine1());
    m_welcomeLine2Edit->setText(settings->getCustomerDisplayWelcomeLine2());

    m_webSocketEnabledCheck->setChecked(settings->isWebSocketEnabled());
    selectText(m_fingerprintDeviceCombo, settings->getFingerprintDevice());
}

// The flag separates two kinds of empty footer. Empty and not synced shows the orange hint; empty
// after a sync is a valid template without a footer and is shown as such, in the neutral colours.
void SettingsWidget::showTemplateFooter(const QString &footer, bool synced)
{
    if (footer.isEmpty() && !synced) {
        m_templateStatusLabel->setText(tr("Not synced yet - Click 'Sync Template from Middleware'"));
        m_templateStatusLabel->setStyleSheet(QString::fromLatin1(StatusBoxStyle).arg(QStringLiteral("#F57C00"), QStringLiteral("#FFF4E5"), QStringLiteral("#FFE0B2")));
    } else {
        m_templateStatusLabel->setText(footer);
        m_templateStatusLabel->setStyleSheet(QString::fromLatin1(StatusBoxStyle).arg(QStringLiteral("#212121"), QStringLiteral("#FFFFFF"), QStringLiteral("#E0E0E0")));
    }
}

// Appends to the entries already there and does not clear them, so that "No Tax" from
// loadSettings() stays first.
void SettingsWidget::onTaxesLoaded(const QVariantList &taxes)
{
    for (const QVariant &entry : taxes) {
        // Entries that are not maps are skipped, as are taxes without a name or with an id below
        // 1; id 0 is already taken by "No Tax".
        if (!entry.canConvert<QVariantMap>())
            continue;
        const Models::Tax tax = Models::Tax::fromVariantMap(entry.toMap());
        if (tax.id > 0 && !tax.name.isEmpty())
            m_taxCombo->addItem(tax.name, tax.id);
    }
    // Done after the loop, because the stored tax can be selected only once its entry exists.
    if (m_storedTaxId > 0)
        selectData(m_taxCombo, m_storedTaxId);
}

// Takes over the middleware's name, subtitle, address and logo: it downloads the logo, checks that
// it decodes, caches everything through SettingsService, and then shows what the service returns.
// The members set here are what onSaveClicked() writes later.
void SettingsWidget::onAppSettingsLoaded(const QVariantMap &data)
{
    Logger *log = Logger::instance();
    const QString appName = data.value(QStringLiteral("app_name")).toString();
    const QString logoUrl = data.value(QStringLiteral("logo_url")).toString();

    QByteArray bytes;
    if (!logoUrl.isEmpty()) {
        // A client of its own for this one download, separate from the one in loadSettings() whose
        // answer is being handled here. downloadFile() returns the bytes directly, so no further
        // signal is needed.
        Network::Http::HttpClient http;
        Network::Api::ApiClient api(&http);
        // downloadFile bounds both the wait and the size.
        bytes = api.downloadFile(Network::Api::Endpoints::downloadLogo(logoUrl));
    }
    // Decoding is the test of whether the download is an image. Without a logo address or after a
    // failed download the bytes are empty and the image is null.
    const QImage image = QImage::fromData(bytes);

    // Name, subtitle joined with the address, and a logo that decodes, cached as the login does it.
    SettingsService settings(config());
    // Bytes that do not decode are passed on as an empty array, so data that is no image never
    // reaches the cache.
    settings.cacheAppSettingsFromMiddleware(appName, data.value(QStringLiteral("app_subtitle")).toString(),
                                            data.value(QStringLiteral("address")).toString(),
                                            image.isNull() ? QByteArray() : bytes);
    // Read back instead of taken from data, so that the members hold the values in the form the
    // settings return, with subtitle and address already joined.
    m_appName = settings.getAppName();
    m_appSubtitle = settings.getAppSubtitle();
    // "Not configured" goes into the field alone. The member stays empty, and so a save cannot
    // store the placeholder as a name.
    m_appNameEdit->setText(m_appName.isEmpty() ? tr("Not configured") : m_appName);
    m_appSubtitleEdit->setPlainText(m_appSubtitle.isEmpty() ? tr("Not configured") : m_appSubtitle);

    // The order separates the causes: no address, nothing downloaded, not an image. Empty bytes
    // also give a null image, so the test for bytes must come before the one for the image.
    if (logoUrl.isEmpty()) {
        m_logoPreview->setText(tr("No logo configured"));
    } else if (bytes.isEmpty()) {
        m_logoPreview->setText(tr("Failed to download logo"));
    } else if (image.isNull()) {
        m_logoPreview->setText(tr("Failed to load logo"));
    } else {
        m_logoPreview->setPixmap(
            QPixmap::fromImage(image.scaled(LogoWidth, LogoHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        const QString cached = QDir(settings.getDataDirectory()).filePath(QLatin1String(SettingsService::CachedLogoFileName));
        // The path is taken over only when the settings really point to the cached file. Otherwise
        // m_logoPath keeps its value, and that is what a save passes on.
        if (settings.getLogoPath() == cached) {
            m_logoPath = cached;
            log->info(QStringLiteral("Logo loaded from middleware and cached: %1").arg(cached));
        }
    }
    log->info(QStringLiteral("App settings loaded from middleware: app_name=%1").arg(appName));
}

// Falls back to the stored name and subtitle that loadSettings() put into the members, and to the
// stored logo. This also replaces the "Loading..." texts, which would otherwise stay.
void SettingsWidget::onAppSettingsLoadFailed(const QString &message)
{
    Logger::instance()->warning(QStringLiteral("Failed to load app settings from middleware: %1").arg(message));
    m_appNameEdit->setText(m_appName.isEmpty() ? tr("Not configured") : m_appName);
    m_appSubtitleEdit->setPlainText(m_appSubtitle.isEmpty() ? tr("Not configured") : m_appSubtitle);
    showLogo(SettingsService(config()).getLogoPath());
}

// Shows a logo from a local file. An empty path, a missing file and one that cannot be decoded all
// end in "No logo".
void SettingsWidget::showLogo(const QString &path)
{
    const QImage image = path.isEmpty() ? QImage() : QImageReader(path).read();
    if (image.isNull()) {
        m_logoPreview->setText(tr("No logo"));
        return;
    }
    m_logoPreview->setPixmap(QPixmap::fromImage(image.scaled(LogoWidth, LogoHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // Set only after the image was read, so a path that cannot be shown does not replace the one a
    // save would write.
    m_logoPath = path;
}

// --- Saving -----------------------------------------------------------------

void SettingsWidget::onSaveClicked()
{
    // Reads the widgets and writes them group by group through one SettingsService. The busy state
    // is set first and ended on both ways out. A std::exception from any group ends the save with
    // an error message and without settingsChanged; groups written before it are not rolled back
    // here.
    setLoading(true);
    clearError();
    clearSuccess();
    try {
        auto *settings = new SettingsService(config(), this);
        // The fields may show placeholders; what is saved is what was synced or stored.
        settings->saveApplicationSettings(m_appName, m_appSubtitle, m_taxCombo->currentData().toInt(),
                                          m_machineCombo->currentData().toInt(),
                                          m_logoPath, m_machineCombo->currentData(Qt::UserRole + 1).toString());
        // The item data is saved, not the shown text, which is translated in part. loadSettings()
        // looks up the same data.
        settings->saveLocaleSettings(m_languageCombo->currentData().toString(), m_dateFormatCombo->currentData().toString(),
                                     m_timeFormatCombo->currentData().toString(),
                                     m_currencyFormatCombo->currentData().toString(),
                                     m_numberFormatCombo->currentData().toString());
        // Saved twice, with the printer settings and with the receipt settings, so it is read once
        // to keep the two equal.
        const QString printer = m_printerCombo->currentText();
        int chars = m_charsPerLineCombo->currentData().toInt();
        if (chars == CustomCharsPerLine)
            chars = m_customCharsPerLineSpin->value();
        // The paper width follows from the characters per line: below 33 it is 58 mm, from 33 on
        // 80 mm. The 32-character entry gives 58 and the 33-character one 80; a custom 30 gives
        // 58. chars must already hold the spin box's value here, as the -1 of the custom entry
        // would also count as 58.
        settings->savePrinterSettings(printer, chars < 33 ? 58 : 80, m_autoCutCheck->isChecked(),
                                      m_printDensitySpin->value(), chars);
        settings->setCompressedItemsMode(m_itemsFontCombo->currentData().toString());
        settings->setEscPosMechanism(m_mechanismCombo->currentData().toString());
        settings->setEscPosExtraLineFeed(m_extraLineFeedSpin->value());
        // The footer cannot be edited on this tab, so the stored text is passed back unchanged to
        // fill the argument.
        settings->saveReceiptSettings(printer, m_printCustomerCopyCheck->isChecked(), m_printMerchantCopyCheck->isChecked(),
                                      m_autoPrintOnPaymentCheck->isChecked(), settings->getReceiptFooterText());
        settings->saveCustomerDisplaySettings(m_displayDeviceCombo->currentText(), m_displayLinesSpin->value(),
                                              m_displayCharsPerLineSpin->value(), m_displayBrightnessSpin->value(),
                                              m_welcomeLine1Edit->text(), m_welcomeLine2Edit->text());
        settings->saveWebSocketSettings(m_webSocketEnabledCheck->isChecked());
        settings->saveFingerprintSettings(m_fingerprintDeviceCombo->currentText(), QString());
        // Deleted when control returns to the event loop, so repeated saves do not pile up service
        // objects on the screen.
        settings->deleteLater();
    } catch (const std::exception &) {
        setLoading(false);
        setError(tr("Failed to save settings"));
        return;
    }
    setLoading(false);
    setSuccess(tr("All settings saved successfully"));
    // Emitted last and only on success, so a listener that reads the settings again finds all
    // groups written.
    emit settingsChanged();
}

} // namespace Tillora::UI::Widgets
