/*
 * Edits the backend's address, app ID and API key, and can try them out before they are stored.
 * The embedded widget holds the fields and signals requests to test or save; this dialog
 * validates, stores and sends. Both actions read the fields afresh and pass the same validation
 * first. A test works on the typed values and stores nothing, and a save does not require a test.
 * The test request is started from a timer, and its result returns through one method that ends
 * the busy state.
 */
#include "ui/dialogs/configdialog.h"

#include "config/configmanager.h"
#include "models/apiresponse.h"
#include "network/endpoints.h"
#include "network/httpclient.h"
#include "services/config/configservice.h"
#include "ui/common/stylemanager.h"
#include "ui/widgets/configwidget.h"
#include "utils/logger.h"
#include "utils/validators.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace Tillora::UI::Dialogs {

using Utils::Logger;

// The widget must exist before loadSettings() can fill it, and the final size is taken after both.
// expandedTo() keeps the larger value of each side: a layout needing 520 by 610 would turn the 550
// by 480 minimum into 550 by 610.
ConfigDialog::ConfigDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ConfigDialog"));
    setWindowTitle(tr("Backend Configuration"));
    setModal(true);
    setMinimumSize(550, 480);
    setStyleSheet(StyleManager::getDialogStyle());
    m_httpClient = new Network::Http::HttpClient(this);
    m_httpClient->setTimeout(TestTimeoutMs);
    setupUI();
    loadSettings();
    // The fields get the height they need: a fixed minimum below the form's
    // own squashed them to slivers until a message resized the dialog.
    setMinimumSize(minimumSize().expandedTo(layout()->minimumSize()));
    resize(minimumSize());
}

void ConfigDialog::setupUI()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_configWidget = new Widgets::ConfigWidget(this);
    layout->addWidget(m_configWidget);
    connect(m_configWidget, &Widgets::ConfigWidget::testConnectionRequested, this, &ConfigDialog::onTestConnection);
    connect(m_configWidget, &Widgets::ConfigWidget::saveRequested, this, &ConfigDialog::onSave);
}

// Copies the stored settings into the fields without validating them; a bad stored value is
// reported when the user tests or saves.
void ConfigDialog::loadSettings()
{
    const Config::ConfigManager *config = Config::ConfigManager::instance();
    m_configWidget->setBackendUrl(config->getBackendUrl());
    m_configWidget->setBackendPort(config->getBackendPort());
    m_configWidget->setAppId(config->getBackendAppId());
    m_configWidget->setApiKey(config->getBackendApiKey());
}

QString ConfigDialog::validationError(const QString &url, int port)
{
    if (!Utils::Validators::isValidUrl(url))
        return tr("Invalid URL format");
    // A port in the URL would be used instead of the Port field by the test but
    // not by every call: one place for the port keeps them the same.
    if (QUrl(url, QUrl::TolerantMode).port() != -1)
        return tr("Enter the port in the Port field, not in the URL");
    if (!Utils::Validators::isValidPort(port))
        return tr("Invalid port number");
    return QString();
}

// The base address comes from the shared endpoint helper, so the rule for joining URL and port is
// not repeated here.
QString ConfigDialog::buildTestUrl(const QString &url, int port) const
{
    return Network::Api::Endpoints::baseUrlFor(url, port);
}

// Judges mainly whether a server answered, with 0 standing for no HTTP answer at all. The checks
// for 401 and 403 must stay ahead of the 400 to 499 range, which would otherwise report them as
// success. So 404 and 503 count as reachable, while 401 and 403 fail.
QPair<bool, QString> ConfigDialog::testResultFor(int status)
{
    if (status == 0)
        return {false, tr("Connection failed: Cannot reach server. Please check:\n"
                          "\u2022 URL and port are correct\n"
                          "\u2022 Server is running\n"
                          "\u2022 Firewall is not blocking the connection")};
    if (status == 401)
        return {false, tr("Authentication failed: Invalid or missing API key. Please check your API key.")};
    if (status >= 200 && status <= 299)
        return {true, tr("[OK] Connection successful! Server is reachable and API key is valid (HTTP %1)").arg(status)};
    if (status == 403)
        return {false, tr("Access forbidden: API key may not have required permissions.")};
    if (status >= 400 && status <= 499)
        return {true, tr("[OK] Connection successful! Server is reachable (HTTP %1)").arg(status)};
    return {true, tr("[OK] Server is reachable (HTTP %1)").arg(status)};
}

void ConfigDialog::onSave()
{
    const QString url = m_configWidget->backendUrl();
    const int port = m_configWidget->backendPort();
    const QString appId = m_configWidget->appId();
    const QString apiKey = m_configWidget->apiKey();

    // Checked before the first setter, so refused input leaves the stored settings as they were.
    const QString error = validationError(url, port);
    if (!error.isEmpty()) {
        m_configWidget->setError(error);
        return;
    }

    Config::ConfigManager *config = Config::ConfigManager::instance();
    // URL and port are set through the service, app ID and key on the manager directly; the
    // service is built on that same manager.
    Services::Config::ConfigService service(config);
    service.setBackendUrl(url);
    service.setBackendPort(port);
    config->setBackendAppId(appId);
    config->setBackendApiKey(apiKey);
    Logger::instance()->info(QStringLiteral("ConfigDialog::onSave - Backend settings saved: %1 port %2").arg(url).arg(port));

    m_configWidget->setSuccess(tr("Settings saved successfully!"));
    // The delay leaves the success message readable before the dialog closes. With the dialog as
    // context object, the timer does not fire after its destruction.
    QTimer::singleShot(CloseAfterSaveMs, this, [this]() { accept(); });
}

void ConfigDialog::onTestConnection()
{
    const QString url = m_configWidget->backendUrl();
    const int port = m_configWidget->backendPort();
    const QString error = validationError(url, port);
    if (!error.isEmpty()) {
        m_configWidget->setError(error);
        return;
    }

    // Messages from an earlier test or save are cleared so they cannot be taken for the result of
    // this one.
    m_configWidget->setLoading(true);
    m_configWidget->clearError();
    m_configWidget->clearSuccess();

    // The address and headers are captured by value for the delayed call, so edits made in the
    // fields after this point do not change the running test.
    const QString testUrl = QStringLiteral("%1/api/v1/api-keys/test").arg(buildTestUrl(url, port));
    Logger::instance()->info(QStringLiteral("ConfigDialog::onTestConnection - Testing connection to: %1").arg(testUrl));
    QStringList headers;
    const QString apiKey = m_configWidget->apiKey();
    // With an empty key the header is left out altogether. The log notes that a key is used, not
    // the key itself.
    if (!apiKey.isEmpty()) {
        headers << QStringLiteral("X-API-Key: %1").arg(apiKey);
        Logger::instance()->info(QStringLiteral("ConfigDialog::onTestConnection - Using API key for connection test"));
    }
    // Delayed so the busy state is painted before the blocking request.
    QTimer::singleShot(TestDelayMs, this, [this, testUrl, headers]() { runConnectionTest(testUrl, headers); });
}

void ConfigDialog::runConnectionTest(const QString &testUrl, const QStringList &headers)
{
    // The dialog may be destroyed while the request runs, so the guard is checked before any
    // member is used, on the normal path and again in the exception handler.
    QPointer<ConfigDialog> guard(this);
    try {
        const Models::ApiResponse response = m_httpClient->get(testUrl, headers);
        if (!guard)
            return;
        // A refused certificate: the server was reached, and the reason is what to fix.
        if (response.statusCode == 0 && !m_httpClient->tlsRefusal().isEmpty()) {
            // This has to come before testResultFor(), whose text for status 0 would say that the
            // server cannot be reached.
            onTestConnectionFinished(false, m_httpClient->tlsRefusal());
            return;
        }
        const QPair<bool, QString> result = testResultFor(response.statusCode);
        onTestConnectionFinished(result.first, result.second);
    } catch (const std::exception &) {
        // An exception must end in the finishing method too, or the widget would stay in its busy
        // state. The user gets a general message without the exception's text.
        if (guard)
            onTestConnectionFinished(false, tr("Connection test failed due to an unexpected error."));
    }
}

void ConfigDialog::onTestConnectionFinished(bool ok, const QString &message)
{
    m_configWidget->setLoading(false);
    if (ok)
        m_configWidget->setSuccess(message);
    else
        m_configWidget->setError(message);
}

// Ctrl+S and Ctrl+Enter save, and extra modifiers do not matter, so Ctrl+Shift+S saves as well.
// Enter without Ctrl is left to QDialog.
void ConfigDialog::keyPressEvent(QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    if (ctrl && (event->key() == Qt::Key_S || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        onSave();
        return;
    }
    // The test button says "(F5)".
    if (!ctrl && event->key() == Qt::Key_F5) {
        // Goes through the widget instead of calling onTestConnection() directly, so the key takes
        // the widget's own route to a test.
        m_configWidget->requestTest();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace Tillora::UI::Dialogs
