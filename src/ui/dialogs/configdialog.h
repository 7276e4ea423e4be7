#pragma once

#include <QDialog>
#include <QPair>

namespace Tillora::Network::Http {
class HttpClient;
}
namespace Tillora::UI::Widgets {
class ConfigWidget;
}

namespace Tillora::UI::Dialogs {

// Edits the four "backend/" settings (URL, port, app id, API key), checks them
// before a save and tests the typed values against the middleware's API-key
// test. A save closes the dialog (Accepted) 500 ms after its message; the test
// never writes anything. Owns its form and a 5000 ms HTTP client of its own.
class ConfigDialog final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int TestTimeoutMs = 5000;
    static constexpr int TestDelayMs = 50;
    static constexpr int CloseAfterSaveMs = 500;

    explicit ConfigDialog(QWidget *parent = nullptr);

    Widgets::ConfigWidget *configWidget() const { return m_configWidget; }

    // The base address the program's own calls use for these typed values.
    QString buildTestUrl(const QString &url, int port) const;
    // Empty when the typed URL and port may be used, else the message to show.
    static QString validationError(const QString &url, int port);
    // Box (true: success) and text for the test's HTTP status.
    static QPair<bool, QString> testResultFor(int status);

public slots:
    void onSave();
    void onTestConnection();
    void onTestConnectionFinished(bool ok, const QString &message);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setupUI();
    void loadSettings();
    void runConnectionTest(const QString &testUrl, const QStringList &headers);

    Widgets::ConfigWidget *m_configWidget = nullptr;
    Network::Http::HttpClient *m_httpClient = nullptr;
};

} // namespace Tillora::UI::Dialogs
