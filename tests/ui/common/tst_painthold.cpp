#include "support/paintcounter.h"
#include "ui/common/painthold.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>

using Tillora::UI::Common::PaintHold;

namespace {

// Runs the event loop without blocking in it, as a nested wait would, for a while.
void spinFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents();
}

} // namespace

class TestPaintHold : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(200, 100);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(!m_window->visibleRegion().isEmpty());
        QCoreApplication::processEvents();
        m_paints = std::make_unique<PaintCounter>(m_window.get());
    }
    void cleanup()
    {
        m_paints.reset();
        m_window.reset();
    }

    // Changes during the hold are painted once, after it, all together.
    void changesArePaintedOnceWhenReleased()
    {
        PaintHold hold(5000);
        hold.hold(m_window.get());
        m_window->update(QRect(0, 0, 10, 10));
        spinFor(50);
        m_window->update(QRect(100, 50, 10, 10));
        spinFor(50);
        QCOMPARE(m_paints->paints(), 0);
        hold.releaseSoon();
        QVERIFY(hold.isHolding()); // what is already posted runs first
        QTRY_COMPARE(m_paints->paints(), 1);
        QVERIFY(!hold.isHolding());
        spinFor(50);
        QCOMPARE(m_paints->paints(), 1);
        // The window paints as before once the hold is over.
        m_window->update();
        QTRY_COMPARE(m_paints->paints(), 2);
    }

    // A hold nobody releases (a slow middleware) ends by itself.
    void aHoldEndsWhenItsTimeIsUp()
    {
        PaintHold hold(100);
        hold.hold(m_window.get());
        m_window->update();
        spinFor(30);
        QCOMPARE(m_paints->paints(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_paints->paints(), 1, 2000);
        QVERIFY(!hold.isHolding());
    }

    // Whichever way the hold ends, nothing stays unpainted.
    void nothingStaysUnpainted_data()
    {
        QTest::addColumn<int>("ending");
        QTest::newRow("hold destroyed") << 0;
        QTest::newRow("hold moved to another window") << 1;
        QTest::newRow("released at once") << 2;
    }
    void nothingStaysUnpainted()
    {
        QFETCH(int, ending);
        QWidget other;
        auto hold = std::make_unique<PaintHold>(5000);
        hold->hold(m_window.get());
        m_window->update();
        spinFor(20);
        QCOMPARE(m_paints->paints(), 0);
        if (ending == 0)
            hold.reset();
        else if (ending == 1)
            hold->hold(&other);
        else
            hold->release();
        QTRY_COMPARE(m_paints->paints(), 1);
    }

private:
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<PaintCounter> m_paints;
};

QTEST_MAIN(TestPaintHold)
#include "tst_painthold.moc"
