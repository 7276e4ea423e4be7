/*
 * Exercises a tab container and its empty page as a user would, through calls, clicks and key
 * presses, and checks tab counts, titles, focus targets and page lifetimes. A small page class
 * with a settable answer to close requests stands in for real content, and a factory hands such
 * pages to the container. In the transaction variant a new tab first holds a placeholder and the
 * factory runs on a later turn of the event loop, so those checks wait with the QTRY macros.
 * Warnings land in a list and made pages in a counter; both are reset before each test function or
 * data row. Keyboard tests need an active window and settled focus before the first key.
 */
#include "support/testenvironment.h"
#include "ui/common/emptytabwidget.h"
#include "ui/common/tabcloseablewidget.h"
#include "ui/common/tabwidget.h"

#include <QtTest>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTranslator>
#include <QVBoxLayout>

using Tillora::UI::Widgets::EmptyTabWidget;
using Tillora::UI::Widgets::TabCloseableWidget;
using Tillora::UI::Widgets::TabWidget;

namespace {

// A page that answers close requests as told and counts them; it holds a
// line edit so tests can put the focus inside it.
class Page final : public QWidget, public TabCloseableWidget
{
public:
    // The page agrees to close unless told otherwise, so a test passes false or calls setAllow to
    // get a refusal. The name becomes the object name, which the tests use to tell a real page
    // from the placeholder.
    explicit Page(const QString &name, bool allow = true)
        : m_edit(new QLineEdit(this))
        , m_allow(allow)
    {
        setObjectName(name);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_edit);
    }
    bool requestClose() override
    {
        // Counted before the answer is given, so refused requests show up in asked() as well.
        // Tests use this to tell "refused by the page" from "the container never asked".
        ++m_asked;
        return m_allow;
    }
    QLineEdit *edit() const { return m_edit; }
    int asked() const { return m_asked; }
    void setAllow(bool allow) { m_allow = allow; }

private:
    // Child of the page and deleted with it; the pointer is valid for as long as the page lives.
    QLineEdit *m_edit;
    bool m_allow;
    int m_asked = 0;
};

struct Warning
{
    QString title;
    QString text;
};

} // namespace

class TestTabWidget : public QObject
{
    Q_OBJECT
private:
    // Filled by the prompt installed in initTestCase, in the order the warnings are raised. A test
    // that expects no warning checks that it is empty.
    QList<Warning> m_warnings;
    // Pages made by the factory since init(). It also supplies the number in the next page's
    // object name.
    int m_made = 0;

    TabWidget::PageFactory pageFactory()
    {
        // The counter goes up before it is used, so after init() the first page is "page1" and the
        // second "page2". The lambda keeps a pointer to the test object and makes pages without a
        // parent; the container that receives one takes it over.
        return [this] { return new Page(QStringLiteral("page%1").arg(++m_made)); };
    }

    static void press(QWidget *target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(target, Qt::Key(key), mods);
    }

    // A Cashier container holding two real pages (the placeholders swapped).
    void fillCashier(TabWidget &tabs)
    {
        // The factory has to be set before newTab(): a container without one adds no tab at all,
        // as withoutFactoryNothingHappens() shows.
        tabs.setNewWidgetFunc(pageFactory());
        tabs.newTab();
        tabs.newTab();
        // Runs the event loop until both placeholders have been replaced. Page has no Q_OBJECT
        // macro, so dynamic_cast is used here and not qobject_cast. After this check callers may
        // static_cast the widgets at index 0 and 1 to Page.
        QTRY_VERIFY(dynamic_cast<Page *>(tabs.widget(0)) && dynamic_cast<Page *>(tabs.widget(1)));
    }

    // Screen tabs in a window: a cashier screen (a line edit over a filled
    // Cashier container), current, and a "promo" page. Not shown yet.
    struct NestedTabs
    {
        // Held by value and the root of the whole tree: its destruction deletes the containers and
        // pages, and the three pointers below own nothing.
        QWidget window;
        TabWidget *outer = nullptr;
        QLineEdit *screenEdit = nullptr;
        TabWidget *inner = nullptr;
    };
    void buildNested(NestedTabs &nested)
    {
        auto *layout = new QVBoxLayout(&nested.window);
        nested.outer = new TabWidget(&nested.window);
        layout->addWidget(nested.outer);
        auto *screen = new QWidget;
        auto *screenLayout = new QVBoxLayout(screen);
        nested.screenEdit = new QLineEdit(screen);
        screenLayout->addWidget(nested.screenEdit);
        nested.inner = new TabWidget(TabWidget::Cashier, screen);
        screenLayout->addWidget(nested.inner);
        nested.outer->addTab(screen, QStringLiteral("Kasir"));
        nested.outer->addTab(new Page(QStringLiteral("promo")), QStringLiteral("Promo"));
        // Adding a tab makes it current, so after "Promo" went in the outer container has to be
        // turned back to the cashier screen, which the nested tests start from.
        nested.outer->setCurrentIndex(0);
        // Leaves the inner container on index 1, the tab added last. The expected indexes in the
        // shortcut table count from there.
        fillCashier(*nested.inner);
    }

private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
        // The prompt is static and so serves all the containers of the run. This one only records
        // and returns, so reaching the tab limit does not stop a test with a box to answer. It
        // captures the test object, which has to outlive its use.
        TabWidget::setWarningPrompt([this](QWidget *, const QString &title, const QString &text) {
            m_warnings.append({title, text});
        });
    }

    // The test framework calls this before each test function and also before each data row, so
    // page names start at "page1" again and warnings never carry over.
    void init()
    {
        m_warnings.clear();
        m_made = 0;
    }

    void cashierTabsAndTheLimit()
    {
        TabWidget tabs(TabWidget::Cashier);
        QCOMPARE(tabs.tabPosition(), QTabWidget::West);
        tabs.setNewWidgetFunc(pageFactory());

        // The tab and its title are there as soon as newTab() returns, but the factory has not run
        // yet: the count is 1 while m_made is still 0.
        tabs.newTab();
        QCOMPARE(tabs.count(), 1);
        QCOMPARE(tabs.tabText(0), QStringLiteral("Transaksi 1"));
        // The placeholder shows first; the page comes one turn later.
        QCOMPARE(tabs.widget(0)->objectName(), QStringLiteral("CashierTabPlaceholder"));
        QVERIFY(tabs.widget(0)->findChild<QLabel *>()->text().contains(QStringLiteral("Memuat transaksi")));
        QCOMPARE(m_made, 0);
        // A QPointer turns null when its object is deleted, so it can show that the replaced
        // placeholder is really freed and not just taken out of the tab.
        QPointer<QWidget> placeholder = tabs.widget(0);
        QTRY_COMPARE(tabs.widget(0)->objectName(), QStringLiteral("page1"));
        QCOMPARE(tabs.tabText(0), QStringLiteral("Transaksi 1"));
        QTRY_VERIFY(placeholder.isNull());

        tabs.newTab();
        QCOMPARE(tabs.count(), 2);
        QCOMPARE(tabs.tabText(1), QStringLiteral("Transaksi 2"));
        QCOMPARE(tabs.currentIndex(), 1);
        QTRY_COMPARE(tabs.widget(1)->objectName(), QStringLiteral("page2"));
        // The counter holds the number for the next title. It starts at 1 and goes up once per new
        // tab, so two tabs bring it to 3.
        QCOMPARE(tabs.counter(), 3);
        // Transaction tabs show no close buttons of the bar's own.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(!tabs.tabBar()->tabButton(i, QTabBar::LeftSide));
            QVERIFY(!tabs.tabBar()->tabButton(i, QTabBar::RightSide));
        }

        // The third tab is over the limit of two. It raises one warning and must leave both the
        // tab count and the counter as they were, or the next title would skip a number.
        tabs.newTab();
        QCOMPARE(m_warnings.size(), 1);
        QCOMPARE(m_warnings.first().title, QStringLiteral("Batas Tab Tercapai"));
        QVERIFY(m_warnings.first().text.startsWith(QStringLiteral("Maksimal 2 tab transaksi")));
        QCOMPARE(tabs.count(), 2);
        QCOMPARE(tabs.counter(), 3);
        // Gives a postponed page creation the chance to run. Without this turn of the event loop,
        // m_made would still be 2 even if the refused tab had queued a page.
        QCoreApplication::processEvents();
        QCOMPARE(m_made, 2);
    }

    void tabBarShowsFromTwoTabs()
    {
        TabWidget tabs(TabWidget::Cashier);
        tabs.setNewWidgetFunc(pageFactory());
        // The container must be on screen first: isVisible() is false for any child of a window
        // that is not shown, so the check with one tab would prove nothing.
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        tabs.newTab();
        QTRY_COMPARE(tabs.widget(0)->objectName(), QStringLiteral("page1"));
        QVERIFY(!tabs.tabBar()->isVisible());
        tabs.newTab();
        QTRY_VERIFY(tabs.tabBar()->isVisible());
    }

    // The two types reach the same end by different ways. A cashier tab exists with its
    // placeholder until the factory returns null and is then dropped, while a root container never
    // gains a tab.
    void factoryWithoutPage_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("cashier drops its placeholder") << int(TabWidget::Cashier);
        QTest::newRow("root adds nothing") << int(TabWidget::Root);
    }
    void factoryWithoutPage()
    {
        QFETCH(int, type);
        TabWidget tabs(TabWidget::Type(type), nullptr);
        int calls = 0;
        tabs.setNewWidgetFunc([&calls]() -> QWidget * {
            ++calls;
            return nullptr;
        });
        tabs.newTab();
        QTRY_COMPARE(calls, 1);
        // Waits because a cashier container may still hold the placeholder here; for a root
        // container the count is 0 from the start.
        QTRY_COMPARE(tabs.count(), 0);
        // The number is used up even though no page came: the counter moves from 1 to 2.
        QCOMPARE(tabs.counter(), 2);
    }

    void withoutFactoryNothingHappens()
    {
        TabWidget tabs(TabWidget::Cashier);
        tabs.newTab();
        QCOMPARE(tabs.count(), 0);
        QCOMPARE(tabs.counter(), 1);
    }

    // Tries the close request, the close key and closeAllTabs() on the first transaction tab, none
    // of which may close it, and then removeTab(), which may if the page agrees.
    void firstCashierTabNeverCloses()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *root = new TabWidget(&window);
        layout->addWidget(root);
        auto *tabs = new TabWidget(TabWidget::Cashier);
        root->addTab(tabs, QStringLiteral("Kasir"));
        fillCashier(*tabs);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *first = static_cast<Page *>(tabs->widget(0));

        // The asked() count of 0 shows that the container turns this down by itself, before the
        // page is consulted.
        tabs->onTabCloseRequested(0);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(first->asked(), 0);

        // The filled container stands on index 1. The first page has to be current before its line
        // edit is visible and can take the focus.
        tabs->setCurrentIndex(0);
        first->edit()->setFocus();
        QTRY_VERIFY(first->edit()->hasFocus());
        press(first->edit(), Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(root->count(), 1); // the key did not fall through to the screen tabs

        // Closes the second tab and keeps the first, again without asking the first page.
        tabs->closeAllTabs();
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabs->widget(0), first);
        QCOMPARE(first->asked(), 0);

        // Directly removing it still asks the page first.
        first->setAllow(false);
        tabs->removeTab(0);
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(first->asked(), 1);
        first->setAllow(true);
        QPointer<QWidget> gone(first);
        // The page now agrees, so even the first tab goes and the container may become empty. The
        // page itself is deleted on a later turn of the event loop.
        tabs->removeTab(0);
        QCOMPARE(tabs->count(), 0);
        QTRY_VERIFY(gone.isNull());
    }

    // Follows the asked() count through three attempts: 1 after the refused close request, 2 after
    // closeAllTabs(), 3 after the request that succeeds. A higher final number would mean that
    // closing and removing both ask.
    void refusingPageKeepsItsTab()
    {
        TabWidget tabs(TabWidget::Cashier);
        fillCashier(tabs);
        auto *second = static_cast<Page *>(tabs.widget(1));
        second->setAllow(false);

        tabs.onTabCloseRequested(1);
        QCOMPARE(tabs.count(), 2);
        QCOMPARE(second->asked(), 1);

        tabs.closeAllTabs();
        QCOMPARE(tabs.count(), 2);
        QCOMPARE(second->asked(), 2);

        second->setAllow(true);
        QPointer<QWidget> gone(second);
        tabs.onTabCloseRequested(1);
        QCOMPARE(tabs.count(), 1);
        QCOMPARE(second->asked(), 3); // asked once, not again on removal
        QVERIFY(!gone.isNull());      // deleted later, never at once
        QTRY_VERIFY(gone.isNull());
    }

    void rootCloseButtonsAndStyle()
    {
        TabWidget tabs;
        QCOMPARE(tabs.type(), TabWidget::Root);
        // The style sheet is compared as literal text, double spaces included, so a change in its
        // formatting breaks this check. It changes with the content: one form without tabs,
        // another with tabs, and the empty form again after the last one closes.
        QVERIFY(tabs.styleSheet().contains(QStringLiteral("QTabWidget {  background: transparent;}")));
        auto *a = new Page(QStringLiteral("a"));
        auto *b = new Page(QStringLiteral("b"), false);
        tabs.addTab(a, QStringLiteral("A"));
        tabs.addTab(b, QStringLiteral("B"), QStringLiteral("solid gear"));
        QCOMPARE(tabs.currentIndex(), 1);
        QVERIFY(tabs.styleSheet().contains(QStringLiteral("QTabBar::tab:selected")));

        auto *closeB = qobject_cast<QPushButton *>(tabs.tabBar()->tabButton(1, QTabBar::RightSide));
        QVERIFY(closeB);
        QCOMPARE(closeB->size(), QSize(20, 20));
        // click() goes through the same path as a mouse click: the button finds its tab, the page
        // is asked, and b's refusal leaves both tabs in place.
        closeB->click();
        QCOMPARE(tabs.count(), 2); // b refused
        QCOMPARE(b->asked(), 1);

        auto *closeA = qobject_cast<QPushButton *>(tabs.tabBar()->tabButton(0, QTabBar::RightSide));
        QVERIFY(closeA);
        // Closing index 0 moves b down from 1 to 0. A button that remembered its index from
        // creation would then point past the end.
        closeA->click();
        QCOMPARE(tabs.count(), 1);
        QCOMPARE(tabs.widget(0), b);

        b->setAllow(true);
        // After the first tab went, b's button belongs to index 0 now.
        closeB->click();
        QCOMPARE(tabs.count(), 0);
        QVERIFY(tabs.styleSheet().contains(QStringLiteral("QTabWidget::pane {  border: none;  background: transparent;}")));
    }

    void rootNewTabTitles()
    {
        TabWidget tabs;
        tabs.setNewWidgetFunc([] { return new EmptyTabWidget(QString()); });
        // Titles continue from the counter: starting at 4, three tabs become "Tab 4", "Tab 5" and
        // "Tab 6".
        tabs.setCounter(4);
        tabs.newTab();
        tabs.newTab();
        tabs.newTab(); // no limit for screen tabs
        QCOMPARE(tabs.count(), 3);
        QCOMPARE(tabs.tabText(0), QStringLiteral("Tab 4"));
        QCOMPARE(tabs.tabText(2), QStringLiteral("Tab 6"));
        QVERIFY(m_warnings.isEmpty());
        auto *empty = qobject_cast<EmptyTabWidget *>(tabs.widget(0));
        QVERIFY(empty);
        QCOMPARE(empty->findChild<QLabel *>(QStringLiteral("EmptyTabTitle"))->text(), QStringLiteral("Empty Tab"));
    }

    void nextAndPrevWrap()
    {
        TabWidget tabs;
        for (int i = 0; i < 3; ++i)
            tabs.addTab(new QWidget, QStringLiteral("T%1").arg(i));
        // With three tabs, next from 2 wraps to 0, previous from 0 wraps to 2, and a further
        // previous is the plain step to 1.
        tabs.setCurrentIndex(2);
        tabs.nextTab();
        QCOMPARE(tabs.currentIndex(), 0);
        tabs.prevTab();
        QCOMPARE(tabs.currentIndex(), 2);
        tabs.prevTab();
        QCOMPARE(tabs.currentIndex(), 1);
    }

    void isTabAvailable()
    {
        TabWidget tabs;
        tabs.addTab(new Page(QStringLiteral("settings")), QStringLiteral("S"));
        // The predicate receives the page widgets, so a caller can look for an open screen by any
        // property it likes; here it is the object name.
        QVERIFY(tabs.isTabAvailable([](QWidget *w) { return w->objectName() == QLatin1String("settings"); }));
        QVERIFY(!tabs.isTabAvailable([](QWidget *w) { return w->objectName() == QLatin1String("promo"); }));
    }

    // Qt does not activate a shortcut when two enabled ones in the same window match the same key;
    // it reports them as ambiguous. Three containers in one window must therefore share one set of
    // shortcuts.
    void oneCloseShortcutPerWindow()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(new TabWidget(&window));
        layout->addWidget(new TabWidget(&window));
        layout->addWidget(new TabWidget(TabWidget::Cashier, &window));
        // The search covers all descendants, so it finds the shortcuts whichever widget in the
        // window is their parent.
        const QList<QShortcut *> all = window.findChildren<QShortcut *>();
        int closeKeys = 0;
        for (QShortcut *s : all) {
            if (s->keys().contains(QKeySequence(Qt::CTRL | Qt::Key_W)))
                ++closeKeys;
        }
        QCOMPARE(closeKeys, 1);
        QVERIFY(window.findChild<QShortcut *>(QStringLiteral("TabCloseShortcut")));
        // Every navigation key exists once in the window.
        QList<QKeySequence> keys;
        for (QShortcut *s : all)
            keys += s->keys();
        for (const QKeySequence &k : std::as_const(keys))
            QCOMPARE(keys.count(k), 1);
    }

    // Nested containers: the outer screen tabs hold a page with a line edit
    // and the transaction tabs. Every key must reach exactly one container.
    void shortcutsActOnTheInnermost_data()
    {
        // Each row gives the focus position, the key, and the index expected in both containers
        // afterwards. Checking both catches a key that acts twice as well as one that acts in the
        // wrong place.
        QTest::addColumn<bool>("focusInner");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<int>("innerAfter");
        QTest::addColumn<int>("outerAfter");
        const int ctrl = int(Qt::ControlModifier);
        const int alt = int(Qt::AltModifier);
        const int none = int(Qt::NoModifier);
        // Start: inner on tab 1 of 2, outer on tab 0 of 2.
        QTest::newRow("ctrl+tab inside the transactions") << true << int(Qt::Key_Tab) << ctrl << 0 << 0;
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so the row has to send that
        // key and not Key_Tab.
        QTest::newRow("ctrl+shift+tab inside the transactions")
            << true << int(Qt::Key_Backtab) << (ctrl | int(Qt::ShiftModifier)) << 0 << 0;
        // With two tabs, next and previous from index 1 both arrive at 0. The paging rows show
        // which container gets the key; the direction is covered by nextAndPrevWrap().
        QTest::newRow("ctrl+pgdn inside the transactions") << true << int(Qt::Key_PageDown) << ctrl << 0 << 0;
        QTest::newRow("ctrl+pgup inside the transactions") << true << int(Qt::Key_PageUp) << ctrl << 0 << 0;
        QTest::newRow("alt+1 inside the transactions") << true << int(Qt::Key_1) << alt << 0 << 0;
        // The inner container is already on index 1, so its expected 1 means "untouched", while
        // the outer one moves from 0 to 1.
        QTest::newRow("alt+2 outside keeps the inner") << false << int(Qt::Key_2) << alt << 1 << 1;
        QTest::newRow("alt+5 beyond the tabs does nothing") << true << int(Qt::Key_5) << alt << 1 << 0;
        // Unlike Ctrl+Tab, F7 and F8 reach the transaction tabs even when the focus is in the
        // screen's own line edit beside them.
        QTest::newRow("f7 from outside the transactions") << false << int(Qt::Key_F7) << none << 0 << 0;
        QTest::newRow("f8 from outside the transactions") << false << int(Qt::Key_F8) << none << 0 << 0;
        QTest::newRow("ctrl+tab outside switches the screens") << false << int(Qt::Key_Tab) << ctrl << 1 << 1;
    }
    void shortcutsActOnTheInnermost()
    {
        QFETCH(bool, focusInner);
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(int, innerAfter);
        QFETCH(int, outerAfter);

        NestedTabs nested;
        buildNested(nested);
        QWidget &window = nested.window;
        TabWidget *outer = nested.outer;
        QLineEdit *screenEdit = nested.screenEdit;
        TabWidget *inner = nested.inner;
        // Confirms the starting point of the table; from index 0 several rows would pass without
        // the key doing anything.
        QCOMPARE(inner->currentIndex(), 1);

        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Index 1 is the inner container's current page, so its line edit is visible and able to
        // take the focus.
        QWidget *focus = focusInner ? static_cast<Page *>(inner->widget(1))->edit() : screenEdit;
        focus->setFocus();
        QTRY_VERIFY(focus->hasFocus());

        QTest::keyClick(focus, Qt::Key(key), Qt::KeyboardModifiers(mods));
        QCOMPARE(inner->currentIndex(), innerAfter);
        QCOMPARE(outer->currentIndex(), outerAfter);
        QCOMPARE(inner->count(), 2);
    }

    // Here the container is itself the top-level window, with no parent window to carry the
    // shortcuts. F8 goes from 1 to 0, then Alt+2 selects index 1.
    void containerAsItsOwnWindow()
    {
        TabWidget tabs(TabWidget::Cashier);
        fillCashier(tabs);
        tabs.show();
        QVERIFY(QTest::qWaitForWindowActive(&tabs));
        auto *page = static_cast<Page *>(tabs.widget(1));
        page->edit()->setFocus();
        QTRY_VERIFY(page->edit()->hasFocus());
        QTest::keyClick(page->edit(), Qt::Key_F8);
        QCOMPARE(tabs.currentIndex(), 0);
        QTest::keyClick(tabs.widget(0), Qt::Key_2, Qt::AltModifier);
        QCOMPARE(tabs.currentIndex(), 1);
    }

    void ctrlTNewTransactionFromAnywhere()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *edit = new QLineEdit(&window);
        layout->addWidget(edit);
        auto *inner = new TabWidget(TabWidget::Cashier, &window);
        layout->addWidget(inner);
        inner->setNewWidgetFunc(pageFactory());
        inner->newTab();
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // The new tab can be counted at once because its placeholder is added within the key
        // press. The second Ctrl+T meets the limit of two and yields a warning in place of a tab.
        QTest::keyClick(edit, Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(inner->count(), 2);
        QTest::keyClick(edit, Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(inner->count(), 2);
        QCOMPARE(m_warnings.size(), 1);
    }

    void closeKeyClosesTheTabAroundTheFocus()
    {
        NestedTabs nested;
        buildNested(nested);
        QWidget &window = nested.window;
        TabWidget *outer = nested.outer;
        TabWidget *inner = nested.inner;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // Kept to read asked() after the tab has closed. That works because a closed page is
        // deleted later, so the pointer must not be used once the event loop has run again.
        auto *second = static_cast<Page *>(inner->widget(1));
        second->edit()->setFocus();
        QTRY_VERIFY(second->edit()->hasFocus());
        QTest::keyClick(second->edit(), Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(inner->count(), 1);
        QCOMPARE(second->asked(), 1);
        // The outer count of 2 shows that one key press closed one tab: it did not go on to close
        // the screen holding the transactions.
        QCOMPARE(outer->count(), 2);

        // Outside the transactions the key closes the current screen tab.
        outer->setCurrentIndex(1);
        auto *promo = static_cast<Page *>(outer->widget(1));
        promo->edit()->setFocus();
        QTRY_VERIFY(promo->edit()->hasFocus());
        QTest::keyClick(promo->edit(), Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(outer->count(), 1);
    }

    void reparentedContainerKeepsItsKeys()
    {
        // Built without a parent, then placed into a window: the keys must
        // follow it and stay unambiguous.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *edit = new QLineEdit(&window);
        layout->addWidget(edit);
        auto *tabs = new TabWidget(TabWidget::Cashier);
        fillCashier(*tabs);
        auto *other = new TabWidget(TabWidget::Cashier);
        // Adding to the layout gives the container the window as its new parent. The shortcuts it
        // had as a parentless widget must now work for focus anywhere in this window.
        layout->addWidget(tabs);
        layout->addWidget(other);
        // Hidden explicitly, so showing the window does not bring it up. It would compete for the
        // same keys, and F8 has to go to the container that is visible.
        other->hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(tabs->currentIndex(), 1);
        QTest::keyClick(edit, Qt::Key_F8);
        QCOMPARE(tabs->currentIndex(), 0);
    }

    void indonesianTexts()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/i18n/Tillora_id_ID.qm")));
        // Installed before the widgets are built, so that the texts they look up during
        // construction come out in Indonesian.
        QCoreApplication::installTranslator(&translator);
        EmptyTabWidget empty{QString()};
        QCOMPARE(empty.findChild<QLabel *>(QStringLiteral("EmptyTabTitle"))->text(), QStringLiteral("Tab Kosong"));
        QVERIFY(empty.findChild<QLabel *>(QStringLiteral("EmptyTabHint"))->text().startsWith(QStringLiteral("Ini ")));
        TabWidget tabs(TabWidget::Cashier);
        tabs.setNewWidgetFunc(pageFactory());
        tabs.newTab();
        QCOMPARE(tabs.tabText(0), QStringLiteral("Transaksi 1"));
        // The tests run in the order of declaration in one process, and emptyTabTexts() below
        // expects the English hint.
        QCoreApplication::removeTranslator(&translator);
    }

    void emptyTabTexts()
    {
        // A title given by the caller takes the place of the default "Empty Tab"; the hint text
        // does not depend on it.
        EmptyTabWidget titled(QStringLiteral("Promosi"));
        QCOMPARE(titled.findChild<QLabel *>(QStringLiteral("EmptyTabTitle"))->text(), QStringLiteral("Promosi"));
        QVERIFY(titled.findChild<QLabel *>(QStringLiteral("EmptyTabHint"))
                    ->text()
                    .startsWith(QStringLiteral("This is an empty tab widget placeholder.")));
        QVERIFY(titled.findChild<QLabel *>(QStringLiteral("EmptyTabTitle"))
                    ->styleSheet()
                    .contains(QStringLiteral("color: #212121;")));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc include below belongs with
// it because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestTabWidget)
#include "tst_tabwidget.moc"
