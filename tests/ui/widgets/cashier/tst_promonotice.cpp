// The cashier screen's notice after a failed promotion lookup, as X shows it
// at the till's screen sizes: the ticker must show "Promo tidak terverifikasi"
// with what to do, as a warning (standing on amber, not scrolling in the
// adverts' red), for the notice's whole time, whatever the store's messages,
// and give the line back to them afterwards. The animation clock is stepped by the test,
// so the 15 s pass without waiting for them. Runs on its own Xvfb display
// (offscreen where Xvfb is missing).
#include "support/cashiertabfixture.h"
#include "support/onxvfb.h"
#include "support/programlook.h"
#include "support/steppedclock.h"
#include "support/textfit.h"

#include "services/cashier/infofeedservice.h"
#include "ui/widgets/cashier/infopanelwidget.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <memory>

using Tillora::Services::Cashier::InfoFeedService;
using Tillora::Test::CashierTabFixture;
using Tillora::Test::SteppedClock;
using Tillora::UI::Widgets::CashierWidget;
using Tillora::UI::Widgets::Cashier::InfoPanelWidget;

namespace {

const QString kNotice = QStringLiteral("PROMO TIDAK TERVERIFIKASI");

// The text the ticker's viewport shows now, spaces collapsed.
QString textInView(InfoPanelWidget *panel)
{
    auto *area = panel->findChild<QScrollArea *>();
    auto *label = area ? area->widget()->findChild<QLabel *>() : nullptr;
    if (!label)
        return {};
    const int from = area->horizontalScrollBar()->value();
    const int to = from + area->viewport()->width();
    const QFontMetrics metrics(label->font());
    const QString text = label->text();
    QString shown;
    int x = 0;
    for (qsizetype i = 0; i < text.size() && x < to; ++i) {
        const int next = metrics.horizontalAdvance(text.left(i + 1));
        if (next > from)
            shown += text.at(i);
        x = next;
    }
    return shown.simplified();
}

// True when the whole view is made of the notice (and its gaps), with enough of it to read.
bool showsTheNotice(const QString &inView)
{
    const QString repeated = (kNotice + QLatin1Char(' ')).repeated(4);
    return inView.size() >= 8 && repeated.contains(inView);
}

// The warning stands over the whole ticker with its title and what to do, and nothing scrolls.
QString noticeProblem(InfoPanelWidget *panel)
{
    auto *notice = panel->findChild<QLabel *>(QStringLiteral("tickerNotice"));
    if (!notice || !notice->isVisible())
        return QStringLiteral("no warning shown");
    if (notice->geometry() != panel->rect())
        return QStringLiteral("the warning does not cover the ticker");
    if (!notice->text().contains(kNotice) || !notice->text().contains(QStringLiteral("cek harga promo")))
        return QStringLiteral("the warning reads: ") + notice->text();
    if (const QString cut = Tillora::Test::cutText(notice); !cut.isEmpty())
        return QStringLiteral("the warning is cut: ") + cut;
    if (panel->findChild<QPropertyAnimation *>()->state() == QAbstractAnimation::Running)
        return QStringLiteral("the adverts still scroll under it");
    return {};
}

bool isAdvertRed(const QColor &c)
{
    return c.red() > 150 && c.green() < 100 && c.blue() < 100;
}

bool isWarningAmber(const QColor &c)
{
    return c.red() > 230 && c.green() > 170 && c.green() < 215 && c.blue() < 60;
}

} // namespace

class TestPromoNotice : public QObject
{
    Q_OBJECT

    std::unique_ptr<Tillora::Test::ProgramLook> m_look;
    std::unique_ptr<CashierTabFixture> m_fx;
    std::unique_ptr<SteppedClock> m_clock;

    // The screen as X has it, cut to the tab; ticker pixels of a colour in it counted.
    int tickerPixels(CashierWidget *tab, const QString &name, bool (*colour)(const QColor &))
    {
        tab->repaint();
        QCoreApplication::processEvents();
        QImage shot;
        if (QScreen *screen = tab->screen(); screen && Tillora::Test::runningOnXvfb())
            shot = screen->grabWindow(0).toImage();
        if (shot.isNull())
            shot = tab->grab().toImage();
        else
            shot = shot.copy(QRect(tab->mapToGlobal(QPoint(0, 0)), tab->size()));
        if (const QString folder = qEnvironmentVariable("TILLORA_SCREENSHOT_DIR"); !folder.isEmpty())
            shot.save(QDir(folder).filePath(name + QStringLiteral(".png")));
        InfoPanelWidget *panel = tab->bottomPanel()->infoPanel();
        const QRect ticker(panel->mapTo(tab, QPoint(0, 0)), panel->size());
        int red = 0;
        for (int y = ticker.top(); y <= ticker.bottom() && y < shot.height(); ++y) {
            for (int x = ticker.left(); x <= ticker.right() && x < shot.width(); ++x) {
                red += colour(shot.pixelColor(x, y)) ? 1 : 0;
            }
        }
        return red;
    }

    void step(qint64 ms) { m_clock->advanceTo(ms); }

private slots:
    void initTestCase()
    {
        m_look = std::make_unique<Tillora::Test::ProgramLook>(QStringLiteral("id"));
        QVERIFY(m_look->isComplete());
        m_fx = std::make_unique<CashierTabFixture>();
        m_clock = std::make_unique<SteppedClock>();
        m_clock->install();
    }
    void cleanupTestCase()
    {
        m_fx.reset();
        m_clock->uninstall();
    }
    void init() { m_fx->startTest(); }
    void cleanup() { m_fx->closeTab(); }

    void noticeStaysInViewForItsTime_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1024x768") << QSize(1024, 768);
        QTest::newRow("1366x768") << QSize(1366, 768);
    }
    void noticeStaysInViewForItsTime()
    {
        QFETCH(QSize, screen);
        const QString size = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
        CashierWidget *tab = m_fx->openTab();
        tab->setWindowFlag(Qt::FramelessWindowHint);
        tab->setGeometry(QRect(QPoint(0, 0), screen));
        tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab));
        QTRY_COMPARE(tab->size(), screen);
        InfoPanelWidget *panel = tab->bottomPanel()->infoPanel();
        // The store's messages scroll; the delayed start after showing has run.
        QTest::qWait(InfoPanelWidget::ShowDelayMs * 4);
        QTRY_VERIFY(panel->findChild<QPropertyAnimation *>()->state() == QAbstractAnimation::Running);
        QVERIFY2(!showsTheNotice(textInView(panel)), qPrintable(textInView(panel)));

        // The promotion lookup fails: the last good list is used and the notice goes up.
        m_fx->scriptJson(QStringLiteral("POST"), QStringLiteral("/api/v1/loyalty-programs/for-cart"), QByteArray());
        m_fx->scan(QStringLiteral("ZT-KOPI-01"));
        QTRY_VERIFY(m_fx->infoTitles().contains(QStringLiteral("Promo tidak terverifikasi")));
        const qint64 raised = m_clock->now();
        const int ttl = InfoFeedService::normalizeTtl(15000);
        for (const qint64 at : {0, 3000, 7000, 11000, 14900}) {
            step(raised + at);
            const QString problem = noticeProblem(panel);
            QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("%1 ms: %2").arg(at).arg(problem)));
            const QString shot = QStringLiteral("promo-notice-%1-%2ms").arg(size).arg(at);
            QVERIFY2(tickerPixels(tab, shot, isWarningAmber) > panel->width() * panel->height() / 2,
                     qPrintable(QStringLiteral("%1 ms: the ticker is not amber").arg(at)));
            QVERIFY2(tickerPixels(tab, shot, isAdvertRed) == 0,
                     qPrintable(QStringLiteral("%1 ms: advert red in the warning").arg(at)));
        }
        // The same failure again restarts the notice's time; no second copy queues behind it.
        m_fx->scan(QStringLiteral("ZT-TEH-01"));
        QCoreApplication::processEvents(); // the queued notice
        const qint64 again = m_clock->now();
        QCOMPARE(tab->infoFeedService()->notices().size(), 1);
        step(again + ttl - 100);
        QVERIFY2(noticeProblem(panel).isEmpty(), qPrintable(noticeProblem(panel)));
        // Its time over, the store's messages have the line again.
        step(again + ttl + 100);
        QVERIFY(tab->infoFeedService()->notices().isEmpty());
        const QString after = textInView(panel);
        QVERIFY2(!after.isEmpty() && !showsTheNotice(after), qPrintable(after));
        QVERIFY(!panel->findChild<QLabel *>(QStringLiteral("tickerNotice"))->isVisible());
        QVERIFY(tickerPixels(tab, QStringLiteral("promo-notice-%1-after").arg(size), isAdvertRed) > 200);
    }
};

int main(int argc, char **argv)
{
    return Tillora::Test::runOnXvfb(argc, argv, QStringLiteral("1366x768"), [](int count, char **arguments) {
        QApplication app(count, arguments);
        QTEST_SET_MAIN_SOURCE_PATH
        TestPromoNotice test;
        return QTest::qExec(&test, count, arguments);
    });
}

#include "tst_promonotice.moc"
