#pragma once

// Types text into a widget key by key, as a keyboard layout that has the
// characters would: unlike QTest::keyClicks, characters outside Latin-1
// (fullwidth digits, a Unicode minus) arrive as themselves.
//
//     Tillora::Test::typeText(field, QStringLiteral("２００００"));

#include <QString>
#include <QTest>
#include <QWidget>

namespace Tillora::Test {

inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
}

} // namespace Tillora::Test
