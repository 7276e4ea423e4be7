#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace Tillora::Test {

// The descendant of that type and object name; warns (and gives null) when
// there is none, so a renamed widget is named in the failing test's output.
template <typename W = QWidget> W *namedChild(const QObject &parent, const char *name)
{
    auto *w = parent.findChild<W *>(QLatin1String(name));
    if (!w)
        qWarning("no child %s", name);
    return w;
}

} // namespace Tillora::Test
