#pragma once

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QWidget>

// Counts the paint events one widget receives, and among them those that
// repaint all of it (the region covers the widget's whole rectangle).
class PaintCounter final : public QObject
{
public:
    explicit PaintCounter(QWidget *widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    ~PaintCounter() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    void reset() { m_paints = m_fullPaints = 0; }
    int paints() const { return m_paints; }
    int fullPaints() const { return m_fullPaints; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            ++m_paints;
            if (static_cast<QPaintEvent *>(event)->region().contains(m_widget->rect()))
                ++m_fullPaints;
        }
        return false;
    }

private:
    QWidget *m_widget;
    int m_paints = 0;
    int m_fullPaints = 0;
};
