#include "support/textfit.h"

#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace Tillora::Test {

namespace {

QString report(const QString &text, int needed, int room)
{
    if (needed <= room)
        return QString();
    return QStringLiteral("\"%1\" needs %2 px, has %3").arg(text).arg(needed).arg(room);
}

} // namespace

QString cutText(QLabel *label)
{
    label->ensurePolished();
    const QString text = label->text();
    if (label->wordWrap()) {
        // A wrapping label is whole when it is as high as its lines need.
        const int needed = label->heightForWidth(label->width());
        if (needed <= label->height())
            return QString();
        return QStringLiteral("\"%1\" wraps to %2 px high, has %3").arg(text).arg(needed).arg(label->height());
    }
    return report(text, label->fontMetrics().horizontalAdvance(text), label->contentsRect().width());
}

QString cutText(QLineEdit *edit)
{
    edit->ensurePolished();
    // The room the line edit paints its text in: its contents less frame,
    // style sheet padding and border, text margins and the 2 px it keeps on
    // each side.
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    if (edit->isReadOnly())
        option.state |= QStyle::State_ReadOnly;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                               .marginsRemoved(edit->textMargins());
    const QString text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    return report(text, edit->fontMetrics().horizontalAdvance(text), contents.width() - 2 * 2);
}

} // namespace Tillora::Test
