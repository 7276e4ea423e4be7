/*
 * Checks what card transactions left behind, in the logger's audit history and in the raw log
 * files.
 */
#include "support/transactionrig.h"

#include <QDirIterator>
#include <QFile>

namespace Tillora::Test {

QList<EcrLib::EcrLogger::AuditEntry> auditedExchanges()
{
    QList<EcrLib::EcrLogger::AuditEntry> lines;
    for (const EcrLib::EcrLogger::AuditEntry &e : EcrLib::EcrLogger::instance()->getAuditHistory(QDate::currentDate()))
        if (e.type != QLatin1String("CONNECT") && e.type != QLatin1String("DISCONNECT"))
            lines << e;
    return lines;
}

bool filesHoldCard(const QString &folder, const QByteArray &card)
{
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray text = file.readAll();
            // The hex form is that of the digits' character codes: "45" is searched as "34 35".
            // Upper case and single spaces have to match the dump's format.
            if (text.contains(card) || text.contains(card.toHex(' ').toUpper()))
                return true;
        }
    }
    return false;
}

} // namespace Tillora::Test
