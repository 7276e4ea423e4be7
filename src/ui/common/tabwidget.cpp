/*
 * A tab container with window-wide keys, close buttons and pages that may refuse to close.
 * Containers register their window with one TabNavigation object, which owns the navigation keys
 * and picks the container that acts when a key is pressed; Root containers also see to one close
 * key per window. newTab() builds pages through the factory from setNewWidgetFunc(): a Root
 * container adds the page at once, a Cashier container shows a placeholder and swaps the page in
 * on a later event loop turn. Close requests pass through onTabCloseRequested(), which asks the
 * page first, and end in removeTabInternal(), which deletes it.
 */
#include "ui/common/tabwidget.h"

#include "ui/common/stylemanager.h"
#include "ui/common/tabcloseablewidget.h"
#include "utils/logger.h"
#include "ui/common/plainmessagebox.h"

#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace Tillora::UI::Widgets {

namespace {

using Utils::Logger;

// attach() finds the navigation object by this name and casts it without a check, so no other
// direct child of a window may carry it.
const char *const kNavigationHostName = "TabNavigationShortcuts";

// One prompt shared by all containers of the process. It starts out empty, and showWarning() then
// falls back to PlainMessageBox.
TabWidget::WarningPrompt &warningPrompt()
{
    static TabWidget::WarningPrompt prompt;
    return prompt;
}

void showWarning(QWidget *parent, const QString &title, const QString &text)
{
    if (const TabWidget::WarningPrompt &prompt = warningPrompt()) {
        prompt(parent, title, text);
        return;
    }
    PlainMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

QString colour(const char *c)
{
    return QString::fromLatin1(c);
}

// Counts the widgets from w up to the top of its parent chain, both included: 1 for a widget
// without a parent, 2 for its child, 0 for null. A greater depth within one window means more
// deeply nested.
int depthOf(const QWidget *w)
{
    int d = 0;
    for (; w; w = w->parentWidget())
        ++d;
    return d;
}

// The navigation keys of one window. Every container registers its window
// here instead of creating QShortcuts of its own: Qt drops a key that two
// shortcuts of one window share, so nested containers would lose them all.
// On a key the innermost visible container around the focus acts.
class TabNavigation final : public QObject
{
public:
    // WindowScope keys fall back to the innermost visible container when none surrounds the focus;
    // FocusScope keys then do nothing.
    enum Scope { WindowScope, FocusScope };

    // May be called any number of times for one window: the constructor, a change of parent and
    // every show do so. The navigation object is created once, and ensureKeys() adds only the keys
    // still absent.
    static void attach(QWidget *window, TabWidget::Type type)
    {
        if (!window)
            return;
        // The class has no Q_OBJECT macro, so findChild() cannot search for it by type; it is
        // looked up by name as a QObject and cast.
        auto *nav = window->findChild<QObject *>(QString::fromLatin1(kNavigationHostName),
                                                 Qt::FindDirectChildrenOnly);
        auto *self = static_cast<TabNavigation *>(nav);
        if (!self)
            self = new TabNavigation(window);
        self->ensureKeys(type);
    }

private:
    // The window is the parent, so this object dies with it and m_window needs no guard.
    explicit TabNavigation(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        setObjectName(QString::fromLatin1(kNavigationHostName));
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // A window that becomes a child widget hands its containers to the
        // new window (they register there when shown); keys left here would
        // then clash with that window's.
        if (watched == m_window && e->type() == QEvent::ParentChange && !m_window->isWindow()) {
            // The shortcuts are children of the window, not of this object, and would survive its
            // deletion; disabling them frees their keys. The deletion is deferred because this
            // object's own event filter is still running.
            m_window->removeEventFilter(this);
            for (QShortcut *s : std::as_const(m_shortcuts))
                s->setEnabled(false);
            deleteLater();
        }
        return false;
    }

    // The common keys are added for the first container of a window, the others when its first
    // Cashier container registers. A window with Root containers alone therefore leaves Ctrl+T, F7
    // and F8 free.
    void ensureKeys(TabWidget::Type type)
    {
        if (!m_common) {
            m_common = true;
            add(QKeySequence(Qt::CTRL | Qt::Key_PageDown), WindowScope, false, [](TabWidget *t) { t->nextTab(); });
            add(QKeySequence(Qt::CTRL | Qt::Key_PageUp), WindowScope, false, [](TabWidget *t) { t->prevTab(); });
            add(QKeySequence(Qt::CTRL | Qt::Key_Tab), WindowScope, false, [](TabWidget *t) { t->nextTab(); });
            add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), WindowScope, false,
                [](TabWidget *t) { t->prevTab(); });
            for (int i = 0; i < 9; ++i) {
                // i = 0 gives Alt+1 for the first tab and i = 8 gives Alt+9 for the ninth. With
                // four tabs open, Alt+5 to Alt+9 do nothing.
                add(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + i)), FocusScope, false, [i](TabWidget *t) {
                    if (i < t->count())
                        t->setCurrentIndex(i);
                });
            }
        }
        if (type == TabWidget::Cashier && !m_cashier) {
            m_cashier = true;
            add(QKeySequence(Qt::CTRL | Qt::Key_T), WindowScope, true, [](TabWidget *t) { t->newTab(); });
            add(QKeySequence(Qt::Key_F7), WindowScope, true, [](TabWidget *t) { t->prevTab(); });
            add(QKeySequence(Qt::Key_F8), WindowScope, true, [](TabWidget *t) { t->nextTab(); });
        }
    }

    void add(const QKeySequence &key, Scope scope, bool cashierOnly, std::function<void(TabWidget *)> action)
    {
        auto *shortcut = new QShortcut(key, m_window);
        shortcut->setContext(Qt::WindowShortcut);
        m_shortcuts.append(shortcut);
        // The target is looked up at each key press, so containers that were added, hidden or
        // removed since the registration are taken into account.
        connect(shortcut, &QShortcut::activated, this, [this, scope, cashierOnly, action] {
            if (TabWidget *target = findTarget(scope, cashierOnly))
                action(target);
        });
        // When two active shortcuts share a key, Qt emits this signal in place of activated(); the
        // log entry explains a key that seems dead.
        connect(shortcut, &QShortcut::activatedAmbiguously, this, [key] {
            Logger::instance()->warning(
                QStringLiteral("TabNavigation::activated - %1 is ambiguous in this window")
                    .arg(key.toString(QKeySequence::PortableText)));
        });
    }

    // Goes through the visible containers of this window once and remembers two: the deepest one
    // around the focus and the deepest one overall. Take a Root at depth 3 that holds a Cashier at
    // depth 6. With the focus inside the Cashier both surround it, and 6 wins. With the focus
    // outside both, a WindowScope key still goes to the Cashier, while a FocusScope key finds no
    // target.
    TabWidget *findTarget(Scope scope, bool cashierOnly) const
    {
        QWidget *focus = QApplication::focusWidget();
        // A focus in another window, such as a dialog, counts as no focus at all.
        if (focus && focus->window() != m_window)
            focus = nullptr;
        TabWidget *aroundFocus = nullptr;
        TabWidget *innermost = nullptr;
        int aroundDepth = -1;
        int innerDepth = -1;
        QList<TabWidget *> all = m_window->findChildren<TabWidget *>();
        if (auto *self = qobject_cast<TabWidget *>(m_window))
            all.prepend(self); // a container shown as a window of its own
        for (TabWidget *t : std::as_const(all)) {
            // findChildren() also descends into dialogs parented to this window; containers in
            // there belong to another window and are skipped.
            if (t->window() != m_window || !t->isVisible())
                continue;
            if (cashierOnly && t->type() != TabWidget::Cashier)
                continue;
            const int d = depthOf(t);
            if (focus && (t == focus || t->isAncestorOf(focus)) && d > aroundDepth) {
                aroundFocus = t;
                aroundDepth = d;
            }
            if (d > innerDepth) {
                innermost = t;
                innerDepth = d;
            }
        }
        if (scope == FocusScope)
            return aroundFocus;
        return aroundFocus ? aroundFocus : innermost;
    }

    QWidget *m_window;
    QList<QShortcut *> m_shortcuts;
    bool m_common = false;
    bool m_cashier = false;
};

// Tries the nearest container above the focus first, then the first visible Root of the window.
// Once a container has been handed the request the search ends, even if the tab stays open: with
// the focus in the first tab of a Cashier container, the key closes nothing and does not go on to
// close the surrounding Root tab.
void handleCloseShortcut(QWidget *window)
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        auto *tabs = qobject_cast<TabWidget *>(w);
        if (!tabs)
            continue;
        if (tabs->isVisible() && tabs->currentIndex() >= 0) {
            Logger::instance()->info(QStringLiteral("TabWidget::closeShortcut - Calling onTabCloseRequested for index: %1")
                                         .arg(tabs->currentIndex()));
            tabs->onTabCloseRequested(tabs->currentIndex());
            return;
        }
        // Only the nearest container is considered; if it is hidden or empty, the search moves on
        // to the Root containers and not to the next one up.
        break;
    }
    const QList<TabWidget *> all = window->findChildren<TabWidget *>();
    QList<TabWidget *> candidates = all;
    if (auto *self = qobject_cast<TabWidget *>(window))
        candidates.prepend(self);
    for (TabWidget *tabs : std::as_const(candidates)) {
        if (tabs->type() != TabWidget::Root || !tabs->isVisible())
            continue;
        Logger::instance()->info(
            QStringLiteral("TabWidget::closeShortcut - Found visible Root TabWidget - has %1 tabs").arg(tabs->count()));
        if (tabs->currentIndex() < 0) {
            Logger::instance()->warning(QStringLiteral("TabWidget::closeShortcut - No current tab to close"));
            return;
        }
        Logger::instance()->info(QStringLiteral("TabWidget::closeShortcut - Calling onTabCloseRequested for index: %1")
                                     .arg(tabs->currentIndex()));
        tabs->onTabCloseRequested(tabs->currentIndex());
        return;
    }
    Logger::instance()->warning(QStringLiteral("TabWidget::closeShortcut - No visible TabWidget found in window"));
}

} // namespace

TabWidget::TabWidget(QWidget *parent)
    : TabWidget(Root, parent)
{
}

TabWidget::TabWidget(Type type, QWidget *parent)
    : QTabWidget(parent)
    , m_type(type)
{
    setupUI();
}

TabWidget::~TabWidget() = default;

// An installed prompt replaces the message box for all containers; an empty function brings the
// box back.
void TabWidget::setWarningPrompt(WarningPrompt prompt)
{
    warningPrompt() = std::move(prompt);
}

void TabWidget::setupUI()
{
    setTabsClosable(true);
    // The tab bar's own close buttons arrive here, while buttons from addCloseButton() call the
    // same slot through onCloseButtonClicked().
    connect(this, &QTabWidget::tabCloseRequested, this, &TabWidget::onTabCloseRequested);
    // Qt hides the bar while there are fewer than two tabs.
    setTabBarAutoHide(true);

    QTabBar *bar = tabBar();
    if (m_type == Root) {
        setTabPosition(QTabWidget::North);
        bar->setExpanding(false);
        bar->setUsesScrollButtons(false);
        bar->setElideMode(Qt::ElideRight);
        bar->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        setAttribute(Qt::WA_NoSystemBackground);
        setAutoFillBackground(false);
    } else {
        setTabPosition(QTabWidget::West);
        bar->setExpanding(false);
        bar->setUsesScrollButtons(false);
        bar->setElideMode(Qt::ElideRight);
        bar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    }
    applyStyling();
    setupKeyboardShortcuts();
}

// The look of a Root container depends on whether it has tabs, so finishTabChange() calls this
// again after tabs come or go. The Cashier look does not depend on the count and is set once, from
// setupUI().
void TabWidget::applyStyling()
{
    const QString border = colour(StyleManager::COLOR_BORDER);
    const QString surface = colour(StyleManager::COLOR_SURFACE);
    const QString background = colour(StyleManager::COLOR_BACKGROUND);
    const QString textSecondary = colour(StyleManager::COLOR_TEXT_SECONDARY);
    const QString primary = colour(StyleManager::COLOR_PRIMARY);

    if (m_type == Root && count() == 0) {
        setStyleSheet(QStringLiteral("QTabWidget {  background: transparent;}"
                                     "QTabWidget::pane {  border: none;  background: transparent;}"));
        return;
    }
    if (m_type == Root) {
        setStyleSheet(QStringLiteral(
                          "QTabWidget::pane {  border: 1px solid %1;  background: %2;  border-radius: 6px;}"
                          "QTabBar {  alignment: left;}"
                          "QTabWidget::tab-bar {  alignment: left;}"
                          "QTabBar::tab {  background: %3;  color: %4;  border: 1px solid %1;  border-bottom: none;"
                          "  padding: 6px 20px;  margin-right: 2px;  border-top-left-radius: 6px;"
                          "  border-top-right-radius: 6px;  font-size: 13px;  font-weight: 500;  min-height: 20px;"
                          "  max-height: 32px;}"
                          "QTabBar::tab:selected {  background: %2;  color: %5;  font-weight: 600;}"
                          "QTabBar::tab:hover:!selected {  background: %3;}"
                          "QTabBar::close-button {  subcontrol-origin: padding;  subcontrol-position: right;"
                          "  width: 20px;  height: 20px;  margin-right: 6px;  border: 1px solid transparent;"
                          "  border-radius: 3px;  background: rgba(0, 0, 0, 0.05);}"
                          "QTabBar::close-button:hover {  background-color: rgba(211, 47, 47, 0.2);"
                          "  border-color: rgba(211, 47, 47, 0.4);}"
                          "QTabBar::close-button:pressed {  background-color: rgba(211, 47, 47, 0.3);}")
                          .arg(border, surface, background, textSecondary, primary));
        return;
    }
    // With the tabs on the left side, height is the long dimension: 120 to 220px tall but at most
    // 28px wide. The close button is shrunk to nothing here, and dropOwnCloseButton() removes the
    // widget itself.
    setStyleSheet(QStringLiteral(
                      "QTabWidget::pane {  border: 1px solid %1;  background: %2;  border-radius: 6px;}"
                      "QTabBar::tab:left {  background: %3;  color: %4;  border: 1px solid %1;  border-right: none;"
                      "  padding: 6px 12px;  margin-bottom: 2px;  border-top-left-radius: 6px;"
                      "  border-bottom-left-radius: 6px;  border-top-right-radius: 0px;"
                      "  border-bottom-right-radius: 0px;  font-size: 13px;  font-weight: 500;  min-width: 20px;"
                      "  max-width: 28px;  min-height: 120px;  max-height: 220px;}"
                      "QTabBar::close-button {  image: none;  width: 0px;  height: 0px;}"
                      "QTabBar::tab:left:selected {  background: %2;  color: %5;  font-weight: 600;"
                      "  border-right: 2px solid %5;}"
                      "QTabBar::tab:left:hover:!selected {  background: %3;}")
                      .arg(border, surface, background, textSecondary, primary));
}

void TabWidget::setupKeyboardShortcuts()
{
    // During construction without a parent, window() is this widget itself; event() and
    // showEvent() register the real window later.
    TabNavigation::attach(window(), m_type);
    if (m_type == Root)
        setupCloseShortcut();
}

// Creates the close key unless the window already has a shortcut on one of its bindings. A second
// one would make the key ambiguous, and Qt would then trigger neither, so further Root containers
// in the same window rely on the first shortcut.
void TabWidget::setupCloseShortcut()
{
    QWidget *win = parentWidget() ? window() : this;
    // The platform's Close key may have several bindings (Ctrl+F4 and Ctrl+W
    // here); any shortcut on one of them counts as the window's close key.
    const QList<QKeySequence> closeKeys = QKeySequence::keyBindings(QKeySequence::Close);
    const QList<QShortcut *> existing = win->findChildren<QShortcut *>();
    for (QShortcut *s : existing) {
        const QList<QKeySequence> keys = s->keys();
        for (const QKeySequence &k : keys) {
            if (closeKeys.contains(k))
                return;
        }
    }
    auto *shortcut = new QShortcut(QKeySequence::Close, win);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setObjectName(QStringLiteral("TabCloseShortcut"));
    QStringList keyTexts;
    for (const QKeySequence &k : closeKeys)
        keyTexts.append(k.toString(QKeySequence::NativeText));
    Logger::instance()->info(
        QStringLiteral("TabWidget::setupKeyboardShortcuts - Created Ctrl+W shortcut - Key: %1, Context: WindowShortcut, "
                       "Parent: %2, Enabled: %3")
            .arg(keyTexts.join(QStringLiteral(", ")), win->objectName())
            .arg(shortcut->isEnabled() ? 1 : 0));
    QPointer<QWidget> guard(win);
    connect(shortcut, &QShortcut::activated, shortcut, [guard] {
        if (guard)
            handleCloseShortcut(guard);
    });
    connect(shortcut, &QShortcut::activatedAmbiguously, shortcut, [] {
        Logger::instance()->warning(QStringLiteral(
            "TabWidget::closeShortcut - Ctrl+W activated AMBIGUOUSLY - there might be shortcut conflict!"));
    });
}

bool TabWidget::event(QEvent *e)
{
    // ParentChange arrives after the parent has changed, so window() already names the new window.
    if (e->type() == QEvent::ParentChange)
        TabNavigation::attach(window(), m_type);
    return QTabWidget::event(e);
}

void TabWidget::showEvent(QShowEvent *e)
{
    // The window may have changed since construction (reparented pages).
    TabNavigation::attach(window(), m_type);
    QTabWidget::showEvent(e);
}

// Until a factory is set, newTab() does nothing. Pages it returns are handed over to the
// container; it may return null when no page can be made.
void TabWidget::setNewWidgetFunc(PageFactory factory)
{
    m_newWidgetFunc = std::move(factory);
}

// The guard is asked before each new tab, and false cancels it. Without a guard, tabs open freely.
void TabWidget::setNewTabGuard(NewTabGuard guard)
{
    m_newTabGuard = std::move(guard);
}

// Sets the number used in the next title: after setCounter(5) a Cashier container opens "Transaksi
// 5", then "Transaksi 6".
void TabWidget::setCounter(int counter)
{
    m_counter = counter;
}

QString TabWidget::tabText(int index) const
{
    return QTabWidget::tabText(index);
}

// Gives the tab a close button and brings it to the front. newTab() does not use this for Cashier
// tabs but calls the base class, so those get no such button.
int TabWidget::addTab(QWidget *page, const QString &title)
{
    const int index = QTabWidget::addTab(page, title);
    addCloseButton(index, StyleManager::icon(QStringLiteral("solid xmark")), 12,
                   QStringLiteral("QPushButton {  background: transparent;  border: none;  padding: 4px;}"
                                  "QPushButton:hover {  background-color: rgba(211, 47, 47, 0.1);  border-radius: 2px;}"
                                  "QPushButton:pressed {  background-color: rgba(211, 47, 47, 0.25);}"));
    setCurrentIndex(index);
    // Has to come after the tab is added: applyStyling() looks at count(), and the first tab of a
    // Root container switches it from the transparent look to the framed one.
    finishTabChange();
    return index;
}

// An icon that cannot be loaded leaves a text-only tab. The close cross differs from the other
// overload's in being red and 14 instead of 12 pixels in size.
int TabWidget::addTab(QWidget *page, const QString &title, const QString &iconName)
{
    const QIcon tabIcon = iconName.isEmpty() ? QIcon() : StyleManager::icon(iconName);
    const int index = tabIcon.isNull() ? QTabWidget::addTab(page, title) : QTabWidget::addTab(page, tabIcon, title);
    QVariantMap options;
    options.insert(QStringLiteral("color"), QColor(QStringLiteral("#D32F2F")));
    addCloseButton(index, StyleManager::icon(QStringLiteral("solid times"), options), 14,
                   QStringLiteral("QPushButton {  border: none;  background: transparent;  border-radius: 3px;}"
                                  "QPushButton:hover {  background-color: rgba(211, 47, 47, 0.15);}"
                                  "QPushButton:pressed {  background-color: rgba(211, 47, 47, 0.25);}"));
    setCurrentIndex(index);
    finishTabChange();
    return index;
}

void TabWidget::addCloseButton(int index, const QIcon &icon, int iconSize, const QString &styleSheet)
{
    QTabBar *bar = tabBar();
    if (!bar || !tabsClosable() || index < 0)
        return;
    auto *button = new QPushButton(bar);
    button->setFlat(true);
    button->setFixedSize(20, 20);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(icon);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setStyleSheet(styleSheet);
    if (icon.isNull())
        button->setText(QStringLiteral("\u00D7")); // still closable without the icon font
    // The bar's own close button would sit beside ours; ours replaces it.
    if (QWidget *old = bar->tabButton(index, QTabBar::RightSide))
        old->deleteLater();
    // The bar hides a button it replaces but does not delete it, hence the deleteLater() before
    // this call.
    bar->setTabButton(index, QTabBar::RightSide, button);
    // Captures the button and not the index, since indices shift. A button made for tab 2 sits on
    // tab 1 once tab 0 has closed, and onCloseButtonClicked() looks up its place at the click.
    connect(button, &QPushButton::clicked, this, [this, button] { onCloseButtonClicked(button); });
}

void TabWidget::onCloseButtonClicked(QPushButton *button)
{
    QTabBar *bar = tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        if (bar->tabButton(i, QTabBar::RightSide) == button) {
            Logger::instance()->info(
                QStringLiteral("TabWidget::addTab - Close button clicked for tab index: %1").arg(i));
            onTabCloseRequested(i);
            return;
        }
    }
}

void TabWidget::dropOwnCloseButton(int index)
{
    // Transaction tabs close only through the keys and the owner; the style
    // sheet shrinks the bar's own button, but some styles still paint a stub.
    QTabBar *bar = tabBar();
    if (m_type != Cashier || index < 0 || !bar)
        return;
    // The style decides on which side the bar puts its own close buttons, so the side is asked for
    // and not assumed to be the right.
    const auto side = QTabBar::ButtonPosition(bar->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, bar));
    if (QWidget *own = bar->tabButton(index, side)) {
        // A QPushButton here was set by addCloseButton() and stays. Anything else is taken off the
        // bar before its deletion, so that the bar keeps no pointer to it.
        if (!qobject_cast<QPushButton *>(own)) {
            bar->setTabButton(index, side, nullptr);
            own->deleteLater();
        }
    }
}

void TabWidget::finishTabChange()
{
    setTabBarAutoHide(true);
    if (m_type == Root)
        applyStyling();
}

// Runs from the last tab to the first, so a removal does not shift the tabs still to be visited. A
// Cashier container keeps tab 0: with three tabs open, 2 and 1 are visited. Pages that refuse stay
// open, so callers cannot count on an empty container afterwards.
void TabWidget::closeAllTabs()
{
    const int last = m_type == Cashier ? 1 : 0;
    for (int i = count() - 1; i >= last; --i) {
        // Handling events or asking a page may have closed further tabs, which can leave i beyond
        // the end.
        if (i >= count())
            continue;
        QWidget *page = widget(i);
        if (!page)
            continue;
        // TabCloseableWidget is no QObject but a second base class of the page, so dynamic_cast is
        // used to reach it from the QWidget.
        if (auto *closeable = dynamic_cast<TabCloseableWidget *>(page)) {
            setCurrentIndex(i);
            // Let the user see the tab whose page may ask before it closes.
            QApplication::processEvents();
            // Events handled just now may have closed or moved the page; it is asked only if it
            // still sits at i.
            if (i >= count() || widget(i) != page)
                continue;
            // The page has agreed, so the removal does not ask again. Its index is looked up
            // afresh because the question may have changed the tabs; a page no longer there gives
            // -1, which removes nothing.
            if (closeable->requestClose())
                removeTabInternal(indexOf(page), false);
        } else {
            removeTabInternal(i, false);
        }
    }
}

// Stops at the first page the predicate accepts. Placeholders of Cashier tabs are passed to it
// too, so it must cope with pages of other types.
bool TabWidget::isTabAvailable(const std::function<bool(QWidget *)> &predicate) const
{
    if (!predicate)
        return false;
    for (int i = 0; i < count(); ++i) {
        if (predicate(widget(i)))
            return true;
    }
    return false;
}

// Hides the non-virtual QTabWidget::removeTab(), which neither asks the page nor deletes it; a
// call through a QTabWidget pointer gets that behaviour. The rule that a Cashier container keeps
// its first tab is not applied here.
void TabWidget::removeTab(int index)
{
    removeTabInternal(index, true);
}

void TabWidget::removeCurrentTab()
{
    removeTabInternal(currentIndex(), true);
}

// An index out of range yields a null page and removes nothing. With ask false the caller has
// already settled the question.
void TabWidget::removeTabInternal(int index, bool ask)
{
    QWidget *page = widget(index);
    if (page && ask) {
        if (auto *closeable = dynamic_cast<TabCloseableWidget *>(page)) {
            if (!closeable->requestClose())
                return;
        }
    }
    if (index >= 0 && index < count()) {
        // The base class only detaches the page. It is deleted later and not at once, as one of
        // its own functions may still be on the call stack, for example when its button led to
        // this removal.
        QTabWidget::removeTab(index);
        if (page)
            page->deleteLater();
    }
    finishTabChange();
}

// The checks run from cheap to intrusive: factory, tab limit, then the guard. At the limit the
// user is thus not asked anything before being refused.
void TabWidget::newTab()
{
    if (!m_newWidgetFunc)
        return;
    if (m_type == Cashier && count() >= MaxCashierTabs) {
        showWarning(this, tr("Batas Tab Tercapai"),
                    tr("Maksimal %1 tab transaksi dapat dibuka bersamaan.\nTutup salah satu tab sebelum membuka yang "
                       "baru — ini mencegah Tillora kehabisan memori di tengah transaksi.")
                        .arg(MaxCashierTabs));
        return;
    }
    if (m_newTabGuard) {
        // The guard may run a nested event loop in which this container is deleted. self is tested
        // after the guard returns, before any member is touched again.
        const QPointer<TabWidget> self(this);
        if (!m_newTabGuard() || !self) // the guard may ask in a dialog of its own
            return;
    }
    const QString title = m_type == Cashier ? tr("Transaksi %1").arg(m_counter) : tr("Tab %1").arg(m_counter);
    // The number is used up before the factory runs. If the factory returns null for "Transaksi
    // 3", the next tab is still "Transaksi 4".
    ++m_counter;

    if (m_type == Root) {
        if (QWidget *page = m_newWidgetFunc())
            addTab(page, title);
        return;
    }

    // The placeholder is a real tab and counts towards MaxCashierTabs, so pressing Ctrl+T quickly
    // cannot get past the limit while pages are still being built.
    auto *placeholder = new QWidget(this);
    placeholder->setObjectName(QStringLiteral("CashierTabPlaceholder"));
    auto *layout = new QVBoxLayout(placeholder);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addStretch();
    auto *label = new QLabel(tr("Memuat transaksi..."), placeholder);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(StyleManager::getHelperTextStyle());
    layout->addWidget(label, 0, Qt::AlignCenter);
    layout->addStretch();

    const int index = QTabWidget::addTab(placeholder, title);
    dropOwnCloseButton(index);
    setCurrentIndex(index);
    setTabBarAutoHide(true);

    // The tab may be closed before the timer fires; the guard is then null and no page is built.
    // With this as the timer's context, the call is dropped if the container goes first.
    QPointer<QWidget> guard(placeholder);
    // The placeholder paints first; the heavy page is built on the next turn.
    QTimer::singleShot(0, this, [this, guard, title] {
        if (guard)
            swapPlaceholder(guard, title);
    });
}

void TabWidget::swapPlaceholder(QWidget *placeholder, const QString &title)
{
    int index = indexOf(placeholder);
    if (index < 0)
        return;
    QWidget *page = m_newWidgetFunc ? m_newWidgetFunc() : nullptr;
    // The factory may have changed the tabs; find the placeholder again.
    index = indexOf(placeholder);
    // The tab was closed while its page was being built, so the new page has no place and is
    // discarded.
    if (index < 0) {
        if (page)
            page->deleteLater();
        return;
    }
    // Without a page the placeholder tab goes too, so no tab is left loading for ever.
    if (!page) {
        removeTabInternal(index, false);
        return;
    }
    // The page takes over the placeholder's index and title, so the tab keeps its place in the
    // bar. Removing the placeholder moves the selection to another tab, which is why the new page
    // is selected again below.
    QTabWidget::removeTab(index);
    placeholder->deleteLater();
    QTabWidget::insertTab(index, page, title);
    dropOwnCloseButton(index);
    setCurrentIndex(index);
    setTabBarAutoHide(true);
}

void TabWidget::nextTab()
{
    const int n = count();
    if (n == 0)
        return;
    // Wraps around: with three tabs and the last one current, (2 + 1) % 3 gives 0. The check for
    // no tabs also prevents a division by zero.
    setCurrentIndex((currentIndex() + 1) % n);
}

void TabWidget::prevTab()
{
    const int n = count();
    if (n == 0)
        return;
    const int current = currentIndex();
    // The first tab wraps to the last; a current index of -1 ends up there as well.
    setCurrentIndex(current <= 0 ? n - 1 : current - 1);
}

// Common entry for the bar's buttons, the buttons of addCloseButton() and the close key. The page
// is asked here, so the removal at the end runs without asking a second time.
void TabWidget::onTabCloseRequested(int index)
{
    if (m_type == Cashier && index == 0) {
        Logger::instance()->info(QStringLiteral("TabWidget::onTabCloseRequested - Cannot close first tab in Cashier type"));
        return;
    }
    if (index >= 0 && index < count()) {
        QWidget *page = widget(index);
        Logger::instance()->info(QStringLiteral("TabWidget::onTabCloseRequested - Tab - objectName: %1")
                                     .arg(page ? page->objectName() : QStringLiteral("null")));
        if (auto *closeable = dynamic_cast<TabCloseableWidget *>(page)) {
            if (!closeable->requestClose()) {
                Logger::instance()->info(
                    QStringLiteral("TabWidget::onTabCloseRequested - Tab close request denied by widget"));
                return;
            }
            Logger::instance()->info(QStringLiteral("TabWidget::onTabCloseRequested - Tab close request approved"));
        }
        // The page may have moved while it asked the user.
        index = indexOf(page);
    }
    // If the page vanished while it was asked, the index is -1 and nothing is removed.
    removeTabInternal(index, false);
}

} // namespace Tillora::UI::Widgets
