#include "ui/common/iconfont.h"

#include <QtTest>

using Tillora::UI::IconFont;

// Services tests run without a GUI application; an icon font created there
// must refuse quietly instead of crashing inside the font database.
class TestIconFontGuiless : public QObject
{
    Q_OBJECT
private slots:
    void refusesWithoutGuiApplication()
    {
        IconFont font;
        QVERIFY(!font.initFontAwesome());
    }
};

QTEST_GUILESS_MAIN(TestIconFontGuiless)
#include "tst_iconfontguiless.moc"
