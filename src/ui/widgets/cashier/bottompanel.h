#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace Tillora::UI::Widgets::Cashier {

class InfoPanelWidget;

// The green bar along the bottom of a cashier tab: session fields and the
// gold member box on the left, the thirteen shortcut buttons over the
// information ticker on the right. It holds no sale logic: the tab writes the
// field texts, finds the buttons by object name ("customerBtn" ... "voucherBtn")
// and connects them, and toggles the button row with F11.
class BottomPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit BottomPanel(QWidget *parent = nullptr);

    void setInfo(const QString &text, const QString &detail = QString());
    // A warning of the tab in the ticker's place until the next setInfo.
    void setNotice(const QString &title, const QString &instruction);

    // A running bar with a text while the tab waits for the middleware
    // (a sale submission can take up to the 30 s time-out); hidden otherwise.
    void showBusy(const QString &text);
    void hideBusy();
    QWidget *busySign() const { return m_busySign; }

    // Shows the button row when hidden, hides it when shown.
    void toggleShortcutButtons();
    void setShortcutButtonsVisible(bool visible);
    bool isShortcutButtonsVisible() const;

    QLineEdit *sessionEdit() const { return m_sessionEdit; }
    QLineEdit *saleNumberEdit() const { return m_saleNumberEdit; }
    QLineEdit *cashierEdit() const { return m_cashierEdit; }
    QLineEdit *itemCountEdit() const { return m_itemCountEdit; }
    QLineEdit *customerEdit() const { return m_customerEdit; }
    QLabel *memberInfoLabel() const { return m_memberInfoLabel; }
    InfoPanelWidget *infoPanel() const { return m_infoPanel; }
    QWidget *shortcutButtons() const { return m_shortcutButtons; }

signals:
    // Declared for the tab's wiring; presses on the customer field reach the
    // tab through its event filter instead.
    void customerInputClicked();

private:
    QWidget *createSessionBlock();
    QWidget *createPromotionBlock();
    QWidget *createShortcutButtons(QWidget *parent);

    QLineEdit *m_sessionEdit = nullptr;
    QLineEdit *m_saleNumberEdit = nullptr;
    QLineEdit *m_cashierEdit = nullptr;
    QLineEdit *m_itemCountEdit = nullptr;
    QLineEdit *m_customerEdit = nullptr;
    QLabel *m_memberInfoLabel = nullptr;
    InfoPanelWidget *m_infoPanel = nullptr;
    QWidget *m_shortcutButtons = nullptr;
    QWidget *m_busySign = nullptr;
    QLabel *m_busyText = nullptr;
};

} // namespace Tillora::UI::Widgets::Cashier
