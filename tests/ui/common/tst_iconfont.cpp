/*
 * Checks icon name parsing, code point lookup and the painted glyphs, both on IconFont directly
 * and through StyleManager's icons and widget factories. A test that needs real glyphs skips
 * itself when IconFont::isAvailable() is false, while the parsing and null cases run either way.
 * StyleManager holds the current icon font as state shared between tests: a test registers its own
 * font with setIconFont(), and cleanup() takes it out again. A font gives null icons until
 * initFontAwesome() has succeeded on it.
 */
#include "support/testenvironment.h"
#include "ui/common/iconfont.h"
#include "ui/common/stylemanager.h"

#include <QtTest>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using Tillora::UI::IconFont;
using Tillora::UI::StyleManager;

namespace {

// Share of pixels that carry paint, and whether they are near the wanted colour.
struct Ink
{
    int painted = 0;
    int matching = 0;
};

// Loops over the image's own size, which can exceed 32 by 32 pixels on a dense screen. A null icon
// gives an empty image, so both counts stay 0.
Ink inkOf(const QIcon &icon, const QColor &wanted)
{
    const QImage img = icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
    Ink ink;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor px = img.pixelColor(x, y);
            // Half-transparent pixels at the glyph's smoothed edges are left out, so the ink
            // counts cover only solid paint.
            if (px.alpha() < 200)
                continue;
            ++ink.painted;
            // Each channel may be off by at most 39. For #D32F2F (211, 47, 47) red may lie from
            // 172 to 250, green and blue from 8 to 86.
            if (qAbs(px.red() - wanted.red()) < 40 && qAbs(px.green() - wanted.green()) < 40
                && qAbs(px.blue() - wanted.blue()) < 40)
                ++ink.matching;
        }
    }
    return ink;
}

} // namespace

class TestIconFont : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
    }

    // Runs after each test function and data row, even when a failed check returned early, so no
    // font stays registered for the next one.
    void cleanup() { StyleManager::setIconFont(nullptr); }

    void namesParse_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("icon");
        QTest::newRow("solid") << "solid cash-register" << true << int(IconFont::Solid) << "cash-register";
        QTest::newRow("regular") << "regular clock" << true << int(IconFont::Regular) << "clock";
        QTest::newRow("brands") << "brands github" << true << int(IconFont::Brands) << "github";
        // The style and icon columns are fillers in the failing rows; namesParse() reads them only
        // when ok is true.
        QTest::newRow("unknown style") << "light clock" << false << 0 << "";
        QTest::newRow("no style") << "clock" << false << 0 << "";
        QTest::newRow("empty") << "" << false << 0 << "";
    }
    void namesParse()
    {
        QFETCH(QString, name);
        QFETCH(bool, ok);
        QFETCH(int, style);
        QFETCH(QString, icon);
        // The style starts as Solid, so it is the regular and brands rows that prove parseName()
        // writes it.
        IconFont::Style s = IconFont::Solid;
        QString n;
        QCOMPARE(IconFont::parseName(name, &s, &n), ok);
        if (ok) {
            QCOMPARE(int(s), style);
            QCOMPARE(n, icon);
        }
    }

    void codePoints_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("code");
        QTest::newRow("cash-register solid") << int(IconFont::Solid) << "cash-register" << 0xf788u;
        QTest::newRow("xmark solid") << int(IconFont::Solid) << "xmark" << 0xf00du;
        // An older name must lead to the same code point as its newer one: times and xmark both
        // give 0xf00d.
        QTest::newRow("old name times is xmark") << int(IconFont::Solid) << "times" << 0xf00du;
        QTest::newRow("old name sign-in-alt") << int(IconFont::Solid) << "sign-in-alt" << 0xf2f6u;
        // A result of 0 means there is no such glyph. It is expected both for a name the style
        // lacks, as here, and for one that no style is known to have.
        QTest::newRow("cash-register has no regular") << int(IconFont::Regular) << "cash-register" << 0u;
        QTest::newRow("unknown name") << int(IconFont::Solid) << "no-such-icon" << 0u;
        QTest::newRow("non-latin name") << int(IconFont::Solid) << QStringLiteral("x\u00e9") << 0u;
    }
    void codePoints()
    {
        if (!IconFont::isAvailable())
            QSKIP("this build carries no icon font (run scripts/setup)");
        QFETCH(int, style);
        QFETCH(QString, name);
        QFETCH(uint, code);
        QCOMPARE(uint(IconFont::codePoint(IconFont::Style(style), name)), code);
    }

    void iconsPaintInTheirColour_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("solid cash-register default") << "solid cash-register" << IconFont::defaultColor();
        QTest::newRow("solid xmark red") << "solid xmark" << QColor(QStringLiteral("#D32F2F"));
        QTest::newRow("solid times red") << "solid times" << QColor(QStringLiteral("#D32F2F"));
        QTest::newRow("regular clock blue") << "regular clock" << QColor(QStringLiteral("#0066CC"));
        QTest::newRow("brands github blue") << "brands github" << QColor(QStringLiteral("#0066CC"));
    }
    void iconsPaintInTheirColour()
    {
        if (!IconFont::isAvailable())
            QSKIP("this build carries no icon font (run scripts/setup)");
        QFETCH(QString, name);
        QFETCH(QColor, colour);
        IconFont font;
        QVERIFY(font.initFontAwesome());
        StyleManager::setIconFont(&font);
        QVariantMap options;
        // The default colour is not passed on, so the first row checks what icon() paints when the
        // options are empty.
        if (colour != IconFont::defaultColor())
            options.insert(QStringLiteral("color"), colour);
        const QIcon icon = StyleManager::icon(name, options);
        QVERIFY(!icon.isNull());
        const Ink ink = inkOf(icon, colour);
        // A real glyph covers a fair part of the square (a missing glyph
        // box or nothing at all does not).
        QVERIFY2(ink.painted > 40, qPrintable(QString::number(ink.painted)));
        // Whole-number form of "at least 90 percent match": with 200 painted pixels, 180 must
        // match, as 1800 >= 1800. The check above has to come first, because 0 of 0 would pass
        // here.
        QVERIFY2(ink.matching * 10 >= ink.painted * 9,
                 qPrintable(QStringLiteral("%1 of %2").arg(ink.matching).arg(ink.painted)));
    }

    void stylesDrawDifferentGlyphs()
    {
        if (!IconFont::isAvailable())
            QSKIP("this build carries no icon font (run scripts/setup)");
        IconFont font;
        QVERIFY(font.initFontAwesome());
        // The solid and the regular clock share a code point; only the right
        // font makes them differ.
        const QImage solid = font.icon(QStringLiteral("solid clock")).pixmap(QSize(32, 32)).toImage();
        const QImage regular = font.icon(QStringLiteral("regular clock")).pixmap(QSize(32, 32)).toImage();
        // A single missing glyph would also make the two images differ, so both must exist before
        // the comparison means anything.
        QVERIFY(!solid.isNull() && !regular.isNull());
        QVERIFY(solid != regular);
    }

    void unknownOrUninitialisedGivesNull()
    {
        IconFont fresh;
        // Both names are valid, so the null result comes only from the missing initFontAwesome()
        // call.
        QVERIFY(fresh.icon(QStringLiteral("solid cash-register")).isNull());
        QVERIFY(fresh.icon(QStringLiteral("solid xmark")).isNull());
        QVERIFY(StyleManager::icon(QStringLiteral("solid xmark")).isNull()); // no icon font set
        QVERIFY(StyleManager::awesome() == nullptr);
        if (IconFont::isAvailable()) {
            QVERIFY(fresh.initFontAwesome());
            // With the font loaded, three kinds of request still give a null icon: an unknown
            // name, a name the chosen style lacks, and a name without a style.
            QVERIFY(fresh.icon(QStringLiteral("solid no-such-icon")).isNull());
            QVERIFY(fresh.icon(QStringLiteral("regular cash-register")).isNull());
            QVERIFY(fresh.icon(QStringLiteral("cash-register")).isNull());
        } else {
            QVERIFY(!fresh.initFontAwesome());
            QVERIFY(fresh.icon(QStringLiteral("solid cash-register")).isNull());
        }
    }

    void deletedIconFontIsForgotten()
    {
        if (!IconFont::isAvailable())
            QSKIP("this build carries no icon font (run scripts/setup)");
        // Made on the heap so that the test can destroy it while StyleManager still has it
        // registered.
        auto *font = new IconFont;
        QVERIFY(font->initFontAwesome());
        StyleManager::setIconFont(font);
        QVERIFY(!StyleManager::icon(QStringLiteral("solid xmark")).isNull());
        delete font;
        // No setIconFont(nullptr) came before this, so StyleManager must notice the deletion by
        // itself; a kept pointer would dangle in the next icon() call.
        QVERIFY(StyleManager::awesome() == nullptr);
        QVERIFY(StyleManager::icon(QStringLiteral("solid xmark")).isNull());
    }

    void factoriesUseIconsWhenPresent()
    {
        if (!IconFont::isAvailable())
            QSKIP("this build carries no icon font (run scripts/setup)");
        IconFont font;
        QVERIFY(font.initFontAwesome());
        StyleManager::setIconFont(&font);

        QWidget parent;
        auto *layout = new QVBoxLayout(&parent);
        QLabel *label = StyleManager::createLabel(QStringLiteral("Kasir"), QStringLiteral("solid user"), false, &parent);
        // With an icon, createLabel() still returns the text label but puts it in a container
        // beside the icon. The two properties link label and container in both directions, and a
        // missing property would read as null here.
        auto *container = label->property("_iconContainer").value<QWidget *>();
        QVERIFY(container);
        QCOMPARE(container->property("_labelWidget").value<QWidget *>(), label);
        QCOMPARE(label->parentWidget(), container);
        // Relies on the icon label coming before the text label among the container's children.
        // value(0) gives null instead of failing when there are none.
        auto *iconLabel = container->findChildren<QLabel *>().value(0);
        QVERIFY(iconLabel && iconLabel != label);
        QCOMPARE(iconLabel->size(), QSize(14, 14));
        QVERIFY(!iconLabel->pixmap().isNull());
        // The container goes into the layout, not the label: adding the label itself would move it
        // out of the container and away from its icon.
        layout->addWidget(container);

        QPushButton *button = StyleManager::createPrimaryButton(
            QStringLiteral("Bayar"), StyleManager::icon(QStringLiteral("solid cash-register")), &parent);
        QVERIFY(!button->icon().isNull());
        QCOMPARE(button->iconSize(), QSize(16, 16));

        QLineEdit *input = nullptr;
        QWidget *field =
            StyleManager::createInputField(QStringLiteral("Nama"), true, QStringLiteral("solid user"), &parent, &input);
        QVERIFY(input);
        const QList<QLabel *> labels = field->findChildren<QLabel *>();
        QCOMPARE(labels.size(), 2); // icon and text
        // The field is a column whose first item is a nested layout with icon and text, and whose
        // second is the input itself.
        auto *column = qobject_cast<QVBoxLayout *>(field->layout());
        QVERIFY(column && column->itemAt(0)->layout()); // the label row sits on top
        QCOMPARE(column->itemAt(1)->widget(), static_cast<QWidget *>(input));
    }
};

// Pixmaps, fonts and widgets need a GUI application, which this macro creates before the tests
// run.
QTEST_MAIN(TestIconFont)
#include "tst_iconfont.moc"
