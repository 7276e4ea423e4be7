#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Tillora::Test {

// The data of a command-frame answer (BSI, Mandiri, BRI): the code, then the
// fields joined with '|'.
QByteArray frameAnswerData(const QByteArray &code, const QStringList &fields);

// The keys of `expected` whose value differs in `result` (toVariantMap of an
// EcrTransactionResult), as "key: got 'x', expected 'y'" lines; empty when all match.
QString resultMismatches(const QVariantMap &result, const QVariantMap &expected);

} // namespace Tillora::Test
