/*
 * Gives every entry listed here one shared spelling, so the code that writes a value and the code
 * that reads it back meet on the same text. The part before the slash is the group: QSettings
 * treats "backend/url" as entry "url" in group "backend". The strings are also the format of
 * settings files already on disk, so changing one leaves the old value stored under the old name
 * and readers get their default instead.
 */
#pragma once

#include <QString>

// Names of the stored settings. Keys under "application/" live in SettingsService.
namespace Tillora::Config::Keys {

// These are namespace-scope constants with internal linkage, so each source file that includes the
// header has its own copies, set up before main() runs. Code that runs during another file's
// static initialisation should not count on them being filled yet.
const QString BACKEND_URL = QStringLiteral("backend/url");
const QString BACKEND_PORT = QStringLiteral("backend/port");
const QString BACKEND_APP_ID = QStringLiteral("backend/app_id");
const QString BACKEND_API_KEY = QStringLiteral("backend/api_key");
// The current login's token is held by ConfigManager in memory, and the receipt template sync asks
// getAccessToken() for it instead of reading this entry. Removing the bare group name "auth" from
// a QSettings store drops all entries below it at once.
const QString AUTH_ACCESS_TOKEN = QStringLiteral("auth/access_token");
const QString AUTH_REFRESH_TOKEN = QStringLiteral("auth/refresh_token");
const QString AUTH_USER_ID = QStringLiteral("auth/user_id");
const QString AUTH_USERNAME = QStringLiteral("auth/username");
const QString APP_LANGUAGE = QStringLiteral("app/language");
const QString APP_FIRST_RUN = QStringLiteral("app/first_run");
// Separate from APP_LANGUAGE: "app/language" and "settings/language" are two entries, and writing
// one leaves the other as it was.
const QString SETTINGS_LANGUAGE = QStringLiteral("settings/language");
const QString SETTINGS_DATE_FORMAT = QStringLiteral("settings/date_format");
const QString SETTINGS_TIME_FORMAT = QStringLiteral("settings/time_format");
const QString SETTINGS_CURRENCY_FORMAT = QStringLiteral("settings/currency_format");
const QString SETTINGS_NUMBER_FORMAT = QStringLiteral("settings/number_format");
const QString SETTINGS_PRINTER_NAME = QStringLiteral("settings/printer_name");
const QString SETTINGS_PRINTER_TYPE = QStringLiteral("settings/printer_type");
const QString SETTINGS_ESCPOS_PAPER_WIDTH = QStringLiteral("settings/escpos_paper_width");
const QString SETTINGS_ESCPOS_AUTO_CUT = QStringLiteral("settings/escpos_auto_cut");
const QString SETTINGS_ESCPOS_PRINT_DENSITY = QStringLiteral("settings/escpos_print_density");
const QString SETTINGS_ESCPOS_CHARS_PER_LINE = QStringLiteral("settings/escpos_chars_per_line");
const QString SETTINGS_ESCPOS_MECHANISM = QStringLiteral("settings/escpos_mechanism");
const QString SETTINGS_ESCPOS_EXTRA_LINE_FEED = QStringLiteral("settings/escpos_extra_line_feed");
const QString SETTINGS_ESCPOS_COMPRESSED_ITEMS = QStringLiteral("settings/escpos_compressed_items");
const QString SETTINGS_CHUNKED_PRINT_ENABLED = QStringLiteral("settings/chunked_print_enabled");
const QString SETTINGS_CHUNKED_PRINT_LINES = QStringLiteral("settings/chunked_print_lines");
const QString SETTINGS_CHUNKED_PRINT_DELAY_MS = QStringLiteral("settings/chunked_print_delay_ms");
const QString SETTINGS_CHUNKED_PRINT_DM_LINES = QStringLiteral("settings/chunked_print_dm_lines");
const QString SETTINGS_CHUNKED_PRINT_DM_DELAY_MS = QStringLiteral("settings/chunked_print_dm_delay_ms");
const QString SETTINGS_CASHIER_PRINTER = QStringLiteral("settings/cashier_printer");
const QString SETTINGS_CASHIER_DISPLAY_ENABLED = QStringLiteral("settings/cashier_display_enabled");
const QString SETTINGS_PRINT_CUSTOMER_COPY = QStringLiteral("settings/print_customer_copy");
const QString SETTINGS_PRINT_MERCHANT_COPY = QStringLiteral("settings/print_merchant_copy");
const QString SETTINGS_AUTO_PRINT_ON_PAYMENT = QStringLiteral("settings/auto_print_on_payment");
const QString SETTINGS_RECEIPT_FOOTER_TEXT = QStringLiteral("settings/receipt_footer_text");
// Holds the template as compact JSON text, not as a map; Application writes it after a successful
// fetch and leaves the former text in place when the fetch fails or brings an empty template.
const QString SETTINGS_RECEIPT_TEMPLATE = QStringLiteral("settings/receipt_template");
const QString SETTINGS_CUSTOMER_DISPLAY_DEVICE = QStringLiteral("settings/customer_display_device");
const QString SETTINGS_CUSTOMER_DISPLAY_LINES = QStringLiteral("settings/customer_display_lines");
const QString SETTINGS_CUSTOMER_DISPLAY_CHARS_PER_LINE = QStringLiteral("settings/customer_display_chars_per_line");
const QString SETTINGS_CUSTOMER_DISPLAY_BRIGHTNESS = QStringLiteral("settings/customer_display_brightness");
const QString SETTINGS_CUSTOMER_DISPLAY_WELCOME_LINE1 = QStringLiteral("settings/customer_display_welcome_line1");
const QString SETTINGS_CUSTOMER_DISPLAY_WELCOME_LINE2 = QStringLiteral("settings/customer_display_welcome_line2");
const QString SETTINGS_WEBSOCKET_ENABLED = QStringLiteral("settings/websocket_enabled");
const QString SETTINGS_FINGERPRINT_DEVICE = QStringLiteral("settings/fingerprint_device");
const QString SETTINGS_FINGERPRINT_BACKEND_URL = QStringLiteral("settings/fingerprint_backend_url");
const QString SETTINGS_EDC_ENABLED = QStringLiteral("settings/edc_enabled");
// Removing this entry leaves the "_unreadable" one alone, since QSettings removes sub-entries by
// slash, not by common prefix.
const QString SETTINGS_EDC_PROFILES = QStringLiteral("settings/edc_profiles");
// A stored profile list that could not be read, kept aside before a save replaces it.
const QString SETTINGS_EDC_PROFILES_UNREADABLE = QStringLiteral("settings/edc_profiles_unreadable");
// Terminal charges whose outcome nobody has confirmed yet, per profile id.
const QString SETTINGS_EDC_UNRESOLVED_PAYMENTS = QStringLiteral("settings/edc_unresolved_payments");

} // namespace Tillora::Config::Keys
