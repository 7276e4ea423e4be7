#pragma once

#include "models/session.h"

#include <QObject>

class QWidget;

namespace Tillora::Config {
class ConfigManager;
}
namespace Tillora::Network::Http {
class HttpClient;
}
namespace Tillora::Network::Api {
class ApiClient;
}
namespace Tillora::Services::Config {
class SettingsService;
}
namespace Tillora::Services::Print {
class PrintService;
}

namespace Tillora::UI::Dialogs {

// Settles a session close that the program did not see through (killed or
// crashed after the close was marked on disk, see SessionCloseMark). Run after
// a login: the middleware is asked for the marked session. Closed: the
// closing report is offered ("Cetak Struk Setoran", printing the default) and
// the mark is cleared once the printer took it or the cashier declined it.
// Still open: the cashier is told the close did not go through. No answer:
// the mark stays for the next login. Its own clients, as the close dialog.
class SessionCloseRecovery final : public QObject
{
    Q_OBJECT
public:
    enum class Result { NothingMarked, Printed, Declined, PrintPostponed, StillOpen, NotFound, NotChecked };

    explicit SessionCloseRecovery(QObject *parent = nullptr);

    // Runs the whole settling with its message boxes over `parent`; synchronous.
    Result resume(QWidget *parent);

private:
    Result offerReport(const Models::Session &closed, QWidget *parent);

    Config::ConfigManager *m_configManager = nullptr;
    Network::Http::HttpClient *m_httpClient = nullptr;
    Network::Api::ApiClient *m_apiClient = nullptr;
    Services::Config::SettingsService *m_settingsService = nullptr;
    Services::Print::PrintService *m_printService = nullptr;
};

} // namespace Tillora::UI::Dialogs
