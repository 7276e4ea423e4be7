/*
 * Reads and writes the typed settings in one shared store, works out printer values from them and
 * keeps the logo files. Getters go through read(), which asks store() for the Settings object on
 * each call, so the object itself holds no values and falls back to the defaults when there is no
 * store. Writers take the same pointer, set their keys and sync; most then emit settingsSaved so
 * that listeners can read again. A logo is stored as a bare file name inside the images folder, or
 * as a full path when it could not be copied, and getAbsoluteLogoPath() turns either form back
 * into an existing file. The machine id and name come from the active session instead of the
 * store.
 */
#include "services/config/settingsservice.h"
#include "utils/privatefiles.h"

#include "config/configmanager.h"
#include "config/keys.h"
#include "config/settings.h"
#include "services/session/sessionmanager.h"
#include "utils/logger.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QStandardPaths>

namespace Tillora::Services::Config {

namespace Keys = Tillora::Config::Keys;
using Tillora::Config::ConfigManager;
using Tillora::Config::Settings;
using Utils::Logger;

namespace {

// Keys under "application/" are spelled here only.
const QString APP_NAME = QStringLiteral("application/name");
const QString APP_SUBTITLE = QStringLiteral("application/subtitle");
const QString APP_TAX_ID = QStringLiteral("application/tax_id");
const QString APP_LOGO_PATH = QStringLiteral("application/logo_path");
const QString APP_COMPANY_NAME = QStringLiteral("application/company_name");
const QString APP_BRANCH_NAME = QStringLiteral("application/branch_name");
const QString APP_COMPANY_NPWP = QStringLiteral("application/company_npwp");
const QString APP_COMPANY_ADDRESS = QStringLiteral("application/company_address");
const QString APP_BRANCH_ADDRESS = QStringLiteral("application/branch_address");
const QString APP_BRANCH_PHONE = QStringLiteral("application/branch_phone");

// The getters apply these limits on reading, and the setters that exist for them apply them on
// writing too. A number that reached the store some other way is therefore still brought into
// range: a stored 500 for the chunk lines is read as 200.
constexpr int ExtraLineFeedMin = 0, ExtraLineFeedMax = 30;
constexpr int ChunkLinesMin = 10, ChunkLinesMax = 200;
constexpr int ChunkDelayMin = 0, ChunkDelayMax = 5000;
// The dot matrix pair has no setter here, so its limits act only when the values are read.
constexpr int DotMatrixLinesMin = 5, DotMatrixLinesMax = 100;
constexpr int DotMatrixDelayMin = 0, DotMatrixDelayMax = 8000;

// These words are compared exactly, including case. Stored text that matches none of them falls
// through to the automatic choice in isDotMatrixPrinter() or resolveCompressedItems().
const QString MECHANISM_DOTMATRIX = QStringLiteral("dotmatrix");
const QString MECHANISM_THERMAL = QStringLiteral("thermal");
const QString MODE_ON = QStringLiteral("on");
const QString MODE_OFF = QStringLiteral("off");
const QString MODE_AUTO = QStringLiteral("auto");

// A logo must be an image the printer path can load; anything else is refused.
bool isDecodableImageFile(const QString &path)
{
    QImageReader reader(path);
    // The content decides the format, so a PNG named with a .jpg suffix is still accepted and a
    // text file named .png is not.
    reader.setDecideFormatFromContent(true);
    // Reads the pixels instead of only asking whether the format is known, so a file with a good
    // header but broken data can be refused as well.
    return !reader.read().isNull();
}

} // namespace

// The manager is kept as a plain pointer and not owned, so it must outlive this object. Null is
// allowed: getters then return their defaults and writers do nothing.
SettingsService::SettingsService(ConfigManager *config, QObject *parent)
    : QObject(parent)
    , m_config(config)
{
}

// Looked up on each call and not cached. The result can be null, so every caller checks it before
// use.
Settings *SettingsService::store() const { return m_config ? m_config->settings() : nullptr; }

QVariant SettingsService::read(const QString &key, const QVariant &defaultValue) const
{
    Settings *settings = store();
    return settings ? settings->getValue(key, defaultValue) : defaultValue;
}

QString SettingsService::readText(const QString &key, const QString &defaultValue) const
{
    return read(key, defaultValue).toString();
}

// The default covers a missing store or key, not a bad value: stored text such as "abc" converts
// to 0, even where the default is 80.
int SettingsService::readInt(const QString &key, int defaultValue) const { return read(key, defaultValue).toInt(); }

bool SettingsService::readBool(const QString &key, bool defaultValue) const
{
    // Text converts by the QVariant rules: empty text, "0" and "false" give false, and other text
    // gives true.
    return read(key, defaultValue).toBool();
}

// Expects a non-null store, which the callers have already checked. The sync comes before the
// signal, so a slot that reacts to settingsSaved finds the values already written out.
void SettingsService::finish(Settings *settings, bool announce)
{
    settings->sync();
    if (announce)
        emit settingsSaved();
}

void SettingsService::writeOne(const QString &key, const QVariant &value, bool announce)
{
    Settings *settings = store();
    // Without a store the value is dropped and no signal is sent, so a listener is not told of a
    // save that did not happen.
    if (!settings)
        return;
    settings->setValue(key, value);
    finish(settings, announce);
}

// --- Locale ---------------------------------------------------------------

QString SettingsService::getLanguage() const { return readText(Keys::SETTINGS_LANGUAGE, QStringLiteral("id")); }
QString SettingsService::getDateFormat() const
{
    return readText(Keys::SETTINGS_DATE_FORMAT, QStringLiteral("dd/MM/yyyy"));
}
QString SettingsService::getTimeFormat() const { return readText(Keys::SETTINGS_TIME_FORMAT, QStringLiteral("24h")); }
QString SettingsService::getCurrencyFormat() const
{
    return readText(Keys::SETTINGS_CURRENCY_FORMAT, QStringLiteral("Rp #,##0"));
}
QString SettingsService::getNumberFormat() const
{
    return readText(Keys::SETTINGS_NUMBER_FORMAT, QStringLiteral("#,##0"));
}

// --- Printer --------------------------------------------------------------

QString SettingsService::getPrinterName() const { return readText(Keys::SETTINGS_PRINTER_NAME); }
int SettingsService::getEscPosPaperWidth() const { return readInt(Keys::SETTINGS_ESCPOS_PAPER_WIDTH, 80); }
bool SettingsService::getEscPosAutoCut() const { return readBool(Keys::SETTINGS_ESCPOS_AUTO_CUT, true); }
int SettingsService::getEscPosPrintDensity() const { return readInt(Keys::SETTINGS_ESCPOS_PRINT_DENSITY, 3); }
// 0 stands for "not set"; code that needs a usable width calls resolveCharsPerLine(), which
// derives one from the paper width.
int SettingsService::getEscPosCharsPerLine() const { return readInt(Keys::SETTINGS_ESCPOS_CHARS_PER_LINE, 0); }
// Empty by default, which leaves isDotMatrixPrinter() to decide from the characters per line.
QString SettingsService::getEscPosMechanism() const { return readText(Keys::SETTINGS_ESCPOS_MECHANISM); }

int SettingsService::getEscPosExtraLineFeed() const
{
    return qBound(ExtraLineFeedMin, readInt(Keys::SETTINGS_ESCPOS_EXTRA_LINE_FEED, 0), ExtraLineFeedMax);
}

QString SettingsService::getCompressedItemsMode() const
{
    // Returned as stored, without checking it against the three modes; resolveCompressedItems()
    // treats an unknown word like auto.
    return readText(Keys::SETTINGS_ESCPOS_COMPRESSED_ITEMS, MODE_AUTO);
}

bool SettingsService::getChunkedPrintEnabled() const { return readBool(Keys::SETTINGS_CHUNKED_PRINT_ENABLED, true); }

int SettingsService::getChunkedPrintLines() const
{
    // A stored 0 does not mean "no limit": it is raised to 10.
    return qBound(ChunkLinesMin, readInt(Keys::SETTINGS_CHUNKED_PRINT_LINES, 50), ChunkLinesMax);
}

int SettingsService::getChunkedPrintDelayMs() const
{
    // 0 is within the range here, so the pause can be turned off while chunking stays on.
    return qBound(ChunkDelayMin, readInt(Keys::SETTINGS_CHUNKED_PRINT_DELAY_MS, 1000), ChunkDelayMax);
}

int SettingsService::getChunkedPrintDotMatrixLines() const
{
    // The dot matrix values have their own keys and defaults: 15 lines and 2500 ms, against 50
    // lines and 1000 ms for the general ones.
    return qBound(DotMatrixLinesMin, readInt(Keys::SETTINGS_CHUNKED_PRINT_DM_LINES, 15), DotMatrixLinesMax);
}

int SettingsService::getChunkedPrintDotMatrixDelayMs() const
{
    return qBound(DotMatrixDelayMin, readInt(Keys::SETTINGS_CHUNKED_PRINT_DM_DELAY_MS, 2500), DotMatrixDelayMax);
}

QString SettingsService::getCashierPrinter() const
{
    // An unset or empty cashier printer falls back to the general printer name, which may itself
    // be empty.
    const QString cashier = readText(Keys::SETTINGS_CASHIER_PRINTER);
    return cashier.isEmpty() ? getPrinterName() : cashier;
}

bool SettingsService::isCashierDisplayEnabled() const
{
    return readBool(Keys::SETTINGS_CASHIER_DISPLAY_ENABLED, false);
}

// --- Receipt --------------------------------------------------------------

bool SettingsService::shouldPrintCustomerCopy() const { return readBool(Keys::SETTINGS_PRINT_CUSTOMER_COPY, true); }
bool SettingsService::shouldPrintMerchantCopy() const { return readBool(Keys::SETTINGS_PRINT_MERCHANT_COPY, true); }
bool SettingsService::shouldAutoPrintOnPayment() const
{
    return readBool(Keys::SETTINGS_AUTO_PRINT_ON_PAYMENT, false);
}
QString SettingsService::getReceiptFooterText() const { return readText(Keys::SETTINGS_RECEIPT_FOOTER_TEXT); }

// --- Customer display -----------------------------------------------------

QString SettingsService::getCustomerDisplayDevice() const { return readText(Keys::SETTINGS_CUSTOMER_DISPLAY_DEVICE); }
int SettingsService::getCustomerDisplayLines() const { return readInt(Keys::SETTINGS_CUSTOMER_DISPLAY_LINES, 2); }
int SettingsService::getCustomerDisplayCharsPerLine() const
{
    return readInt(Keys::SETTINGS_CUSTOMER_DISPLAY_CHARS_PER_LINE, 20);
}
int SettingsService::getCustomerDisplayBrightness() const
{
    return readInt(Keys::SETTINGS_CUSTOMER_DISPLAY_BRIGHTNESS, 100);
}
QString SettingsService::getCustomerDisplayWelcomeLine1() const
{
    return readText(Keys::SETTINGS_CUSTOMER_DISPLAY_WELCOME_LINE1);
}
QString SettingsService::getCustomerDisplayWelcomeLine2() const
{
    return readText(Keys::SETTINGS_CUSTOMER_DISPLAY_WELCOME_LINE2);
}

// --- Push channel, fingerprint --------------------------------------------

bool SettingsService::isWebSocketEnabled() const { return readBool(Keys::SETTINGS_WEBSOCKET_ENABLED, true); }
QString SettingsService::getFingerprintDevice() const { return readText(Keys::SETTINGS_FINGERPRINT_DEVICE); }
QString SettingsService::getFingerprintBackendUrl() const { return readText(Keys::SETTINGS_FINGERPRINT_BACKEND_URL); }

// --- Store and company ----------------------------------------------------

QString SettingsService::getAppName() const { return readText(APP_NAME); }
QString SettingsService::getAppSubtitle() const { return readText(APP_SUBTITLE); }
// cacheAppSettingsFromMiddleware() joins the address below the subtitle under one key, so this can
// return both, separated by a line break.
QString SettingsService::getAddress() const { return getAppSubtitle(); }
int SettingsService::getTaxId() const { return readInt(APP_TAX_ID, 0); }
QString SettingsService::getCompanyName() const { return readText(APP_COMPANY_NAME); }
QString SettingsService::getBranchName() const { return readText(APP_BRANCH_NAME); }
QString SettingsService::getCompanyNpwp() const { return readText(APP_COMPANY_NPWP); }
QString SettingsService::getCompanyAddress() const { return readText(APP_COMPANY_ADDRESS); }
QString SettingsService::getBranchAddress() const { return readText(APP_BRANCH_ADDRESS); }
QString SettingsService::getBranchPhone() const { return readText(APP_BRANCH_PHONE); }

QImage SettingsService::getLogoImage() const
{
    // The path is either empty or names a file that exists, so after this check only the decoding
    // can fail, and that also gives a null image.
    const QString path = getLogoPath();
    return path.isEmpty() ? QImage() : QImageReader(path).read();
}

QString SettingsService::getLogoPath() const
{
    if (!store())
        return QString();
    // Resolved again on each call, so a logo file deleted after it was saved gives an empty path
    // and a logged warning.
    return getAbsoluteLogoPath(readText(APP_LOGO_PATH));
}

// --- Single setters -------------------------------------------------------

void SettingsService::setEscPosCharsPerLine(int charsPerLine)
{
    // Stored without limits. Passing 0 or less returns control to the paper width, because
    // resolveCharsPerLine() accepts only positive values.
    writeOne(Keys::SETTINGS_ESCPOS_CHARS_PER_LINE, charsPerLine, true);
}

void SettingsService::setEscPosExtraLineFeed(int lines)
{
    // Clamped before storing, so the store holds the number that the getter will return: 45 is
    // saved as 30 and -2 as 0.
    writeOne(Keys::SETTINGS_ESCPOS_EXTRA_LINE_FEED, qBound(ExtraLineFeedMin, lines, ExtraLineFeedMax), true);
}

void SettingsService::setChunkedPrintEnabled(bool enabled)
{
    writeOne(Keys::SETTINGS_CHUNKED_PRINT_ENABLED, enabled, true);
}

void SettingsService::setChunkedPrintLines(int lines)
{
    writeOne(Keys::SETTINGS_CHUNKED_PRINT_LINES, qBound(ChunkLinesMin, lines, ChunkLinesMax), true);
}

void SettingsService::setChunkedPrintDelayMs(int delayMs)
{
    writeOne(Keys::SETTINGS_CHUNKED_PRINT_DELAY_MS, qBound(ChunkDelayMin, delayMs, ChunkDelayMax), true);
}

void SettingsService::setEscPosMechanism(const QString &mechanism)
{
    // Stored as given, with no change of case. Only the exact words "dotmatrix" and "thermal"
    // settle the matter in isDotMatrixPrinter(); empty text brings back the decision by line
    // width.
    writeOne(Keys::SETTINGS_ESCPOS_MECHANISM, mechanism, true);
}

void SettingsService::setCompressedItemsMode(const QString &mode)
{
    // Case is ignored and anything unknown becomes auto: "ON" is stored as "on", while "yes" or
    // empty text is stored as "auto".
    QString normalised = mode.toLower();
    if (normalised != MODE_ON && normalised != MODE_OFF)
        normalised = MODE_AUTO;
    writeOne(Keys::SETTINGS_ESCPOS_COMPRESSED_ITEMS, normalised, true);
}

void SettingsService::setReceiptFooterText(const QString &text)
{
    writeOne(Keys::SETTINGS_RECEIPT_FOOTER_TEXT, text, false);
}

void SettingsService::setTaxId(int taxId) { writeOne(APP_TAX_ID, taxId, false); }

// --- Grouped saves --------------------------------------------------------

void SettingsService::saveLocaleSettings(const QString &language, const QString &dateFormat,
                                         const QString &timeFormat, const QString &currencyFormat,
                                         const QString &numberFormat)
{
    Settings *settings = store();
    if (!settings)
        return;
    settings->setValue(Keys::SETTINGS_LANGUAGE, language);
    settings->setValue(Keys::SETTINGS_DATE_FORMAT, dateFormat);
    settings->setValue(Keys::SETTINGS_TIME_FORMAT, timeFormat);
    settings->setValue(Keys::SETTINGS_CURRENCY_FORMAT, currencyFormat);
    settings->setValue(Keys::SETTINGS_NUMBER_FORMAT, numberFormat);
    // One sync and one signal for the whole group, after the last key is set, so a slot on
    // settingsSaved does not meet a new language with an old date format.
    finish(settings, true);
}

void SettingsService::savePrinterSettings(const QString &printerName, int paperWidth, bool autoCut,
                                          int printDensity, int charsPerLine)
{
    Settings *settings = store();
    if (!settings)
        return;
    settings->setValue(Keys::SETTINGS_PRINTER_NAME, printerName);
    settings->setValue(Keys::SETTINGS_ESCPOS_PAPER_WIDTH, paperWidth);
    settings->setValue(Keys::SETTINGS_ESCPOS_AUTO_CUT, autoCut);
    settings->setValue(Keys::SETTINGS_ESCPOS_PRINT_DENSITY, printDensity);
    // The same key as setEscPosCharsPerLine(), so this save replaces a width set there; 0 asks for
    // the derived width.
    settings->setValue(Keys::SETTINGS_ESCPOS_CHARS_PER_LINE, charsPerLine);
    finish(settings, true);
}

void SettingsService::saveReceiptSettings(const QString &printerName, bool printCustomerCopy,
                                          bool printMerchantCopy, bool autoPrintOnPayment,
                                          const QString &footerText)
{
    Settings *settings = store();
    if (!settings)
        return;
    // Shares its key with savePrinterSettings(), so the later of the two saves decides the
    // printer, and with it the fallback in getCashierPrinter().
    settings->setValue(Keys::SETTINGS_PRINTER_NAME, printerName);
    settings->setValue(Keys::SETTINGS_PRINT_CUSTOMER_COPY, printCustomerCopy);
    settings->setValue(Keys::SETTINGS_PRINT_MERCHANT_COPY, printMerchantCopy);
    settings->setValue(Keys::SETTINGS_AUTO_PRINT_ON_PAYMENT, autoPrintOnPayment);
    settings->setValue(Keys::SETTINGS_RECEIPT_FOOTER_TEXT, footerText);
    finish(settings, true);
}

void SettingsService::saveCustomerDisplaySettings(const QString &device, int lines, int charsPerLine,
                                                  int brightness, const QString &welcomeLine1,
                                                  const QString &welcomeLine2)
{
    Settings *settings = store();
    if (!settings)
        return;
    // The numbers in this group are stored without limits, and their getters return them
    // unchanged, so the caller must pass values that fit the device.
    settings->setValue(Keys::SETTINGS_CUSTOMER_DISPLAY_DEVICE, device);
    settings->setValue(Keys::SETTINGS_CUSTOMER_DISPLAY_LINES, lines);
    settings->setValue(Keys::SETTINGS_CUSTOMER_DISPLAY_CHARS_PER_LINE, charsPerLine);
    settings->setValue(Keys::SETTINGS_CUSTOMER_DISPLAY_BRIGHTNESS, brightness);
    settings->setValue(Keys::SETTINGS_CUSTOMER_DISPLAY_WELCOME_LINE1, welcomeLine1);
    settings->setValue(Keys::SETTINGS_CUSTOMER_DISPLAY_WELCOME_LINE2, welcomeLine2);
    finish(settings, true);
}

void SettingsService::saveWebSocketSettings(bool enabled)
{
    writeOne(Keys::SETTINGS_WEBSOCKET_ENABLED, enabled, true);
}

void SettingsService::saveFingerprintSettings(const QString &device, const QString &backendUrl)
{
    Settings *settings = store();
    if (!settings)
        return;
    settings->setValue(Keys::SETTINGS_FINGERPRINT_DEVICE, device);
    settings->setValue(Keys::SETTINGS_FINGERPRINT_BACKEND_URL, backendUrl);
    finish(settings, true);
}

void SettingsService::saveApplicationSettings(const QString &name, const QString &subtitle, int taxId,
                                              int machineId, const QString &logoPath, const QString &machineName)
{
    Q_UNUSED(machineId);
    Q_UNUSED(machineName);
    Settings *settings = store();
    if (!settings)
        return;
    // These three are stored whatever happens to the logo below: a refused image keeps the old
    // logo but does not cancel the rest of the save.
    settings->setValue(APP_NAME, name);
    settings->setValue(APP_SUBTITLE, subtitle);
    settings->setValue(APP_TAX_ID, taxId);

    if (logoPath.isEmpty()) {
        settings->setValue(APP_LOGO_PATH, QString()); // clears the logo
    } else if (!isDecodableImageFile(logoPath)) {
        // Never point the receipts at something that is not an image.
        Logger::instance()->warning(
            QStringLiteral("SettingsService::saveApplicationSettings: Logo is not a readable image, keeping the previous logo: %1")
                .arg(logoPath));
    } else {
        // Starts as the original path, which remains the stored value when the copy fails. The
        // logo then depends on that file staying where it is.
        QString path = logoPath;
        const QFileInfo source(logoPath);
        // A logo already in the images folder is kept by its name: copying it
        // again would pile up timestamped copies on every save.
        const QString copied = source.absoluteDir() == QDir(getDataDirectory()) ? source.fileName()
                                                                              : copyLogoToDataDirectory(logoPath);
        // On success only the file name is stored, for example "shop.png", and
        // getAbsoluteLogoPath() later joins it to the images folder.
        if (!copied.isEmpty()) {
            path = copied;
        } else {
            Logger::instance()->warning(
                QStringLiteral("SettingsService::saveApplicationSettings: Failed to copy logo, saving original path: %1")
                    .arg(logoPath));
        }
        settings->setValue(APP_LOGO_PATH, path);
    }
    finish(settings, true);
}

// --- Derived values -------------------------------------------------------

int SettingsService::resolveCharsPerLine() const
{
    // An explicit positive width wins over anything derived from the paper.
    const int stored = getEscPosCharsPerLine();
    if (stored > 0)
        return stored;
    const int width = getEscPosPaperWidth();
    // Also catches a stored width that did not convert to a number, since readInt() gives 0 for
    // it; the result matches that of the default width of 80.
    if (width <= 0)
        return 48;
    // The widths are upper limits, tested from the smallest up, so the order matters: 57 and 58
    // give 32, while 59 to 80 give 48.
    if (width <= 58)
        return 32;
    if (width <= 80)
        return 48;
    // Wider paper scales and the fraction is cut off: 112 * 0.6 = 67.2 gives 67. Just above the
    // last step, 81 gives 48, so the result does not drop there.
    return static_cast<int>(width * 0.6);
}

bool SettingsService::isDotMatrixPrinter() const
{
    // A known mechanism decides at once; the character count is only consulted when the setting is
    // empty or unknown.
    const QString mechanism = getEscPosMechanism();
    if (mechanism == MECHANISM_DOTMATRIX)
        return true;
    if (mechanism == MECHANISM_THERMAL)
        return false;
    // Uses the resolved width, so the paper can decide too. The default 80 resolves to 48 and
    // gives false, while a width of 134 resolves to 80 characters and gives true.
    const int chars = resolveCharsPerLine();
    return chars == 33 || chars == 42 || chars == 80;
}

bool SettingsService::resolveCompressedItems(bool templateWantsCompressed) const
{
    const QString mode = getCompressedItemsMode();
    if (mode == MODE_ON)
        return true;
    if (mode == MODE_OFF)
        return false;
    // Reached for auto and for any unknown word, so the template's wish counts only when the
    // setting does not force a choice.
    return templateWantsCompressed;
}

int SettingsService::getMachineId() const
{
    // Asked on each call, so the answer follows the session as it starts and ends. Callers must
    // treat 0 as "no active session".
    const auto *manager = Session::SessionManager::instance();
    return manager->hasActiveSession() ? manager->currentSession().machineId : 0;
}

QString SettingsService::getMachineName() const
{
    const auto *manager = Session::SessionManager::instance();
    return manager->hasActiveSession() ? manager->currentSession().machineName : QString();
}

QString SettingsService::getDataDirectory() const
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The configuration folder is used only when the platform reports no application data folder.
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir dir(base);
    // Runs on each call, so even a lookup through getAbsoluteLogoPath() goes through this folder
    // step and is not a pure read.
    Utils::ensurePrivateFolder(dir.filePath(QStringLiteral("images")));
    return QFileInfo(dir.filePath(QStringLiteral("images"))).absoluteFilePath();
}

// Returns the bare file name within the images folder, not a full path, and an empty string on
// every failure. It does not check that the file is an image; saveApplicationSettings() does that
// before calling.
QString SettingsService::copyLogoToDataDirectory(const QString &sourcePath) const
{
    if (sourcePath.isEmpty())
        return QString();
    const QFileInfo source(sourcePath);
    if (!source.exists()) {
        Logger::instance()->error(
            QStringLiteral("SettingsService::copyLogoToDataDirectory: Source file does not exist: %1").arg(sourcePath));
        return QString();
    }
    const QDir dir(getDataDirectory());
    QString name = source.fileName();
    QString target = dir.filePath(name);
    // A taken name gets the current date and time, to the second, so an earlier logo is not
    // replaced. Only the last suffix is split off: "shop.v2.png" keeps "shop.v2" before the time
    // and "png" after it.
    if (QFileInfo::exists(target)) {
        name = QStringLiteral("%1_%2.%3")
                   .arg(source.completeBaseName(),
                        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")), source.suffix());
        target = dir.filePath(name);
    }
    // QFile::copy() refuses to overwrite, so if the timestamped name is taken as well, the copy
    // fails and the existing file stays as it was.
    if (!QFile::copy(sourcePath, target)) {
        Logger::instance()->error(
            QStringLiteral("SettingsService::copyLogoToDataDirectory: Failed to copy logo from %1 to %2")
                .arg(sourcePath, target));
        return QString();
    }
    // a copy keeps the source's mode; the profile's files are owner-only
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Logger::instance()->info(
        QStringLiteral("SettingsService::copyLogoToDataDirectory: Copied logo from %1 to %2").arg(sourcePath, target));
    return name;
}

QString SettingsService::getAbsoluteLogoPath(const QString &path) const
{
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    // Relative names are looked up in the images folder, not in the working directory, so the
    // result does not depend on where the program was started.
    if (info.isRelative()) {
        const QString joined = QDir(getDataDirectory()).filePath(path);
        if (QFileInfo::exists(joined))
            return QFileInfo(joined).absoluteFilePath();
        Logger::instance()->warning(
            QStringLiteral("SettingsService::getAbsoluteLogoPath: Relative path does not exist: %1 (resolved to: %2)")
                .arg(path, joined));
        // Empty means "no logo" to the callers, so a missing file costs the image but does not
        // stop them.
        return QString();
    }
    // A full path is what saveApplicationSettings() stores when copying failed; it is returned
    // unchanged while the file exists.
    if (info.exists())
        return path;
    Logger::instance()->warning(
        QStringLiteral("SettingsService::getAbsoluteLogoPath: Absolute path does not exist: %1").arg(path));
    return QString();
}

// --- Middleware data ------------------------------------------------------

void SettingsService::cacheAppSettingsFromMiddleware(const QString &name, const QString &subtitle,
                                                     const QString &address, const QByteArray &logoData)
{
    Settings *settings = store();
    if (!settings)
        return;
    settings->setValue(APP_NAME, name);
    settings->setValue(APP_SUBTITLE, subtitle);
    // The combined text replaces the plain subtitle set just above. It is built from the arguments
    // and not from the stored value, so repeated calls do not add the address twice. With an empty
    // subtitle the address stands alone, without a leading line break.
    if (!address.isEmpty()) {
        settings->setValue(APP_SUBTITLE,
                           subtitle.isEmpty() ? address : subtitle + QLatin1Char('\n') + address);
    }

    // Empty data leaves the stored logo path untouched; it does not clear the logo.
    if (!logoData.isEmpty()) {
        // The name is fixed, so each newly cached logo takes the place of the last one and copies
        // do not pile up.
        const QString target = QDir(getDataDirectory()).filePath(QLatin1String(CachedLogoFileName));
        // Decoded first and saved again below as PNG, so the cached file matches its .png name
        // whatever format the data came in.
        const QImage image = QImage::fromData(logoData);
        if (image.isNull()) {
            Logger::instance()->warning(
                QStringLiteral("SettingsService::cacheAppSettingsFromMiddleware: Failed to load logo from data"));
        } else {
            // Written aside and renamed, so a failed save leaves the earlier cached logo intact.
            QSaveFile file(target);
            // The order matters: the owner-only mode is set before any image data is written, and
            // commit() puts the file in place only after the other steps succeed. If one fails,
            // the chain stops and QSaveFile drops the temporary file when it goes out of scope.
            const bool saved = file.open(QIODevice::WriteOnly)
                && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) && image.save(&file, "PNG")
                && file.commit();
            if (saved) {
                // Set only after the commit, so the key does not point to a logo that was never
                // written. The bare name is resolved by getAbsoluteLogoPath() like that of a
                // copied logo.
                settings->setValue(APP_LOGO_PATH, QLatin1String(CachedLogoFileName));
                Logger::instance()->info(
                    QStringLiteral("SettingsService::cacheAppSettingsFromMiddleware: Logo cached to %1").arg(target));
            } else {
                Logger::instance()->warning(
                    QStringLiteral("SettingsService::cacheAppSettingsFromMiddleware: Failed to save logo to %1")
                        .arg(target));
            }
        }
    }

    // Reached even when the logo was refused or not saved, so the name and subtitle are still
    // written out and announced. As in finish(), the sync comes before the signal.
    settings->sync();
    Logger::instance()->info(
        QStringLiteral("SettingsService::cacheAppSettingsFromMiddleware: App settings cached - name=%1").arg(name));
    emit settingsSaved();
}

void SettingsService::cacheCompanyBranchSettings(const QString &companyName, const QString &branchName,
                                                 const QString &companyNpwp, const QString &companyAddress,
                                                 const QString &branchAddress, const QString &branchPhone)
{
    Settings *settings = store();
    if (!settings)
        return;
    // All six values are replaced as given, so an empty argument clears what was stored; a caller
    // with partial data must pass the old values along.
    settings->setValue(APP_COMPANY_NAME, companyName);
    settings->setValue(APP_BRANCH_NAME, branchName);
    settings->setValue(APP_COMPANY_NPWP, companyNpwp);
    settings->setValue(APP_COMPANY_ADDRESS, companyAddress);
    settings->setValue(APP_BRANCH_ADDRESS, branchAddress);
    settings->setValue(APP_BRANCH_PHONE, branchPhone);
    // Syncs without emitting settingsSaved, so code that shows these values has to read them again
    // on its own.
    settings->sync();
    Logger::instance()->info(
        QStringLiteral("SettingsService::cacheCompanyBranchSettings: company=%1, branch=%2, npwp=%3, addrLen=%4/%5, phone=%6")
            .arg(companyName, branchName, companyNpwp, QString::number(companyAddress.size()),
                 QString::number(branchAddress.size()), branchPhone));
}

} // namespace Tillora::Services::Config
