#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QScrollArea;

namespace Tillora::UI::Widgets::Cashier {

// The information ticker of a cashier tab: one line in large red capitals
// scrolling endlessly from right to left at 80 px per second (one cycle at
// least 8000 ms), its font fitted to the height it gets (12..56 px). The text
// is repeated so the jump back at the end of each cycle is invisible.
//
// It runs only while visible and sized: a resize that changes the viewport
// restarts the cycle, a show restarts it 50 ms later, a hide stops it. Once
// the application has begun to quit, or the ticker is being destroyed, it
// never starts again; timers that fire late find nothing to do.
class InfoPanelWidget final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PixelsPerSecond = 80;
    static constexpr int MinimumCycleMs = 8000;
    static constexpr int ShowDelayMs = 50;

    explicit InfoPanelWidget(QWidget *parent = nullptr);
    ~InfoPanelWidget() override;

    // Shows `text` trimmed and upper-cased; a blank text stops and empties
    // the ticker. `detail` is accepted for the feed's signature and not shown.
    // Ends a warning that stands.
    void setInfo(const QString &text, const QString &detail = QString());
    // A warning of the tab in place of the scrolling line: it stands still
    // on an amber band, the title in capitals, then what to do, so it reads
    // as a warning, not as one more advert. Blank texts empty the ticker.
    // The next setInfo ends it.
    void setNotice(const QString &title, const QString &instruction);
    bool isShowingNotice() const;

    // Length in ms of one cycle over `distance` pixels.
    static int cycleDuration(int distance);

public slots:
    void onMarqueeFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void ensureInnerWidgets();
    void fitNotice();
    void startScrollCycle();
    void stopForGood();
    void stopAnimation();
    bool mayRun() const;

    QPointer<QScrollArea> m_scrollArea;
    QPointer<QWidget> m_marqueeContent;
    QPointer<QLabel> m_marqueeLabel;
    QPointer<QPropertyAnimation> m_marqueeAnimation;
    QPointer<QWidget> m_noticeBox;
    QPointer<QLabel> m_noticeLabel;
    int m_scrollDistance = 0;
    QString m_infoText;
    bool m_hasInfo = false;
    bool m_shuttingDown = false;
    bool m_stoppingOnPurpose = false;
    int m_lastViewportWidth = -1;
    int m_lastViewportHeight = -1;
};

} // namespace Tillora::UI::Widgets::Cashier
