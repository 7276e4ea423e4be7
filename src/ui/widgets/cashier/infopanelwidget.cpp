#include "ui/widgets/cashier/infopanelwidget.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace Tillora::UI::Widgets::Cashier {

namespace {

constexpr int kMinPixelSize = 12;
constexpr int kMaxPixelSize = 56;
constexpr int kMinGapPixels = 100;
constexpr int kMaxNoticePixelSize = 30;

} // namespace

InfoPanelWidget::InfoPanelWidget(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setStyleSheet(QStringLiteral("QWidget {  background: transparent;  border: none;  border-radius: 0px;}"));
    ensureInnerWidgets();
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &InfoPanelWidget::stopForGood);
}

InfoPanelWidget::~InfoPanelWidget()
{
    stopForGood();
}

void InfoPanelWidget::stopForGood()
{
    m_shuttingDown = true;
    stopAnimation();
    if (m_marqueeAnimation)
        m_marqueeAnimation->setTargetObject(nullptr);
}

void InfoPanelWidget::stopAnimation()
{
    if (!m_marqueeAnimation)
        return;
    // Stopping an endless animation emits finished(), which would restart it.
    m_stoppingOnPurpose = true;
    m_marqueeAnimation->stop();
    m_stoppingOnPurpose = false;
}

bool InfoPanelWidget::mayRun() const
{
    return !m_shuttingDown && !QCoreApplication::closingDown();
}

void InfoPanelWidget::ensureInnerWidgets()
{
    if (m_scrollArea)
        return;
    // Placed by hand (resizeEvent), so the ticker's own size is the viewport's.
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setWidgetResizable(false);
    m_scrollArea->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"
                                               "QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_scrollArea->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_scrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_scrollArea->setGeometry(rect());

    m_marqueeContent = new QWidget();
    m_marqueeContent->setStyleSheet(QStringLiteral("QWidget { background: transparent; }"));

    m_marqueeLabel = new QLabel(QStringLiteral("INFORMASI"), m_marqueeContent);
    m_marqueeLabel->setWordWrap(false);
    QFont font = m_marqueeLabel->font();
    font.setPixelSize(88);
    font.setWeight(QFont::ExtraBold);
    // Whole-pixel glyph advances: the cycle length is then exactly the width
    // of the text and its gap, so the jump back lands on the same pixels.
    font.setHintingPreference(QFont::PreferFullHinting);
    m_marqueeLabel->setFont(font);
    m_marqueeLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; border: none; outline: none; }").arg(QStringLiteral("#C9392B")));
    m_marqueeLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_marqueeLabel->move(0, 0);
    m_marqueeLabel->clear();
    m_scrollArea->setWidget(m_marqueeContent);

    // In a box of its own, behind the scroll area among the children: the
    // ticker's own label is the first one found.
    m_noticeBox = new QWidget(this);
    m_noticeBox->setGeometry(rect());
    auto *noticeLayout = new QVBoxLayout(m_noticeBox);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    m_noticeLabel = new QLabel(m_noticeBox);
    noticeLayout->addWidget(m_noticeLabel);
    m_noticeLabel->setObjectName(QStringLiteral("tickerNotice"));
    m_noticeLabel->setTextFormat(Qt::RichText);
    m_noticeLabel->setWordWrap(true);
    m_noticeLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_noticeLabel->setStyleSheet(QStringLiteral(
        "QLabel#tickerNotice { background: #FFC107; color: #1A1A1A; border: none; border-radius: 4px; padding: 2px 12px; }"));
    m_noticeBox->hide();

    m_marqueeAnimation = new QPropertyAnimation(m_scrollArea->horizontalScrollBar(), "value", this);
    m_marqueeAnimation->setEasingCurve(QEasingCurve::Linear);
    connect(m_marqueeAnimation, &QPropertyAnimation::finished, this, &InfoPanelWidget::onMarqueeFinished);
}

void InfoPanelWidget::setInfo(const QString &text, const QString &detail)
{
    Q_UNUSED(detail)
    if (!mayRun())
        return;
    ensureInnerWidgets();
    if (!m_marqueeLabel)
        return;
    if (m_noticeBox)
        m_noticeBox->hide();

    const QString shown = text.trimmed().toUpper();
    if (shown.isEmpty()) {
        m_hasInfo = false;
        m_infoText.clear();
        m_marqueeLabel->clear();
        stopAnimation();
        return;
    }
    m_hasInfo = true;
    m_infoText = shown;
    m_marqueeLabel->setText(m_infoText);
    startScrollCycle();
}

void InfoPanelWidget::setNotice(const QString &title, const QString &instruction)
{
    if (!mayRun())
        return;
    ensureInnerWidgets();
    if (!m_marqueeLabel || !m_noticeLabel || !m_noticeBox)
        return;
    const QString shownTitle = title.trimmed().toUpper();
    const QString shownInstruction = instruction.trimmed();
    if (shownTitle.isEmpty() && shownInstruction.isEmpty()) {
        setInfo(QString());
        return;
    }
    // The store's line stops while the warning stands; the feed gives it back with setInfo.
    m_hasInfo = false;
    m_infoText.clear();
    m_marqueeLabel->clear();
    stopAnimation();

    QString text = QStringLiteral("<b>%1</b>").arg(shownTitle.toHtmlEscaped());
    if (!shownInstruction.isEmpty())
        text += (shownTitle.isEmpty() ? QString() : QStringLiteral(" &nbsp;&mdash;&nbsp; ")) + shownInstruction.toHtmlEscaped();
    m_noticeLabel->setText(text);
    m_noticeBox->setGeometry(rect());
    m_noticeBox->show();
    m_noticeBox->raise();
    fitNotice();
}

bool InfoPanelWidget::isShowingNotice() const
{
    return m_noticeBox && !m_noticeBox->isHidden();
}

// The largest font (up to the ticker's own size) at which the whole warning fits.
void InfoPanelWidget::fitNotice()
{
    if (!m_noticeLabel || !m_noticeBox || m_noticeBox->isHidden())
        return;
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0)
        return;
    QFont font = m_noticeLabel->font();
    font.setWeight(QFont::Normal);
    int pixelSize = std::clamp(h - 12, kMinPixelSize, kMaxNoticePixelSize);
    font.setPixelSize(pixelSize);
    m_noticeLabel->setFont(font);
    while (pixelSize > kMinPixelSize && m_noticeLabel->heightForWidth(w) > h) {
        --pixelSize;
        font.setPixelSize(pixelSize);
        m_noticeLabel->setFont(font);
    }
}

int InfoPanelWidget::cycleDuration(int distance)
{
    const qint64 ms = qint64(std::max(distance, 0)) * 1000 / PixelsPerSecond;
    return int(std::clamp<qint64>(ms, MinimumCycleMs, std::numeric_limits<int>::max()));
}

void InfoPanelWidget::startScrollCycle()
{
    if (!m_scrollArea || !m_marqueeLabel || !m_marqueeAnimation || !m_marqueeContent)
        return;
    // A hidden ticker would only burn the animation timer; show restarts it.
    if (!mayRun() || !m_hasInfo || m_infoText.isEmpty() || !isVisible())
        return;
    const QWidget *viewport = m_scrollArea->viewport();
    const int width = viewport->width();
    const int height = viewport->height();
    if (width <= 0 || height <= 0)
        return;
    // Remembered only when a cycle is laid out: a hidden scroll area reports
    // a stale viewport until it is shown.
    m_lastViewportWidth = width;
    m_lastViewportHeight = height;

    QFont font = m_marqueeLabel->font();
    int pixelSize = std::clamp(height - 8, kMinPixelSize, kMaxPixelSize);
    font.setPixelSize(pixelSize);
    while (QFontMetrics(font).height() > height && pixelSize > kMinPixelSize) {
        --pixelSize;
        font.setPixelSize(pixelSize);
    }
    m_marqueeLabel->setFont(font);
    const QFontMetrics metrics(font);

    const int space = metrics.horizontalAdvance(QLatin1Char(' '));
    const int spaces = space > 1 ? std::max(1, (space + kMinGapPixels - 1) / space) : kMinGapPixels;
    const QString unit = m_infoText + QString(spaces, QLatin1Char(' '));
    // One cycle is exactly one text and its gap as drawn, and the text is
    // repeated until it covers a cycle plus the viewport: the view at the end
    // of a cycle is then the view at its start, however short the text.
    const int distance = std::max(1, metrics.horizontalAdvance(unit));
    const int copies = std::max(2, 1 + (width + distance - 1) / distance);
    const QString shown = unit.repeated(copies);
    m_marqueeLabel->setText(shown);

    const int labelWidth = std::max(2 * (distance + 10), metrics.horizontalAdvance(shown) + 20);
    m_marqueeLabel->setFixedSize(labelWidth, height);
    m_marqueeContent->setFixedSize(std::max(labelWidth, width), height);
    m_marqueeLabel->move(0, 0);

    QScrollBar *bar = m_scrollArea->horizontalScrollBar();
    bar->setRange(0, distance);
    bar->setValue(0);
    m_scrollDistance = distance;

    stopAnimation();
    m_marqueeAnimation->setStartValue(0);
    m_marqueeAnimation->setEndValue(distance);
    m_marqueeAnimation->setLoopCount(-1);
    m_marqueeAnimation->setDuration(cycleDuration(distance));
    m_marqueeAnimation->start();
}

void InfoPanelWidget::onMarqueeFinished()
{
    if (!m_scrollArea || !m_marqueeAnimation || m_scrollDistance <= 0 || !mayRun() || m_stoppingOnPurpose)
        return;
    if (!m_hasInfo || m_infoText.isEmpty() || !isVisible())
        return;
    m_scrollArea->horizontalScrollBar()->setValue(0);
    m_marqueeAnimation->setStartValue(0);
    m_marqueeAnimation->setEndValue(m_scrollDistance);
    m_marqueeAnimation->start();
}

void InfoPanelWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ensureInnerWidgets();
    if (!m_scrollArea)
        return;
    m_scrollArea->setGeometry(rect());
    if (m_noticeBox) {
        m_noticeBox->setGeometry(rect());
        fitNotice();
    }
    const QWidget *viewport = m_scrollArea->viewport();
    if (viewport->width() != m_lastViewportWidth || viewport->height() != m_lastViewportHeight)
        startScrollCycle();
}

void InfoPanelWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_hasInfo || m_infoText.isEmpty() || m_shuttingDown)
        return;
    // The layout settles first; the context object drops the call if the
    // ticker is gone, and the guard re-checks the quit state when it fires.
    QTimer::singleShot(ShowDelayMs, this, [self = QPointer<InfoPanelWidget>(this)]() {
        if (self && self->mayRun())
            self->startScrollCycle();
    });
}

void InfoPanelWidget::hideEvent(QHideEvent *event)
{
    stopAnimation();
    QWidget::hideEvent(event);
}

} // namespace Tillora::UI::Widgets::Cashier
