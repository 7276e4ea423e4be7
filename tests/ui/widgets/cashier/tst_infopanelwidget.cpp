/*
 * Drives a real ticker widget on screen and reads its label, scroll area and animation to check
 * how a message scrolls. A test shows the widget, gives it a text through setInfo() and compares
 * the motion with what the text and the size call for. The start that follows a show comes late,
 * from a timer, so those tests poll, while setInfo() on an exposed widget has to start the motion
 * at once. The quit test has to stay the last slot, since it takes the application through
 * aboutToQuit.
 */
#include "ui/widgets/cashier/infopanelwidget.h"

#include <QtTest>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

using Tillora::UI::Widgets::Cashier::InfoPanelWidget;

namespace {

// The ticker's inner parts, as the tests read them.
struct Ticker
{
    // The parts are looked up by type among the widget's children, so the initialiser list builds
    // the widget before the body runs. findChild() gives null when nothing matches.
    explicit Ticker(QWidget *parent = nullptr)
        : widget(std::make_unique<InfoPanelWidget>(parent))
    {
        label = widget->findChild<QLabel *>();
        area = widget->findChild<QScrollArea *>();
        animation = widget->findChild<QPropertyAnimation *>();
    }

    void showAt(const QSize &size)
    {
        widget->resize(size);
        widget->show();
    }

    bool running() const { return animation && animation->state() == QAbstractAnimation::Running; }
    // Cycles start at 0, so the end value is also the length of a cycle in pixels.
    int distance() const { return animation->endValue().toInt(); }
    int pixelSize() const { return label->font().pixelSize(); }

    // Owns the widget and, through it, the three parts below. After widget.reset() those pointers
    // dangle, so running() and the other readers must not be called.
    std::unique_ptr<InfoPanelWidget> widget;
    QLabel *label = nullptr;
    QScrollArea *area = nullptr;
    QPropertyAnimation *animation = nullptr;
};

} // namespace

class TestInfoPanelWidget : public QObject
{
    Q_OBJECT
private slots:
    // The duration is the distance at 80 px/s, at least 8000 ms and at most the largest int. 641
    // px gives 641 * 1000 / 80 = 8012.5, cut to 8012; 2000000000 px would give 25000000000 ms,
    // which does not fit.
    void cycleDuration_data()
    {
        QTest::addColumn<int>("distance");
        QTest::addColumn<int>("ms");
        QTest::newRow("300 px: the 8 s floor") << 300 << 8000;
        QTest::newRow("640 px: exactly 8 s at 80 px/s") << 640 << 8000;
        QTest::newRow("641 px: just over") << 641 << 8012;
        QTest::newRow("1600 px: 20 s") << 1600 << 20000;
        QTest::newRow("nothing to scroll") << 0 << 8000;
        QTest::newRow("an enormous text does not overflow") << 2000000000 << std::numeric_limits<int>::max();
    }
    void cycleDuration()
    {
        QFETCH(int, distance);
        QFETCH(int, ms);
        QCOMPARE(InfoPanelWidget::cycleDuration(distance), ms);
    }

    void cycleRunsOverOneTextAndGap_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("short text, wide ticker") << "Promo" << 1200;
        QTest::newRow("long text, narrow ticker")
            << "Beli 2 gratis 1 untuk semua minyak goreng kemasan 2 liter sampai akhir bulan" << 300;
    }
    void cycleRunsOverOneTextAndGap()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        Ticker ticker;
        ticker.showAt(QSize(width, 60));
        QVERIFY(QTest::qWaitForWindowExposed(ticker.widget.get()));
        ticker.widget->setInfo(text, QString());

        QVERIFY(ticker.running());
        QCOMPARE(ticker.animation->startValue().toInt(), 0);
        QCOMPARE(ticker.animation->loopCount(), -1);
        QCOMPARE(ticker.animation->duration(), InfoPanelWidget::cycleDuration(ticker.distance()));
        const QString upper = text.toUpper();
        const QFontMetrics metrics(ticker.label->font());
        // One cycle: the text and a gap of at least 100 px.
        QVERIFY(ticker.distance() >= metrics.horizontalAdvance(upper) + 100);
        // The gap is made of whole spaces, so it may overshoot 100 px, by less than two of them.
        // If a space is 12 px wide, the distance lies between the text's width + 100 and + 123.
        QVERIFY(ticker.distance() < metrics.horizontalAdvance(upper) + 100 + 2 * metrics.horizontalAdvance(QLatin1Char(' ')));
        // A scroll bar clamps values to its maximum, so a shorter range would stop the motion
        // before the end of the cycle.
        QVERIFY(ticker.area->horizontalScrollBar()->maximum() >= ticker.distance());

        // Seamless: the view at the end of a cycle is the view at its start.
        ticker.animation->stop();
        QScrollBar *bar = ticker.area->horizontalScrollBar();
        bar->setValue(0);
        const QImage start = ticker.area->viewport()->grab().toImage();
        bar->setValue(ticker.distance());
        QCOMPARE(bar->value(), ticker.distance());
        const QImage end = ticker.area->viewport()->grab().toImage();
        QVERIFY(start == end);
        // ...and not an empty view.
        bar->setValue(ticker.distance() / 2);
        // Halfway through a cycle the view must differ from the start, which rules out two equal
        // blank images. A distance below 2 is let through, since half of it is cut to 0, the start
        // itself.
        QVERIFY(ticker.area->viewport()->grab().toImage() != start || ticker.distance() < 2);
    }

    // The font takes four fifths of the height, held between 12 and 56: 40 px gives 32, 100 px
    // would give 80 and is cut to 56, 15 px gives 12.
    void fontFitsTheHeight_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("40 px high") << 40 << 32;
        QTest::newRow("100 px high: at most 56") << 100 << 56;
        QTest::newRow("15 px high: at least 12, whatever the line height") << 15 << 12;
    }
    void fontFitsTheHeight()
    {
        QFETCH(int, height);
        QFETCH(int, pixelSize);
        Ticker ticker;
        ticker.showAt(QSize(500, height));
        QVERIFY(QTest::qWaitForWindowExposed(ticker.widget.get()));
        ticker.widget->setInfo(QStringLiteral("Promo"), QString());
        QCOMPARE(ticker.area->viewport()->height(), height);
        QCOMPARE(ticker.pixelSize(), pixelSize);
        QCOMPARE(ticker.label->height(), height);
    }

    void showsTextTrimmedInCapitals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("shown");
        QTest::newRow("spaces and lower case") << "  promo minyak goreng  " << "" << "PROMO MINYAK GORENG";
        QTest::newRow("the detail is not shown") << "INFO" << "Memuat informasi promo..." << "INFO";
        QTest::newRow("spaces only empty the ticker") << "   " << "Memuat informasi promo..." << "";
        QTest::newRow("empty text empties the ticker") << "" << "" << "";
    }
    void showsTextTrimmedInCapitals()
    {
        QFETCH(QString, text);
        QFETCH(QString, detail);
        QFETCH(QString, shown);
        Ticker ticker;
        ticker.showAt(QSize(600, 60));
        QVERIFY(QTest::qWaitForWindowExposed(ticker.widget.get()));
        // A message is already running, so the rows with an empty result have something to clear
        // and stop.
        ticker.widget->setInfo(QStringLiteral("earlier message"), QString());
        QVERIFY(ticker.running());

        ticker.widget->setInfo(text, detail);
        if (shown.isEmpty()) {
            QCOMPARE(ticker.label->text(), QString());
            QVERIFY(!ticker.running());
            return;
        }
        QVERIFY(ticker.running());
        // simplified() turns other white space into spaces too, while the split works on plain
        // spaces alone, so the comparison below fails if a gap holds a tab or a non-breaking
        // space.
        const QString label = ticker.label->text();
        QVERIFY2(label.startsWith(shown + QLatin1Char(' ')), qPrintable(label));
        // Only the text and its gaps, repeated.
        QCOMPARE(label.simplified(), QStringList(label.split(QLatin1Char(' '), Qt::SkipEmptyParts)).join(QLatin1Char(' ')));
        // Every string contains the empty string, so a row without a detail looks for a character
        // that no row uses.
        QVERIFY(!label.contains(detail.isEmpty() ? QStringLiteral("\x01") : detail));
        QVERIFY(label.trimmed().endsWith(shown));
    }

    void runsOnlyWhileShown()
    {
        Ticker ticker;
        // Set before the ticker has a size or is on screen: nothing moves yet.
        ticker.widget->setInfo(QStringLiteral("Promo"), QString());
        QVERIFY(!ticker.running());
        ticker.widget->resize(600, 60);
        QVERIFY(!ticker.running());

        ticker.widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(ticker.widget.get()));
        QTRY_VERIFY(ticker.running());

        ticker.widget->hide();
        // Hiding has to stop the motion by itself: no events are processed between hide() and this
        // check.
        QVERIFY(!ticker.running());
        ticker.widget->show();
        QVERIFY(!ticker.running()); // restarts 50 ms after the show
        QTRY_VERIFY(ticker.running());
    }

    void restartsOnlyWhenTheSizeChanges()
    {
        Ticker ticker;
        ticker.showAt(QSize(600, 40));
        QVERIFY(QTest::qWaitForWindowExposed(ticker.widget.get()));
        ticker.widget->setInfo(QStringLiteral("Promo minyak"), QString());
        QVERIFY(ticker.running());
        QSignalSpy restarts(ticker.animation, &QAbstractAnimation::stateChanged);

        // QWidget::resize() to the present size sends no event, so one with equal old and new
        // sizes is delivered by hand.
        QResizeEvent same(ticker.widget->size(), ticker.widget->size());
        QCoreApplication::sendEvent(ticker.widget.get(), &same);
        QCOMPARE(restarts.count(), 0);
        QCOMPARE(ticker.pixelSize(), 32);

        ticker.widget->resize(600, 100);
        QVERIFY(restarts.count() >= 2); // stopped, then running again from the start
        QVERIFY(ticker.running());
        QCOMPARE(ticker.pixelSize(), 56);
        QCOMPARE(ticker.area->horizontalScrollBar()->value(), 0);
    }

    // A ticker destroyed while its show timer is pending: the timer finds
    // nothing (the sanitizers would catch a dangling one).
    void destroyedWithATimerPending()
    {
        // Both widgets get their text before they are shown, so their start waits for the timer of
        // the show. This one is shown first, which puts its timer ahead; once the witness runs,
        // that timer has had its turn.
        Ticker doomed;
        doomed.widget->setInfo(QStringLiteral("Promo"), QString());
        doomed.showAt(QSize(600, 60));
        Ticker witness;
        witness.widget->setInfo(QStringLiteral("Promo"), QString());
        witness.showAt(QSize(600, 60));
        doomed.widget.reset();
        // The witness's timer was started after the doomed one's.
        QTRY_VERIFY(witness.running());
    }

    // Last: the application's quit path, which ends the ticker for good.
    void nothingStartsAfterQuit()
    {
        Ticker running;
        running.showAt(QSize(600, 60));
        QVERIFY(QTest::qWaitForWindowExposed(running.widget.get()));
        running.widget->setInfo(QStringLiteral("Promo"), QString());
        QVERIFY(running.running());
        Ticker pending;
        pending.widget->setInfo(QStringLiteral("Promo"), QString());
        pending.showAt(QSize(600, 60)); // its 50 ms start is still to come at quit

        // quit() has no effect before exec() has started, so it is left to a 0 ms timer that fires
        // inside the loop.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec(); // emits aboutToQuit on the way out

        QVERIFY(!running.running());
        // The animation has let go of its target, so even a later start could not move anything.
        QVERIFY(!running.animation->targetObject());
        const QString before = running.label->text();
        running.widget->setInfo(QStringLiteral("Another promo"), QString());
        QCOMPARE(running.label->text(), before);
        // A hide and a show would otherwise arm a new start. The witness below is shown later, so
        // its start proves that this delay has passed too.
        running.widget->hide();
        running.widget->show();

        // A ticker made after the quit is not part of it; its start comes
        // after the timers of the two above.
        Ticker witness;
        witness.widget->setInfo(QStringLiteral("Promo"), QString());
        witness.showAt(QSize(600, 60));
        QTRY_VERIFY(witness.running());
        QVERIFY(!pending.running());
        QVERIFY(!running.running());
    }
};

// Supplies main() with the application object that widgets need, then runs the slots in the order
// of their declaration.
QTEST_MAIN(TestInfoPanelWidget)
#include "tst_infopanelwidget.moc"
