#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace Tillora::UI::Widgets {

// The form of the backend configuration dialog: server URL, port, app id and
// API key (password echo), two status boxes and the Test and Save buttons.
// It only emits requests; ConfigDialog validates, tests and saves.
class ConfigWidget final : public QWidget
{
    Q_OBJECT
public:
    explicit ConfigWidget(QWidget *parent = nullptr);

    QString backendUrl() const;
    int backendPort() const;
    QString appId() const;
    QString apiKey() const;

    void setBackendUrl(const QString &url);
    void setBackendPort(int port);
    void setAppId(const QString &appId);
    void setApiKey(const QString &apiKey);

    void setError(const QString &text);
    void setSuccess(const QString &text);
    void clearError();
    void clearSuccess();
    void setLoading(bool loading);
    // Runs the connection test as the button does (F5 in the dialog).
    void requestTest();

    QString errorText() const;
    QString successText() const;
    bool isErrorVisible() const;
    bool isSuccessVisible() const;

signals:
    void testConnectionRequested();
    void saveRequested();

public slots:
    void onTestClicked();
    void onSaveClicked();

private:
    void setupUI();
    void adjustToContent();

    QLineEdit *m_urlEdit = nullptr;
    QSpinBox *m_portSpin = nullptr;
    QLineEdit *m_appIdEdit = nullptr;
    QLineEdit *m_apiKeyEdit = nullptr;
    QPushButton *m_testButton = nullptr;
    QPushButton *m_saveButton = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_errorLabel = nullptr;
    QLabel *m_successLabel = nullptr;
};

} // namespace Tillora::UI::Widgets
