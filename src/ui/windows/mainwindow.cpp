#include "ui/windows/mainwindow.h"

#include "core/constants.h"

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
}

MainWindow::~MainWindow() = default;

} // namespace Tillora::UI::Windows
