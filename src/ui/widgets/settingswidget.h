#pragma once

#include "services/terminal/terminalpaymentservice.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace Tillora::Services::Auth {
class FingerprintService;
}
namespace Tillora::Services::Print {
class CustomerDisplayService;
}

namespace Tillora::UI {
class AppServices;
}

namespace Tillora::UI::Widgets {

class TabWidget;

// The settings screen: every user-editable setting of the checkout on eight
// tabs, one status line and one save for all of them. It keeps no values of
// its own: the constructor fills it from the settings store (and the taxes,
// receipt template and application identity from the middleware, stored at
// once), and a save writes every key back and emits settingsChanged.
class SettingsWidget : public QWidget
{
    Q_OBJECT
public:
    using DeviceLister = std::function<QStringList()>;

    // services: the application's long-lived services (update check, push
    // channel, card terminals), not owned. The second form, or a null
    // services, uses the registered ones.
    explicit SettingsWidget(AppServices *services, QWidget *parent = nullptr);
    explicit SettingsWidget(QWidget *parent = nullptr);
    ~SettingsWidget() override;

    // The services this screen works with; null when the program has none.
    AppServices *appServices() const;

    void setLoading(bool loading);
    void setError(const QString &text);
    void setSuccess(const QString &text);
    void clearError();
    void clearSuccess();

    void refreshPrinterList();
    void refreshDisplayDeviceList();

    // Replace the printer and serial-port enumerations (tests); empty functions restore them.
    static void setPrinterListerForTesting(DeviceLister lister);
    static void setDisplayDeviceListerForTesting(DeviceLister lister);

    // Device tools, update check, logo and receipt-template tools.
    // What the display test runs on the service it made (tests: a display
    // that never reports); empty restores CustomerDisplayService::testDisplay.
    using DisplayTestRunner = std::function<void(Services::Print::CustomerDisplayService &, const QString &port)>;
    static void setDisplayTestRunnerForTesting(DisplayTestRunner runner);
    // The preview dialog's minimum width for a template's characters per line.
    static int receiptPreviewWidth(int charWidth);
    void updateWebSocketStatus();

signals:
    void saveRequested();
    void settingsChanged();

public slots:
    void onSaveClicked();
    void onTabChanged(int index);
    void onRefreshPrintersClicked();
    void onRefreshDisplayDevicesClicked();
    void onCheckUpdatesClicked();
    void onTilloraVersionChecked();
    void onMiddlewareVersionChecked();

    void onTestPrintClicked();
    void onDetectPrinterClicked();
    void onSyncTemplateClicked();
    void onPreviewTemplateClicked();
    void onTestDisplayClicked();
    void onTestWebSocketClicked();
    void onTestFingerprintDeviceClicked();
    void onLogoUploadClicked();
    void onLogoResetClicked();

    // The card-terminal page: profiles and one-off terminal operations. The
    // switch and every profile change are stored at once, not by the save.
    void refreshEdcTable();
    void onEdcStatusChanged(const QString &edcId, Tillora::Services::Cashier::TerminalPaymentService::Status status,
                            const QString &detail);
    void onEdcAddClicked();
    void onEdcEditClicked();
    void onEdcDeleteClicked();
    void onEdcTestClicked(const QString &edcId);
    void onEdcSettlementClicked(const QString &edcId);
    void onEdcCheckPaperClicked(const QString &edcId);
    void onEdcSettlementAllClicked();

public:
    // Waits for the terminal service's first answer that belongs to one
    // request on one profile: both signals are connected before start()
    // runs (it may fail synchronously), answers for other profiles or other
    // requests are ignored, and both connections go before a callback runs.
    // No time-out of its own: the service's terminal time-outs end it.
    void runOneShotEdcOp(const QString &edcId, std::function<void(const EcrLib::EcrTransactionResult &)> onResult,
                         std::function<void(const QString &)> onError, std::function<void()> start);

protected:
    void changeEvent(QEvent *event) override;

private:
    void setupUI();
    void retranslateFrame();
    void loadSettings();
    QGroupBox *createGroupBox(const QString &title, QWidget *parent);
    QWidget *createApplicationTab();
    QWidget *createLocaleTab();
    QWidget *createPrinterTab();
    QWidget *createCustomerDisplayTab();
    QWidget *createWebSocketTab();
    QWidget *createFingerprintTab();
    QWidget *createEdcTab();
    QWidget *createUpdateTab();

    void onTaxesLoaded(const QVariantList &taxes);
    void onAppSettingsLoaded(const QVariantMap &settings);
    void onAppSettingsLoadFailed(const QString &message);
    void showLogo(const QString &path);
    void onCharsPerLineChanged();
    void connectTools();
    // The footer in the neutral style; an empty one that was never synced as the orange hint.
    void showTemplateFooter(const QString &footer, bool synced);

    AppServices *m_services = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_subtitleLabel = nullptr;
    TabWidget *m_tabWidget = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QPushButton *m_saveButton = nullptr;
    QLabel *m_errorLabel = nullptr;
    QLabel *m_successLabel = nullptr;

    QLineEdit *m_appNameEdit = nullptr;
    QPlainTextEdit *m_appSubtitleEdit = nullptr;
    QComboBox *m_taxCombo = nullptr;
    QComboBox *m_machineCombo = nullptr;
    QPushButton *m_logoUploadButton = nullptr;
    QPushButton *m_resetLogoButton = nullptr;
    QLabel *m_logoPreview = nullptr;
    QString m_logoPath;
    // What the name and subtitle fields stand for: their texts may be placeholders.
    QString m_appName;
    QString m_appSubtitle;
    int m_storedTaxId = 0;

    QComboBox *m_languageCombo = nullptr;
    QComboBox *m_dateFormatCombo = nullptr;
    QComboBox *m_timeFormatCombo = nullptr;
    QComboBox *m_currencyFormatCombo = nullptr;
    QComboBox *m_numberFormatCombo = nullptr;

    QComboBox *m_printerCombo = nullptr;
    QPushButton *m_refreshPrintersButton = nullptr;
    QPushButton *m_detectPrinterButton = nullptr;
    QComboBox *m_charsPerLineCombo = nullptr;
    QSpinBox *m_customCharsPerLineSpin = nullptr;
    QComboBox *m_mechanismCombo = nullptr;
    QCheckBox *m_autoCutCheck = nullptr;
    QComboBox *m_itemsFontCombo = nullptr;
    QSpinBox *m_printDensitySpin = nullptr;
    QSpinBox *m_extraLineFeedSpin = nullptr;
    QCheckBox *m_printCustomerCopyCheck = nullptr;
    QCheckBox *m_printMerchantCopyCheck = nullptr;
    QCheckBox *m_autoPrintOnPaymentCheck = nullptr;
    QLabel *m_templateStatusLabel = nullptr;
    QPushButton *m_syncTemplateButton = nullptr;
    QPushButton *m_previewTemplateButton = nullptr;
    QPushButton *m_testPrintButton = nullptr;

    QComboBox *m_displayDeviceCombo = nullptr;
    QPushButton *m_refreshDisplayDevicesButton = nullptr;
    QSpinBox *m_displayLinesSpin = nullptr;
    QSpinBox *m_displayCharsPerLineSpin = nullptr;
    QSpinBox *m_displayBrightnessSpin = nullptr;
    QLineEdit *m_welcomeLine1Edit = nullptr;
    QLineEdit *m_welcomeLine2Edit = nullptr;
    QPushButton *m_testDisplayButton = nullptr;

    QCheckBox *m_webSocketEnabledCheck = nullptr;
    QPushButton *m_testWebSocketButton = nullptr;
    QLabel *m_webSocketStatusLabel = nullptr;

    QComboBox *m_fingerprintDeviceCombo = nullptr;
    QPushButton *m_testFingerprintButton = nullptr;
    Services::Auth::FingerprintService *m_fingerprintService = nullptr;

    QLabel *m_appInstalledVersionLabel = nullptr;
    QLabel *m_appAvailableVersionLabel = nullptr;
    QLabel *m_appUpdateStatusLabel = nullptr;
    QLabel *m_middlewareInstalledVersionLabel = nullptr;
    QLabel *m_middlewareAvailableVersionLabel = nullptr;
    QLabel *m_middlewareUpdateStatusLabel = nullptr;
    QLabel *m_lastUpdateCheckLabel = nullptr;
    QPushButton *m_checkUpdatesButton = nullptr;

    QCheckBox *m_edcEnabledCheck = nullptr;
    QTableWidget *m_edcTable = nullptr;
    QPushButton *m_edcAddButton = nullptr;
    QPushButton *m_edcEditButton = nullptr;
    QPushButton *m_edcDeleteButton = nullptr;
};

} // namespace Tillora::UI::Widgets
