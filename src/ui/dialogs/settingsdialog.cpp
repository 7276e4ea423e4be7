/*
 * Puts the settings widget in a window with a Close button below it. When the widget reports
 * changed settings, the dialog loads the translation for the configured language and then
 * announces the language change to the application.
 */
#include "ui/dialogs/settingsdialog.h"

#include "config/configmanager.h"
#include "services/config/settingsservice.h"
#include "ui/appservices.h"
#include "ui/common/stylemanager.h"
#include "ui/widgets/settingswidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tillora::UI::Dialogs {

SettingsDialog::SettingsDialog(QWidget *parent)
    : QDialog(parent)
{
    setupUI();
}

void SettingsDialog::setupUI()
{
    setWindowTitle(tr("Settings"));
    setMinimumSize(900, 700);
    resize(1000, 750);
    setStyleSheet(StyleManager::getDialogStyle());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_settingsWidget = new Widgets::SettingsWidget(this);
    connect(m_settingsWidget, &Widgets::SettingsWidget::settingsChanged, this, &SettingsDialog::onSettingsChanged);
    layout->addWidget(m_settingsWidget, 1);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(24, 16, 24, 24);
    row->setSpacing(12);
    row->addStretch();
    QPushButton *close = StyleManager::createPrimaryButton(tr("Close"), this);
    // QDialog makes its buttons auto-default, so without this Enter in a settings field could
    // press Close.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(close);
    layout->addLayout(row);
}

void SettingsDialog::keyPressEvent(QKeyEvent *event)
{
    // Handled before the base class, which would reject the dialog on Escape.
    if (event->key() == Qt::Key_Escape) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SettingsDialog::onSettingsChanged()
{
    const QString language = Services::Config::SettingsService(Config::ConfigManager::instance()).getLanguage();
    // The widget may have no services; then no translation is loaded, but the event below is still
    // sent.
    if (AppServices *app = m_settingsWidget->appServices())
        app->loadTranslation(language);
    // Sent after the translator is loaded, so that texts fetched in response are already in the
    // new language. The window title was set once in setupUI(), so it is set again here.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    setWindowTitle(tr("Settings"));
}

} // namespace Tillora::UI::Dialogs
