#pragma once

#include <QDialog>

namespace Tillora::UI::Widgets {
class SettingsWidget;
}

namespace Tillora::UI::Dialogs {

// The settings screen as a window of its own. Escape closes it as accepted:
// everything was already saved (or not) by the screen's own button.
class SettingsDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget *parent = nullptr);

    Widgets::SettingsWidget *settingsWidget() const { return m_settingsWidget; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void onSettingsChanged();

private:
    void setupUI();

    Widgets::SettingsWidget *m_settingsWidget = nullptr;
};

} // namespace Tillora::UI::Dialogs
