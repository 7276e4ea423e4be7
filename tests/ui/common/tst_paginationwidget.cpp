/*
 * Drives a PaginationWidget through its buttons, spin box and page size list, and checks what it
 * shows and which signals it sends. Pages on screen and in setCurrentPage() count from 1, while
 * pageChanged carries an index from 0, so page 4 is reported as 3. Clicks, typing and a shrinking
 * page count report the new page; setCurrentPage() and a new page size do not. The tests reach the
 * inner controls through partsOf() and read recorded signals through ints().
 */
#include "ui/common/paginationwidget.h"

#include <QtTest>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

using Tillora::UI::Widgets::PaginationWidget;

namespace {

// The pointers are borrowed from the widget, which owns the controls, so they are valid only while
// it lives. A control that was not found stays null.
struct Parts
{
    QPushButton *first = nullptr;
    QPushButton *prev = nullptr;
    QPushButton *next = nullptr;
    QPushButton *last = nullptr;
    QSpinBox *spin = nullptr;
    QComboBox *combo = nullptr;
    QLabel *count = nullptr;
};

// Buttons are told apart by their tool tips, and the page count is the last label found whose text
// is not "of". Changing a tool tip or adding a label to the widget therefore means changing this
// function too.
Parts partsOf(PaginationWidget &w)
{
    Parts p;
    for (QPushButton *b : w.findChildren<QPushButton *>()) {
        if (b->toolTip() == QLatin1String("First page"))
            p.first = b;
        else if (b->toolTip() == QLatin1String("Previous page"))
            p.prev = b;
        else if (b->toolTip() == QLatin1String("Next page"))
            p.next = b;
        else if (b->toolTip() == QLatin1String("Last page"))
            p.last = b;
    }
    p.spin = w.findChild<QSpinBox *>();
    p.combo = w.findChild<QComboBox *>();
    for (QLabel *l : w.findChildren<QLabel *>()) {
        if (l->text() != QLatin1String("of"))
            p.count = l;
    }
    return p;
}

// Keeps the first argument of each recorded signal in the order sent, so a comparison checks order
// and number as well as values.
QList<int> ints(const QSignalSpy &spy)
{
    QList<int> out;
    for (const QList<QVariant> &args : spy)
        out.append(args.at(0).toInt());
    return out;
}

} // namespace

class TestPaginationWidget : public QObject
{
    Q_OBJECT
private slots:
    void afterConstruction()
    {
        PaginationWidget w;
        const Parts p = partsOf(w);
        QVERIFY(p.first && p.prev && p.next && p.last && p.spin && p.combo && p.count);
        QCOMPARE(p.first->text(), QStringLiteral("\u00AB\u00AB"));
        QCOMPARE(p.last->text(), QStringLiteral("\u00BB\u00BB"));
        QCOMPARE(p.spin->value(), 1);
        QCOMPARE(p.count->text(), QStringLiteral("1"));
        // With a single page there is nowhere to go in either direction.
        QVERIFY(!p.first->isEnabled() && !p.prev->isEnabled() && !p.next->isEnabled() && !p.last->isEnabled());
        QCOMPARE(p.combo->count(), 4);
        QCOMPARE(p.combo->currentText(), QStringLiteral("10/page"));
        // The page sizes are read from the item data; the visible text, such as "10/page", is
        // separate.
        const QList<int> sizes{10, 25, 50, 100};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(p.combo->itemData(i).toInt(), sizes.at(i));
    }

    void maxPageAtLeastOne_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("pages");
        QTest::newRow("zero") << 0 << 1;
        QTest::newRow("negative") << -3 << 1;
        QTest::newRow("seven") << 7 << 7;
    }
    void maxPageAtLeastOne()
    {
        QFETCH(int, given);
        QFETCH(int, pages);
        PaginationWidget w;
        w.setMaxPage(given);
        // Zero and negative counts become 1, and the label and the spin box limit must follow the
        // corrected value.
        QCOMPARE(w.maxPage(), pages);
        QCOMPARE(partsOf(w).count->text(), QString::number(pages));
        QCOMPARE(partsOf(w).spin->maximum(), pages);
    }

    void nextWalksToTheEnd()
    {
        PaginationWidget w;
        // The spy is in place before setMaxPage(5), so the exact list below also proves that
        // raising the page count sends nothing.
        QSignalSpy pages(&w, &PaginationWidget::pageChanged);
        w.setMaxPage(5);
        const Parts p = partsOf(w);
        for (int i = 0; i < 3; ++i)
            p.next->click();
        QCOMPARE(ints(pages), (QList<int>{1, 2, 3}));
        QCOMPARE(p.spin->value(), 4);
        QVERIFY(p.next->isEnabled() && p.last->isEnabled());
        QVERIFY(p.first->isEnabled() && p.prev->isEnabled());
        p.next->click();
        QCOMPARE(ints(pages), (QList<int>{1, 2, 3, 4}));
        QVERIFY(!p.next->isEnabled() && !p.last->isEnabled());

        // From page 5, back one gives page 4 (index 3), then first gives index 0 and last gives
        // index 4.
        pages.clear();
        p.prev->click();
        p.first->click();
        QVERIFY(!p.first->isEnabled() && !p.prev->isEnabled());
        p.last->click();
        QCOMPARE(ints(pages), (QList<int>{3, 0, 4}));
    }

    void perPageRestartsSilently()
    {
        PaginationWidget w;
        w.setMaxPage(5);
        w.setCurrentPage(3);
        QSignalSpy pages(&w, &PaginationWidget::pageChanged);
        QSignalSpy perPage(&w, &PaginationWidget::perPageChanged);
        // Entry 2 is the size 50. The page falls from 3 to 1 without pageChanged, so a listener
        // has to start over on perPageChanged alone.
        partsOf(w).combo->setCurrentIndex(2);
        QCOMPARE(ints(perPage), QList<int>{50});
        QCOMPARE(pages.count(), 0);
        QCOMPARE(w.currentPage(), 1);
    }

    void setCurrentPageIsSilentAndClamped_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("shown");
        QTest::newRow("beyond the last") << 9 << 5;
        QTest::newRow("zero") << 0 << 1;
        QTest::newRow("negative") << -2 << 1;
        QTest::newRow("inside") << 3 << 3;
    }
    void setCurrentPageIsSilentAndClamped()
    {
        QFETCH(int, page);
        QFETCH(int, shown);
        PaginationWidget w;
        w.setMaxPage(5);
        QSignalSpy pages(&w, &PaginationWidget::pageChanged);
        w.setCurrentPage(page);
        QCOMPARE(w.currentPage(), shown);
        QCOMPARE(pages.count(), 0);
    }

    void shrinkingMovesToTheNewLastPage()
    {
        PaginationWidget w;
        w.setMaxPage(5);
        w.setCurrentPage(5);
        QSignalSpy pages(&w, &PaginationWidget::pageChanged);
        w.setMaxPage(2);
        QCOMPARE(w.currentPage(), 2);
        // Page 5 no longer exists with two pages, so the widget moves to page 2 and reports it
        // once, as index 1.
        QCOMPARE(ints(pages), QList<int>{1});
    }

    void typedPageIsReported()
    {
        PaginationWidget w;
        w.setMaxPage(5);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy pages(&w, &PaginationWidget::pageChanged);
        QSpinBox *spin = partsOf(w).spin;
        // Selecting the old text lets the typed 2 replace the 1; side by side they would make a
        // number beyond page 5. The page is reported without Enter being pressed.
        spin->selectAll();
        QTest::keyClicks(spin, QStringLiteral("2"));
        QCOMPARE(ints(pages), QList<int>{1});
    }

    void perPageFromCode_data()
    {
        QTest::addColumn<bool>("block");
        QTest::addColumn<int>("emitted");
        QTest::newRow("blocked stays quiet") << true << 0;
        QTest::newRow("unblocked reports") << false << 1;
    }
    void perPageFromCode()
    {
        QFETCH(bool, block);
        QFETCH(int, emitted);
        PaginationWidget w;
        QSignalSpy perPage(&w, &PaginationWidget::perPageChanged);
        // The argument is a position in the list, not a size: 3 picks the fourth entry, 100.
        w.setCurrentPerPage(3, block);
        QCOMPARE(w.perPage(), 100);
        QCOMPARE(perPage.count(), emitted);
        // A position past the four entries changes nothing and sends nothing, even unblocked, so
        // the signal count stays as it was.
        w.setCurrentPerPage(7, block); // no such entry
        QCOMPARE(w.perPage(), 100);
        QCOMPARE(perPage.count(), emitted);
    }
};

QTEST_MAIN(TestPaginationWidget)
#include "tst_paginationwidget.moc"
