/*
 * Builds command-frame answer data for tests and reports where a transaction result departs from
 * the expected values.
 */
#include "support/frameanswers.h"

namespace Tillora::Test {

QByteArray frameAnswerData(const QByteArray &code, const QStringList &fields)
{
    return code + fields.join(QLatin1Char('|')).toLatin1();
}

QString resultMismatches(const QVariantMap &result, const QVariantMap &expected)
{
    QStringList lines;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // A missing key reads as an empty string, so it matches an expected empty value.
        const QString got = result.value(it.key()).toString();
        if (got != it.value().toString())
            lines << QStringLiteral("%1: got '%2', expected '%3'").arg(it.key(), got, it.value().toString());
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace Tillora::Test
