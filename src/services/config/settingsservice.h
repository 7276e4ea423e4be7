#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariant>

namespace Tillora::Config {
class ConfigManager;
class Settings;
} // namespace Tillora::Config

namespace Tillora::Services::Config {

// Typed view of every setting under "settings/" and "application/": getters
// with fixed defaults, setters and grouped saves (each syncs the store before
// it returns), derived printer values, the logo files in the "images" folder
// and the caches of the middleware's store and company data.
// Holds no values itself: cheap to create wherever settings are needed, and
// every object over the same ConfigManager sees the same values at once.
class SettingsService final : public QObject
{
    Q_OBJECT
public:
    explicit SettingsService(Tillora::Config::ConfigManager *config, QObject *parent = nullptr);

    // Locale
    QString getLanguage() const;
    QString getDateFormat() const;
    QString getTimeFormat() const;
    QString getCurrencyFormat() const;
    QString getNumberFormat() const;

    // Printer
    QString getPrinterName() const;
    int getEscPosPaperWidth() const;
    bool getEscPosAutoCut() const;
    int getEscPosPrintDensity() const;
    int getEscPosCharsPerLine() const;
    QString getEscPosMechanism() const;
    int getEscPosExtraLineFeed() const;
    QString getCompressedItemsMode() const;
    bool getChunkedPrintEnabled() const;
    int getChunkedPrintLines() const;
    int getChunkedPrintDelayMs() const;
    int getChunkedPrintDotMatrixLines() const;
    int getChunkedPrintDotMatrixDelayMs() const;
    QString getCashierPrinter() const;
    bool isCashierDisplayEnabled() const;

    // Receipt
    bool shouldPrintCustomerCopy() const;
    bool shouldPrintMerchantCopy() const;
    bool shouldAutoPrintOnPayment() const;
    QString getReceiptFooterText() const;

    // Customer display
    QString getCustomerDisplayDevice() const;
    int getCustomerDisplayLines() const;
    int getCustomerDisplayCharsPerLine() const;
    int getCustomerDisplayBrightness() const;
    QString getCustomerDisplayWelcomeLine1() const;
    QString getCustomerDisplayWelcomeLine2() const;

    // Push channel and fingerprint reader
    bool isWebSocketEnabled() const;
    QString getFingerprintDevice() const;
    QString getFingerprintBackendUrl() const;

    // Store and company ("application/")
    QString getAppName() const;
    QString getAppSubtitle() const;
    QString getAddress() const; // the same value as the subtitle
    int getTaxId() const;
    QString getLogoPath() const; // resolved to an existing file, else empty
    // The stored logo; a null image when there is none or it does not load.
    QImage getLogoImage() const;
    QString getCompanyName() const;
    QString getBranchName() const;
    QString getCompanyNpwp() const;
    QString getCompanyAddress() const;
    QString getBranchAddress() const;
    QString getBranchPhone() const;

    // Single setters
    void setEscPosCharsPerLine(int charsPerLine);
    void setEscPosExtraLineFeed(int lines);
    void setChunkedPrintEnabled(bool enabled);
    void setChunkedPrintLines(int lines);
    void setChunkedPrintDelayMs(int delayMs);
    void setEscPosMechanism(const QString &mechanism);
    void setCompressedItemsMode(const QString &mode);
    void setReceiptFooterText(const QString &text); // syncs, does not emit settingsSaved
    void setTaxId(int taxId);                       // syncs, does not emit settingsSaved

    // Grouped saves
    void saveLocaleSettings(const QString &language, const QString &dateFormat, const QString &timeFormat,
                            const QString &currencyFormat, const QString &numberFormat);
    void savePrinterSettings(const QString &printerName, int paperWidth, bool autoCut, int printDensity,
                             int charsPerLine);
    void saveReceiptSettings(const QString &printerName, bool printCustomerCopy, bool printMerchantCopy,
                             bool autoPrintOnPayment, const QString &footerText);
    void saveCustomerDisplaySettings(const QString &device, int lines, int charsPerLine, int brightness,
                                     const QString &welcomeLine1, const QString &welcomeLine2);
    void saveWebSocketSettings(bool enabled);
    void saveFingerprintSettings(const QString &device, const QString &backendUrl);
    // The machine id and name are accepted and not stored: the machine is the current session's.
    void saveApplicationSettings(const QString &name, const QString &subtitle, int taxId, int machineId,
                                 const QString &logoPath, const QString &machineName);

    // Derived values
    int resolveCharsPerLine() const;
    bool isDotMatrixPrinter() const;
    bool resolveCompressedItems(bool templateWantsCompressed) const;
    int getMachineId() const;
    QString getMachineName() const;
    QString getDataDirectory() const;
    QString copyLogoToDataDirectory(const QString &sourcePath) const;
    QString getAbsoluteLogoPath(const QString &path) const;

    // Middleware data
    void cacheAppSettingsFromMiddleware(const QString &name, const QString &subtitle, const QString &address,
                                        const QByteArray &logoData);
    void cacheCompanyBranchSettings(const QString &companyName, const QString &branchName,
                                    const QString &companyNpwp, const QString &companyAddress,
                                    const QString &branchAddress, const QString &branchPhone);

    static constexpr const char *CachedLogoFileName = "cached_logo.png";

signals:
    void settingsSaved();

private:
    Tillora::Config::Settings *store() const;
    QVariant read(const QString &key, const QVariant &defaultValue) const;
    QString readText(const QString &key, const QString &defaultValue = QString()) const;
    int readInt(const QString &key, int defaultValue) const;
    bool readBool(const QString &key, bool defaultValue) const;
    // Writes one key and finishes like every single setter: sync, then settingsSaved when asked.
    void writeOne(const QString &key, const QVariant &value, bool announce);
    void finish(Tillora::Config::Settings *settings, bool announce);

    Tillora::Config::ConfigManager *m_config;
};

} // namespace Tillora::Services::Config
