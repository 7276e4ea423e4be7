#pragma once

#include <QSignalSpy>
#include <QStringList>

namespace Tillora::Test {

// The first argument of every emission of a one-text signal (protocolLog).
inline QStringList signalTexts(const QSignalSpy &spy)
{
    QStringList lines;
    for (const QList<QVariant> &args : spy)
        lines << args.at(0).toString();
    return lines;
}

// Empty when every expected line occurs in `lines` in this order (others may
// come between), else what is missing and the lines, for QVERIFY2.
inline QString missingInOrder(const QStringList &lines, const QStringList &expected)
{
    qsizetype at = 0;
    for (const QString &line : expected) {
        at = lines.indexOf(line, at);
        if (at < 0)
            return line + QStringLiteral(" missing or out of order in: ") + lines.join(QStringLiteral(" | "));
    }
    return QString();
}

// The same, each expected text matching a line that starts with it.
inline QString missingPrefixesInOrder(const QStringList &lines, const QStringList &prefixes)
{
    qsizetype at = 0;
    for (const QString &prefix : prefixes) {
        while (at < lines.size() && !lines.at(at).startsWith(prefix))
            ++at;
        if (at == lines.size())
            return prefix + QStringLiteral(" missing or out of order in:\n") + lines.join(QLatin1Char('\n'));
        ++at;
    }
    return QString();
}

} // namespace Tillora::Test
