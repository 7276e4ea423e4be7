// The settings screen's tools: device tests, printer profile detection, the
// push-channel status, logo choice, template footer sync and the receipt preview.
#include "ui/widgets/settingswidget.h"

#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "network/authtokeninterceptor.h"
#include "network/endpoints.h"
#include "network/httpclient.h"
#include "services/config/settingsservice.h"
#include "services/print/customerdisplayservice.h"
#include "services/print/printerprofiles.h"
#include "services/print/printservice.h"
#include "services/print/receiptservice.h"
#include "services/print/receipttemplate.h"
#include "services/print/usbprinterservice.h"
#include "services/websocket/websocketservice.h"
#include "ui/appservices.h"
#include "ui/common/filechooser.h"
#include "ui/common/stylemanager.h"
#include "utils/logger.h"
#include "utils/print/escpostext.h"
#include "ui/common/plainmessagebox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace Tillora::UI::Widgets {

using Services::Config::SettingsService;
using Utils::Logger;

namespace {

// How long a display test may stay unanswered before it is reported as timed out.
constexpr int DisplayWatchdogMs = 3000;
// How long the push-channel test waits before it reads the connection state.
constexpr int WebSocketResultDelayMs = 2000;
// The item data that marks the "custom" entry of the characters-per-line box. It must equal the
// value that entry was filled with, or onDetectPrinterClicked cannot select it.
constexpr int CustomCharsPerLine = -1;

// One runner for all settings screens, created empty on first use and kept until it is set again.
// It is returned by reference so that the setter can assign to it; while empty, the display test
// uses the service's own testDisplay.
SettingsWidget::DisplayTestRunner &displayRunner()
{
    static SettingsWidget::DisplayTestRunner runner;
    return runner;
}

Tillora::Config::ConfigManager *config() { return Tillora::Config::ConfigManager::instance(); }

Services::WebSocket::WebSocketService *webSocketService(const SettingsWidget *screen)
{
    AppServices *app = screen->appServices();
    return app ? app->webSocketService() : nullptr;
}

// The fixed sale the preview lays out.
QVariantMap sampleTransaction()
{
    // The figures depend on each other: 2 x 5000 less the 10% discount of 1000 gives 9000, and the
    // second item's 177 brings the sale to 9177, the subtotal and total in samplePayment. Change
    // them together, or the preview shows a receipt that does not add up.
    const QVariantMap first{{QStringLiteral("barcode"), QStringLiteral("BRG001")},
                            {QStringLiteral("name"), QStringLiteral("Sample Product 1 (Disc 10%)")},
                            {QStringLiteral("qty"), 2.0},
                            {QStringLiteral("price"), 5000.0},
                            {QStringLiteral("discount"), 1000.0},
                            {QStringLiteral("total"), 9000.0}};
    const QVariantMap second{{QStringLiteral("barcode"), QStringLiteral("BRG002")},
                             {QStringLiteral("name"), QStringLiteral("Sample Product 2")},
                             {QStringLiteral("qty"), 1.0},
                             {QStringLiteral("price"), 177.0},
                             {QStringLiteral("discount"), 0.0},
                             {QStringLiteral("total"), 177.0}};
    return {{QStringLiteral("number"), QStringLiteral("TRX-001")},
            {QStringLiteral("created_at"), QDateTime::currentDateTime().toString(Qt::ISODate)},
            {QStringLiteral("items"), QVariantList{first, second}}};
}

// A cash payment of 9200 on 9177, so the preview has 23 of change to work with. Tax and extra
// charge are zero, which keeps subtotal and total equal.
QVariantMap samplePayment()
{
    return {{QStringLiteral("type"), 1},
            {QStringLiteral("payment_type"), 1},
            {QStringLiteral("is_cash_count"), true},
            {QStringLiteral("subtotal"), 9177.0},
            {QStringLiteral("tax"), 0.0},
            {QStringLiteral("additional_charge"), 0.0},
            {QStringLiteral("total"), 9177.0},
            {QStringLiteral("tax_price_include"), true},
            {QStringLiteral("amount"), 9200.0},
            {QStringLiteral("payment_amount"), 9200.0},
            {QStringLiteral("cashier_name"), QStringLiteral("John Doe")},
            {QStringLiteral("card_number"), QString()},
            {QStringLiteral("payment_lines"), QVariantList()}};
}

QVariantMap sampleCustomer()
{
    return {{QStringLiteral("id"), 1},
            {QStringLiteral("number"), QStringLiteral("CUST-001")},
            {QStringLiteral("name"), QStringLiteral("Sample Customer")}};
}

} // namespace

void SettingsWidget::setDisplayTestRunnerForTesting(DisplayTestRunner runner) { displayRunner() = std::move(runner); }

// Eight pixels a character plus 100 for the surroundings, never under 450: 32 characters would
// need 356 and get 450, 48 get 484. It is only the dialog's minimum; onPreviewTemplateClicked
// widens it when the real font needs more.
int SettingsWidget::receiptPreviewWidth(int charWidth) { return std::max(450, charWidth * 8 + 100); }

// To be called once, after the buttons have been created: a second call would connect each button
// again and run its handler twice per click.
void SettingsWidget::connectTools()
{
    connect(m_testPrintButton, &QPushButton::clicked, this, &SettingsWidget::onTestPrintClicked);
    connect(m_detectPrinterButton, &QPushButton::clicked, this, &SettingsWidget::onDetectPrinterClicked);
    connect(m_syncTemplateButton, &QPushButton::clicked, this, &SettingsWidget::onSyncTemplateClicked);
    connect(m_previewTemplateButton, &QPushButton::clicked, this, &SettingsWidget::onPreviewTemplateClicked);
    connect(m_testDisplayButton, &QPushButton::clicked, this, &SettingsWidget::onTestDisplayClicked);
    connect(m_testWebSocketButton, &QPushButton::clicked, this, &SettingsWidget::onTestWebSocketClicked);
    connect(m_testFingerprintButton, &QPushButton::clicked, this, &SettingsWidget::onTestFingerprintDeviceClicked);
    connect(m_logoUploadButton, &QPushButton::clicked, this, &SettingsWidget::onLogoUploadClicked);
    connect(m_resetLogoButton, &QPushButton::clicked, this, &SettingsWidget::onLogoResetClicked);
}

// --- Device tests -----------------------------------------------------------

void SettingsWidget::onTestPrintClicked()
{
    const QString printer = m_printerCombo->currentText();
    if (printer.isEmpty()) {
        setError(tr("Please select a printer first"));
        return;
    }
    setLoading(true);
    clearError();
    // Declared before the print service, so it is destroyed after it and the pointer given to
    // testPrint stays valid for as long as that service exists.
    SettingsService settings(config());
    // Lives for this call only: the print answers before testPrint returns,
    // and a print service kept on the screen would poll and could store a printer.
    Services::Print::PrintService print;
    // Connected ahead of testPrint: the answer arrives during that call, and a later connection
    // would miss it and leave the screen loading.
    connect(&print, &Services::Print::PrintService::printCompleted, this, [this]() {
        setLoading(false);
        setSuccess(tr("Test print completed successfully"));
    });
    connect(&print, &Services::Print::PrintService::printFailed, this, [this](const QString &message) {
        setLoading(false);
        setError(tr("Test print failed: %1").arg(message));
    });
    print.testPrint(printer, &settings);
}

void SettingsWidget::onTestDisplayClicked()
{
    const QString port = m_displayDeviceCombo->currentText();
    if (port.isEmpty()) {
        setError(tr("Please select a display device first"));
        return;
    }
    setLoading(true);
    clearError();
    clearSuccess();
    // Made on the heap with the screen as parent, since its answer may come after this function
    // has returned.
    auto *display = new Services::Print::CustomerDisplayService(this);
    connect(display, &Services::Print::CustomerDisplayService::displayCompleted, this, [this]() {
        setLoading(false);
        setSuccess(tr("Display test completed successfully"));
    });
    connect(display, &Services::Print::CustomerDisplayService::displayFailed, this, [this](const QString &message) {
        setLoading(false);
        setError(tr("Display test failed: %1").arg(message));
    });
    connect(display, &Services::Print::CustomerDisplayService::displayProgress, this, [](const QString &message) {
        Logger::instance()->info(QStringLiteral("Display progress: %1").arg(message));
    });
    // A runner that has been set takes the place of the real device test and receives the service,
    // so it can raise the service's signals itself.
    if (displayRunner())
        displayRunner()(*display, port);
    else
        display->testDisplay(port);
    // The display is held through a QPointer because it may be gone when the timer fires. With the
    // screen as context the timer is dropped if the screen closes first.
    QTimer::singleShot(DisplayWatchdogMs, this, [this, display = QPointer<QObject>(display)]() {
        // A busy bar still shown: neither answer came.
        if (m_progressBar->isHidden())
            return;
        setLoading(false);
        setError(tr("Display test timed out. Please check if display device is connected and try again."));
        if (display)
            display->deleteLater();
    });
}

void SettingsWidget::onTestWebSocketClicked()
{
    // Turned on before the checks, so each early return below has to turn it off again or the
    // screen stays busy.
    setLoading(true);
    clearError();
    clearSuccess();
    if (!appServices()) {
        setLoading(false);
        setError(tr("Application not initialized"));
        return;
    }
    Services::WebSocket::WebSocketService *service = webSocketService(this);
    if (!service) {
        setLoading(false);
        setError(tr("WebSocket service not available"));
        return;
    }
    // Goes by the checkbox as it stands on the screen, whether or not that choice has been saved.
    if (!m_webSocketEnabledCheck->isChecked()) {
        setLoading(false);
        setError(tr("WebSocket is disabled. Please enable it first."));
        return;
    }
    // Connecting goes on after this call returns, so the result is read later from isConnected()
    // instead of from a return value. A connection that takes longer than the delay is reported as
    // failed.
    service->startListening();
    QTimer::singleShot(WebSocketResultDelayMs, this, [this]() {
        setLoading(false);
        // Looked up again rather than captured, because the service may have gone during the wait;
        // a missing one counts as not connected.
        Services::WebSocket::WebSocketService *service = webSocketService(this);
        if (service && service->isConnected())
            setSuccess(tr("WebSocket connection test successful"));
        else
            setError(tr("WebSocket connection test failed. Please check your backend URL and authentication."));
        updateWebSocketStatus();
    });
}

void SettingsWidget::updateWebSocketStatus()
{
    if (!m_webSocketStatusLabel)
        return;
    QString text;
    // The neutral grey serves the unknown, unavailable and disconnected cases; only a live
    // connection replaces both colours.
    QString color = QStringLiteral("#757575");
    QString background = QStringLiteral("#FAFAFA");
    // Without application services nothing can be said about the channel, which is kept apart from
    // services that exist but have no push channel. The service found in the second condition
    // stays in scope for the branches after it.
    if (!appServices()) {
        text = tr("Unknown");
    } else if (Services::WebSocket::WebSocketService *service = webSocketService(this); !service) {
        text = tr("Not Available");
    } else if (service->isConnected()) {
        text = tr("Connected");
        color = QStringLiteral("#10b981");
        background = QStringLiteral("#d1fae5");
    } else {
        text = tr("Disconnected");
    }
    m_webSocketStatusLabel->setText(text);
    m_webSocketStatusLabel->setStyleSheet(
        QStringLiteral("QLabel {  font-size: 13px;  color: %1;  padding: 8px 12px;  background-color: %2;  border-radius: 6px;}")
            .arg(color, background));
}

void SettingsWidget::onTestFingerprintDeviceClicked()
{
    // The readers are a fixed list of names: nothing can be asked of a device,
    // so the screen must not report one as working.
    setError(tr("No fingerprint device check is available: no device was contacted."));
}

void SettingsWidget::onDetectPrinterClicked()
{
    if (!m_printerCombo || !m_charsPerLineCombo)
        return;
    // The selected entry's text is all there is to go on: the USB vendor and product numbers are
    // parsed out of it and looked up in the profile table. The printer itself is not contacted.
    const QString name = m_printerCombo->currentText();
    if (name.isEmpty()) {
        setError(tr("Pilih printer dulu sebelum auto-detect."));
        return;
    }
    quint16 vendorId = 0;
    quint16 productId = 0;
    if (!Services::Print::UsbPrinterService::parseUsbPrinterId(name, vendorId, productId)) {
        setError(tr("Auto-detect hanya untuk printer USB. Pilihan saat ini: %1").arg(name));
        return;
    }
    const std::optional<Services::Print::PrinterProfile> profile = Services::Print::PrinterProfiles::lookup(vendorId, productId);
    if (!profile) {
        // Both numbers are shown in hexadecimal, padded to four digits, so a vendor number of 1110
        // appears as 0x0456.
        setError(tr("Printer tidak ada di database (0x%1:0x%2). Set chars/line manual.")
                     .arg(vendorId, 4, 16, QLatin1Char('0'))
                     .arg(productId, 4, 16, QLatin1Char('0')));
        return;
    }
    // findData gives -1 when the box has no entry for this width. A standard width is then
    // selected directly, while another, say 42 when it is not listed, goes through the custom
    // entry and its number field.
    const int index = m_charsPerLineCombo->findData(profile->charsPerLine);
    if (index >= 0) {
        m_charsPerLineCombo->setCurrentIndex(index);
        // Hidden so that a custom number left from before does not appear to apply beside the
        // standard width.
        m_customCharsPerLineSpin->hide();
    } else {
        m_charsPerLineCombo->setCurrentIndex(m_charsPerLineCombo->findData(CustomCharsPerLine));
        m_customCharsPerLineSpin->setValue(profile->charsPerLine);
        m_customCharsPerLineSpin->show();
    }
    // Only the fields on the screen have changed so far; the message asks the user to press Save
    // to store them.
    setSuccess(tr("Printer dikenali: %1 \u2014 %2 chars/line. Klik Save untuk simpan.")
                   .arg(profile->modelName)
                   .arg(profile->charsPerLine));
}

// --- Logo -------------------------------------------------------------------

void SettingsWidget::onLogoUploadClicked()
{
    if (!m_logoUploadButton) {
        Logger::instance()->error(QStringLiteral("SettingsWidget::onLogoUploadClicked - no upload button"));
        return;
    }
    const QString path = FileChooser::openFile(window(), QStringLiteral("Select Logo Image"), QString(),
                                               QStringLiteral("Image Files (*.png *.jpg *.jpeg *.bmp *.gif *.svg);;All Files (*)"));
    if (path.isEmpty())
        return;
    // Read in full before anything changes: a file that cannot be decoded leaves the earlier
    // preview and path as they were.
    const QImage image = QImageReader(path).read();
    if (image.isNull()) {
        setError(tr("Failed to load image file. Please select a valid image file."));
        return;
    }
    // Fitted into 200 x 120 with its proportions kept: 800 x 300 becomes 200 x 75 and 400 x 400
    // becomes 120 x 120. Smaller images are enlarged by the same rule. Only the preview is scaled,
    // the file is untouched.
    m_logoPreview->setPixmap(QPixmap::fromImage(image.scaled(200, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // Only the path is remembered, not the picture, and it is held in the member without being
    // stored here.
    m_logoPath = path;
    clearError();
}

void SettingsWidget::onLogoResetClicked()
{
    m_logoPreview->clear();
    m_logoPreview->setText(tr("No logo"));
    // The path must go together with the preview, or the screen would show no logo while still
    // holding the old one's path.
    m_logoPath.clear();
}

// --- Receipt template -------------------------------------------------------

void SettingsWidget::onSyncTemplateClicked()
{
    setLoading(true);
    m_syncTemplateButton->setEnabled(false);
    Models::ApiResponse response;
    {
        // The block ends the client and its wrapper before any message box opens. The wrapper
        // works on the client's address, so it is declared second and destroyed first.
        Network::Http::HttpClient http;
        Network::Interceptors::AuthTokenInterceptor authorized(&http);
        // Read for each sync, so the request carries the token that is current now.
        authorized.setAuthToken(config()->getAccessToken());
        response = authorized.get(Network::Api::Endpoints::getReceiptTemplate(), {});
    }
    setLoading(false);
    // Restored before the response is looked at, so none of the returns below can leave the button
    // disabled.
    m_syncTemplateButton->setEnabled(true);

    const QString title = tr("Sync Template Failed");
    // Three checks follow: the request succeeded, the template is an object, and it has a footer.
    // Each failure returns before anything is written, so the stored footer survives.
    if (!response.success) {
        PlainMessageBox::warning(this, title, tr("Failed to fetch template from middleware.\n\nError: %1").arg(response.message));
        return;
    }
    // A "template" that is null or no object counts as missing.
    const QVariant templateValue = response.data.value(QStringLiteral("template"));
    if (templateValue.typeId() != QMetaType::QVariantMap) {
        PlainMessageBox::warning(this, title, tr("Invalid response from middleware - missing 'template' field."));
        return;
    }
    const QVariantMap templateMap = templateValue.toMap();
    // Tests for the key, not for text: a footer that is present but empty is accepted and clears
    // the stored one.
    if (!templateMap.contains(QStringLiteral("footer_text"))) {
        PlainMessageBox::warning(this, title, tr("Template does not contain 'footer_text' field."));
        return;
    }
    const QString footer = templateMap.value(QStringLiteral("footer_text")).toString();
    // Stored immediately, without waiting for the screen's Save.
    SettingsService(config()).setReceiptFooterText(footer);
    showTemplateFooter(footer, true);
    PlainMessageBox::information(this, tr("Sync Template Success"), tr("Receipt footer text synced successfully from middleware."));
}

void SettingsWidget::onPreviewTemplateClicked()
{
    const QString title = tr("Preview Receipt");
    Tillora::Config::ConfigManager *manager = config();
    if (!manager) {
        PlainMessageBox::warning(this, title, tr("Config manager not available"));
        return;
    }
    Tillora::Config::Settings *store = manager->settings();
    if (!store) {
        PlainMessageBox::warning(this, title, tr("Settings not available"));
        return;
    }
    QString json = store->getValue(Tillora::Config::Keys::SETTINGS_RECEIPT_TEMPLATE, QString()).toString();
    // The built-in template is turned into JSON so that it takes the same parsing path as a stored
    // one, and the rest of the function has a single case to handle.
    if (json.isEmpty())
        json = QString::fromUtf8(QJsonDocument(Services::Print::ReceiptTemplate::getDefault().toJson()).toJson(QJsonDocument::Compact));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    // Valid JSON is not enough: an array parses without error but is no template, so it is turned
    // away too.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        PlainMessageBox::warning(this, title,
                             tr("Invalid JSON template. Please configure template in middleware frontend.\n\nError: %1")
                                 .arg(error.errorString()));
        return;
    }
    const Services::Print::ReceiptTemplate receiptTemplate = Services::Print::ReceiptTemplate::fromJson(document.object());
    SettingsService settings(manager);
    // Uses the receipt generator's own output, so the preview follows the template and settings as
    // they are applied there. The result is printer bytes, which are turned into readable text
    // next; nothing is sent to a printer.
    const QByteArray bytes = Services::Print::ReceiptService::generateReceiptWithTemplate(
        sampleTransaction(), samplePayment(), sampleCustomer(), receiptTemplate, &settings, false);
    const QString text = Utils::Print::EscPosText::toDisplayText(bytes);

    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("receiptPreviewDialog"));
    dialog->setWindowTitle(tr("Receipt Preview"));
    dialog->setMinimumSize(receiptPreviewWidth(receiptTemplate.charWidth), 650);
    dialog->setStyleSheet(QStringLiteral("QDialog { background-color: %1; }").arg(QStringLiteral("#f8f9fa")));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto *header = new QLabel(tr("Receipt Preview"), dialog);
    header->setAlignment(Qt::AlignCenter);
    header->setStyleSheet(QStringLiteral("QLabel {  font-size: 16px;  font-weight: 600;  color: %1;  padding: 12px;}")
                              .arg(QStringLiteral("#212121")));
    layout->addWidget(header);
    auto *card = new QWidget(dialog);
    card->setStyleSheet(QStringLiteral("QWidget {  background-color: white;  border-radius: 8px;}"));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    auto *view = new QPlainTextEdit(card);
    view->setObjectName(QStringLiteral("receiptPreviewText"));
    view->setReadOnly(true);
    QFont font(QStringLiteral("Courier"), 11);
    font.setStyleHint(QFont::Monospace);
    view->setFont(font);
    view->setStyleSheet(QStringLiteral("QPlainTextEdit {  background-color: white;  border: none;  padding: 20px;"
                                       "  color: #000000;  line-height: 1.4;}"));
    // The lines are already laid out to the template's character width; wrapping them would break
    // the amount columns apart.
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setPlainText(text);
    cardLayout->addWidget(view);
    layout->addWidget(card, 1);
    // The minimum counts 8 px a character; a wider monospace face would cut
    // the amounts off on the right, and there is no horizontal scroll bar.
    const QFontMetrics metrics(view->font());
    // Measured in pixels with the font the view really uses, after setFont, since the requested
    // face may be replaced by another monospace one.
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // The two 20s repeat the view's style sheet padding and the dialog layout's margins and must
    // change with them. For example, 48 characters of 9 px make 432; with a document margin of 4 a
    // side, 80 for padding and margins, a 14 px scroll bar and the spare 4, the dialog needs 538
    // instead of its minimum of 484.
    const int fitting = widest + 2 * int(view->document()->documentMargin()) + 2 * 20 /* padding */
                        + 2 * 20 /* margins */ + view->verticalScrollBar()->sizeHint().width() + 4;
    dialog->resize(std::max(dialog->minimumWidth(), fitting), dialog->minimumHeight());
    QPushButton *close = StyleManager::createPrimaryButton(tr("Close"), dialog);
    close->setMinimumHeight(38);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close);
    // Focus goes to the text, so the arrow and page keys scroll the receipt at once.
    view->setFocus();
    dialog->exec();
    // The screen is the dialog's parent and would otherwise keep each closed preview until it is
    // destroyed itself.
    dialog->deleteLater();
}

} // namespace Tillora::UI::Widgets
