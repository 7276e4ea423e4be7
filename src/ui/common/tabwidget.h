#pragma once

#include <QTabWidget>

#include <functional>

class QIcon;
class QPushButton;

namespace Tillora::UI::Widgets {

// Tab container of the main window (Root: screen tabs on top, owns the
// window's close-tab key) and of the cashier screen (Cashier: transaction tabs
// on the left, at most two, the first never closes, a new tab shows a light
// placeholder until its page is built one event-loop turn later).
//
// The container owns its pages and deletes them later when their tabs go.
// Pages implementing TabCloseableWidget are asked before their tab closes.
//
// Navigation keys (Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgUp/PgDn, F7/F8, Ctrl+T,
// Alt+1..9) are held once per window and act on the innermost visible
// container around the focus, so nested containers never make them ambiguous.
class TabWidget final : public QTabWidget
{
    Q_OBJECT
public:
    enum Type { Root = 0, Cashier = 1 };
    Q_ENUM(Type)

    static constexpr int MaxCashierTabs = 2;

    using PageFactory = std::function<QWidget *()>;
    // Asked before a new tab opens (after the tab limit); false keeps the
    // container as it is. The owner may ask the user in it.
    using NewTabGuard = std::function<bool()>;
    // Shows a warning to the user; the default is a modal QMessageBox with
    // one OK button. Replaceable from code (tests) so the limit warning does
    // not block.
    using WarningPrompt = std::function<void(QWidget *parent, const QString &title, const QString &text)>;

    explicit TabWidget(QWidget *parent = nullptr);
    explicit TabWidget(Type type, QWidget *parent = nullptr);
    ~TabWidget() override;

    Type type() const { return m_type; }
    int counter() const { return m_counter; }

    void setNewWidgetFunc(PageFactory factory);
    void setNewTabGuard(NewTabGuard guard);
    void setCounter(int counter);
    QString tabText(int index) const;

    int addTab(QWidget *page, const QString &title);
    int addTab(QWidget *page, const QString &title, const QString &iconName);
    void closeAllTabs();
    bool isTabAvailable(const std::function<bool(QWidget *)> &predicate) const;

    // An empty prompt restores the message box.
    static void setWarningPrompt(WarningPrompt prompt);

public slots:
    void removeTab(int index);
    void removeCurrentTab();
    void newTab();
    void nextTab();
    void prevTab();
    void onTabCloseRequested(int index);

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setupUI();
    void setupKeyboardShortcuts();
    void setupCloseShortcut();
    void applyStyling();
    void removeTabInternal(int index, bool ask);
    void swapPlaceholder(QWidget *placeholder, const QString &title);
    void addCloseButton(int index, const QIcon &icon, int iconSize, const QString &styleSheet);
    void onCloseButtonClicked(QPushButton *button);
    void finishTabChange();
    void dropOwnCloseButton(int index);

    Type m_type;
    int m_counter = 1;
    PageFactory m_newWidgetFunc;
    NewTabGuard m_newTabGuard;
};

} // namespace Tillora::UI::Widgets
