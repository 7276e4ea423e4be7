/*
 * Checks the cashier top panel against real laid-out widgets: the order and alignment of its
 * summary rows, the font size of its large amount display, and the size of its logo. The sizing
 * tests set a box size, call the panel's update method themselves and then read the resulting
 * font, size limits or style sheet back from the label. Expected font sizes are exact pixels where
 * the height or a limit decides, and are recomputed from font metrics where the text width
 * decides, since glyph widths depend on the installed font. Each test builds its own panel, so no
 * state passes between them.
 */
#include "ui/widgets/cashier/toppanel.h"

#include <QtTest>
#include <QLabel>
#include <QLayout>

#include <algorithm>

using Tillora::UI::Widgets::Cashier::TopPanel;

namespace {

int pixelSizeOf(const TopPanel &panel)
{
    // QFont reports -1 here when its size was set in points, so the comparisons also need the
    // panel to size its font in pixels.
    return panel.largeDisplayLabel()->font().pixelSize();
}

// The proportional shrink of a text too wide for the box, measured as the
// panel measures it: the label's own font at the height-derived size.
int proportionalSize(const TopPanel &panel, const QString &text, int width, int heightSize)
{
    QFont font = panel.largeDisplayLabel()->font();
    font.setPixelSize(heightSize);
    const int advance = QFontMetrics(font).horizontalAdvance(text);
    // A 300 px box leaves 284 px for the text. If the text were 568 px wide at size 87, the result
    // would be 284 / 568 * 87 = 43.5, cut to 43.
    const int available = width - 12 - 4;
    return std::clamp(int(double(available) / advance * heightSize), 24, 260);
}

} // namespace

class TestTopPanel : public QObject
{
    Q_OBJECT
private slots:
    void summaryRowsInOrder()
    {
        TopPanel panel;
        QCOMPARE(panel.objectName(), QStringLiteral("topPanel"));
        QCOMPARE(panel.largeDisplay()->objectName(), QStringLiteral("largeDisplay"));
        const QList<QLabel *> values{panel.subtotalValueLabel(), panel.discountValueLabel(), panel.totalValueLabel(),
                                     panel.taxValueLabel(), panel.memberDiscountValueLabel()};
        const QStringList names{"Subtotal:", "Discount:", "Total:", "Tax:", "Member Disc.:"};
        // Each value sits to the right of its name, rows from top to bottom in this order.
        panel.resize(1200, 130);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // Starting at -1 lets the first row sit at y = 0 and still pass the strict comparison.
        int lastY = -1;
        for (int i = 0; i < values.size(); ++i) {
            QLabel *value = values.at(i);
            QCOMPARE(value->text(), QStringLiteral("0"));
            QVERIFY(value->y() > lastY);
            lastY = value->y();
            QLabel *name = nullptr;
            for (QLabel *label : panel.findChildren<QLabel *>()) {
                // The whole text must match, otherwise "Total:" would also find "Subtotal:".
                if (label->text() == names.at(i))
                    name = label;
            }
            QVERIFY2(name, qPrintable(names.at(i)));
            QVERIFY(qAbs(name->geometry().center().y() - value->geometry().center().y()) <= 1);
            QVERIFY(name->x() < value->x());
        }
        QCOMPARE(panel.largeDisplayLabel()->text(), QStringLiteral("0"));
        QCOMPARE(panel.height(), 130);
    }

    void largeDisplayFitsTheBox_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixelSize");
        // 92 x 0.95 is 87.4, and the fraction is dropped, giving 87.
        QTest::newRow("100 px box, margins 4 and 4: 92 x 0.95") << 800 << 100 << "12.500" << 87;
        QTest::newRow("20 px box: never below 32") << 800 << 20 << "12.500" << 32;
        QTest::newRow("no height at all: 32") << 800 << 0 << "0" << 32;
        QTest::newRow("very tall box: at most 260") << 4000 << 400 << "0" << 260;
        QTest::newRow("empty text measured as 0") << 800 << 100 << "" << 87;
        // Only 40 - 16 = 24 px remain for 13 characters, so the width shrink goes below the 32
        // that limits the height rule and stops at its own lower limit.
        QTest::newRow("wide text in a tiny box: never below 24") << 40 << 100 << "1.234.567.890" << 24;
    }
    void largeDisplayFitsTheBox()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, text);
        QFETCH(int, pixelSize);
        TopPanel panel;
        panel.largeDisplayLabel()->setText(text);
        // The box is resized directly in a panel that is not shown, so the call below measures the
        // row's own width and height.
        panel.largeDisplay()->resize(width, height);
        panel.updateLargeDisplaySize();
        QCOMPARE(pixelSizeOf(panel), pixelSize);
    }

    void wideTextShrinksProportionally()
    {
        TopPanel panel;
        const QString text = QStringLiteral("123.456.789");
        panel.largeDisplayLabel()->setText(text);
        panel.largeDisplay()->resize(300, 100);
        panel.updateLargeDisplaySize();

        const int size = pixelSizeOf(panel);
        // Strictly between the height-derived 87 and the lower limit 24, so the width ratio
        // decided the size and not a limit.
        QVERIFY(size < 87);
        QVERIFY(size > 24);
        QCOMPARE(size, proportionalSize(panel, text, 300, 87));
        // At that size the amount fits the box (within the rounding of a pixel size).
        QFont font = panel.largeDisplayLabel()->font();
        // One extra pixel per character is allowed: 284 + 11 = 295 px for this text.
        QVERIFY(QFontMetrics(font).horizontalAdvance(text) <= 300 - 16 + text.size());
    }

    void fitsWhenShown()
    {
        TopPanel panel;
        panel.resize(1200, 130);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // Called once the window is exposed, so it works from the height the layout gave the box.
        panel.updateLargeDisplaySize();
        // 130 - 6 - 6 = 118 px box, 110 px inside: 104 px digits.
        QCOMPARE(panel.largeDisplay()->height(), 118);
        QCOMPARE(pixelSizeOf(panel), 104);
    }

    void logoFollowsTheBoxHeight()
    {
        TopPanel panel;
        QLabel *logo = panel.logoLabel();
        const QSize minimum = logo->minimumSize();
        const QSize maximum = logo->maximumSize();
        const QString style = logo->styleSheet();

        // With a box of no height the update must leave the size limits and style exactly as they
        // were.
        panel.largeDisplay()->resize(400, 0);
        panel.updateLogoSize();
        QCOMPARE(logo->minimumSize(), minimum);
        QCOMPARE(logo->maximumSize(), maximum);
        QCOMPARE(logo->styleSheet(), style);

        panel.largeDisplay()->resize(400, 91);
        panel.updateLogoSize();
        QCOMPARE(logo->minimumSize(), QSize(91, 91));
        QCOMPARE(logo->maximumSize(), QSize(91, 91));
        // Half of 91 is 45.5, and the radius is expected as the whole number 45.
        QVERIFY2(logo->styleSheet().contains(QStringLiteral("border-radius: 45px;")), qPrintable(logo->styleSheet()));
    }
};

QTEST_MAIN(TestTopPanel)
#include "tst_toppanel.moc"
