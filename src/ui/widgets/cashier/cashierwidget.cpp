#include "ui/widgets/cashier/cashierwidget.h"

#include "config/configmanager.h"
#include "services/config/settingsservice.h"
#include "ui/dialogs/managerapprovaldialog.h"
#include "utils/logger.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace Tillora::UI::Widgets {

namespace {
constexpr int LogoMaxWidth = 160;
constexpr int LogoMaxHeight = 80;
}

CashierWidget::CashierWidget(QWidget *parent, int tabId)
    : QWidget(parent)
    , m_tabId(tabId)
{
    setObjectName(QStringLiteral("CashierWidget_%1").arg(tabId));
    auto *layout = new QVBoxLayout(this);
    m_logoLabel = new QLabel(this);
    m_logoLabel->setObjectName(QStringLiteral("cashierLogoLabel"));
    m_logoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_logoLabel);
    layout->addStretch();
    updateLogo();
}

void CashierWidget::updateLogo()
{
    Services::Config::SettingsService settings(Config::ConfigManager::instance());
    const QImage image = settings.getLogoImage();
    if (image.isNull()) {
        m_logoLabel->clear();
        m_logoLabel->hide();
        return;
    }
    m_logoLabel->setPixmap(
        QPixmap::fromImage(image.scaled(LogoMaxWidth, LogoMaxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_logoLabel->show();
}

bool CashierWidget::requestClose()
{
    QString managerName;
    if (!Dialogs::ManagerApprovalDialog::requestApproval(tr("Close cashier tab"), managerName, this)) {
        Utils::Logger::instance()->info(
            QStringLiteral("CashierWidget::requestClose - Closing tab %1 not approved").arg(m_tabId));
        return false;
    }
    Utils::Logger::instance()->info(
        QStringLiteral("CashierWidget::requestClose - Closing tab %1 approved by '%2'").arg(m_tabId).arg(managerName));
    return true;
}

} // namespace Tillora::UI::Widgets
