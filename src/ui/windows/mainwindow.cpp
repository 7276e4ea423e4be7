#include "ui/windows/mainwindow.h"

#include "core/application.h"
#include "core/constants.h"
#include "services/auth/authmanager.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Tillora::UI::Windows {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(Core::APP_NAME);
    setObjectName(QStringLiteral("mainWindow"));

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    m_statusLabel = new QLabel(tr("Waiting for the cashier to log in"), central);
    m_statusLabel->setObjectName(QStringLiteral("waitingLabel"));
    m_statusLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_statusLabel);
    setCentralWidget(central);
    resize(1024, 700);

    // Connected after Application's own reactions (it was initialized first).
    auto *auth = Services::Auth::AuthManager::instance();
    connect(auth, &Services::Auth::AuthManager::authenticated, this, &MainWindow::onAuthenticated);
    connect(auth, &Services::Auth::AuthManager::loggedOut, this, &MainWindow::onLoggedOut);
}

void MainWindow::onAuthenticated()
{
    m_statusLabel->setText(tr("Logged in as %1").arg(Services::Auth::AuthManager::instance()->currentUser().name));
    Core::Application *app = Core::Application::instance();
    app->refreshAppSettingsFromMiddleware();
    app->syncReceiptTemplateFromMiddleware();
}

void MainWindow::onLoggedOut()
{
    m_statusLabel->setText(tr("Waiting for the cashier to log in"));
}

MainWindow::~MainWindow() = default;

} // namespace Tillora::UI::Windows
