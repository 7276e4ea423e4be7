#include "ui/common/currencyspinbox.h"

#include <QDoubleValidator>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>

#include <algorithm>

namespace Tillora::UI::Widgets {

namespace {

// Indonesian notation to plain C notation: group dots go, the decimal comma
// becomes a point.
QString toCNotation(QString text)
{
    text.remove(QLatin1Char('.'));
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return text;
}

// Where the "." sit in the whole-number part: groups of exactly three digits
// after a first group of one to three. Invalid when a "." cannot be a
// thousands separator ("3500.5", "1..000", ".500"); Intermediate while the
// last group is still being typed ("1.23").
QValidator::State groupingState(const QString &number)
{
    QString text = number.trimmed();
    if (text.startsWith(QLatin1Char('-')))
        text.remove(0, 1);
    const int comma = text.indexOf(QLatin1Char(','));
    const QString whole = comma < 0 ? text : text.left(comma);
    if (comma >= 0 && text.mid(comma + 1).contains(QLatin1Char('.')))
        return QValidator::Invalid;
    if (!whole.contains(QLatin1Char('.')))
        return QValidator::Acceptable;
    const QStringList groups = whole.split(QLatin1Char('.'));
    if (groups.first().isEmpty() || groups.first().size() > 3)
        return QValidator::Invalid;
    for (int i = 1; i < groups.size() - 1; ++i) {
        if (groups.at(i).size() != 3)
            return QValidator::Invalid;
    }
    const int last = int(groups.last().size());
    if (last > 3 || (comma >= 0 && last != 3))
        return QValidator::Invalid;
    return last == 3 ? QValidator::Acceptable : QValidator::Intermediate;
}

} // namespace

CurrencySpinBox::CurrencySpinBox(QWidget *parent)
    : QDoubleSpinBox(parent)
    , m_locale(QLocale::Indonesian, QLocale::Indonesia)
{
    setLocale(m_locale);
    setDecimals(2);
    setMinimum(0);
    setMaximum(999999999.99);
    connect(lineEdit(), &QLineEdit::textChanged, this, &CurrencySpinBox::onTextChanged);
}

CurrencySpinBox::~CurrencySpinBox() = default;

void CurrencySpinBox::setRange(double minimum, double maximum)
{
    QDoubleSpinBox::setRange(minimum, maximum);
    updateMaxLength();
}

void CurrencySpinBox::setMinimum(double minimum)
{
    QDoubleSpinBox::setMinimum(minimum);
    updateMaxLength();
}

void CurrencySpinBox::setMaximum(double maximum)
{
    QDoubleSpinBox::setMaximum(maximum);
    updateMaxLength();
}

void CurrencySpinBox::setDecimals(int decimals)
{
    QDoubleSpinBox::setDecimals(decimals);
    updateMaxLength();
}

void CurrencySpinBox::setPrefix(const QString &prefix)
{
    QDoubleSpinBox::setPrefix(prefix);
    updateMaxLength();
}

void CurrencySpinBox::setSuffix(const QString &suffix)
{
    QDoubleSpinBox::setSuffix(suffix);
    updateMaxLength();
}

int CurrencySpinBox::maxLength() const
{
    const qsizetype number = qMax(formatNumber(maximum()).size(), formatNumber(minimum()).size());
    return int(prefix().size() + number + suffix().size());
}

// Digits beyond the longest amount can only make a refused text longer; an
// endless paste or a held key would keep the field busy with them.
void CurrencySpinBox::updateMaxLength()
{
    lineEdit()->setMaxLength(maxLength());
}

void CurrencySpinBox::onTextChanged()
{
    const QString reason = pendingRefusal();
    if (reason == m_shownRefusal)
        return;
    m_shownRefusal = reason;
    emit pendingRefusalChanged(reason);
}

void CurrencySpinBox::focusOutEvent(QFocusEvent *event)
{
    const QString problem = pendingRefusal();
    if (!problem.isEmpty()) {
        // Nothing of a refused text is taken, not even the part typed before
        // the refused key: the field goes to its minimum and says why.
        refuse(problem);
        setValue(minimum());
    } else {
        interpretText();
    }
    QDoubleSpinBox::focusOutEvent(event);
}

void CurrencySpinBox::fixup(QString &input) const
{
    // QDoubleSpinBox's fixup drops every "." and would read "3500.5" as 35005.
    if (!problemWith(input, true).isEmpty())
        return;
    QDoubleSpinBox::fixup(input);
}

QString CurrencySpinBox::stripAffixes(const QString &text) const
{
    QString t = text;
    const QString pre = prefix();
    const QString suf = suffix();
    if (!pre.isEmpty() && t.startsWith(pre))
        t.remove(0, pre.size());
    if (!suf.isEmpty() && t.endsWith(suf))
        t.chop(suf.size());
    return t;
}

QString CurrencySpinBox::problemWith(const QString &text, bool committing) const
{
    const QString body = stripAffixes(text);
    const QString shown = body.trimmed();
    const bool negative = shown.startsWith(QLatin1Char('-'));
    // Anything else would be dropped or read another way ("1e5" as 15,
    // fullwidth digits as nothing).
    for (const QChar c : negative ? shown.mid(1) : shown) {
        if ((c < QLatin1Char('0') || c > QLatin1Char('9')) && c != QLatin1Char('.') && c != QLatin1Char(','))
            return tr("\"%1\" is not an amount: type only the digits 0 to 9, \".\" between thousands and \",\" before "
                      "the decimals.")
                .arg(shown);
    }
    if (negative && minimum() >= 0)
        return tr("\"%1\" is not an amount: it cannot be negative.").arg(shown);
    const QValidator::State grouping = groupingState(body);
    if (grouping == QValidator::Invalid || (committing && grouping == QValidator::Intermediate))
        return tr("\"%1\" is not an amount: \".\" only separates thousands (1.234.567) and \",\" starts the "
                  "decimals.")
            .arg(body.trimmed());
    bool ok = false;
    const double typed = QLocale::c().toDouble(toCNotation(body).trimmed(), &ok);
    if (ok && typed > maximum())
        return tr("Rp %1 is more than this field takes (at most Rp %2).")
            .arg(formatNumber(typed), formatNumber(maximum()));
    if (ok && typed < minimum())
        return tr("Rp %1 is less than this field takes (at least Rp %2).")
            .arg(formatNumber(typed), formatNumber(minimum()));
    if (!ok && committing && !shown.isEmpty())
        return tr("\"%1\" is not an amount.").arg(shown);
    return QString();
}

QValidator::State CurrencySpinBox::validate(QString &input, int &pos) const
{
    // The field shows its prefix already: its characters typed by hand go,
    // and so do spaces after it (they would take room from the digits).
    const QString pre = prefix();
    if (!pre.isEmpty() && input.startsWith(pre)) {
        qsizetype spaces = 0;
        while (pre.size() + spaces < input.size() && input.at(pre.size() + spaces).isSpace())
            ++spaces;
        if (spaces > 0) {
            input.remove(pre.size(), spaces);
            if (pos > pre.size())
                pos = int(qMax(pre.size(), pos - spaces));
        }
    }
    const QString typed = stripAffixes(input).trimmed();
    const QString ownPrefix = prefix().trimmed();
    if (!ownPrefix.isEmpty() && !typed.isEmpty()
        && std::all_of(typed.cbegin(), typed.cend(), [&ownPrefix](QChar c) { return ownPrefix.contains(c); }))
        return QValidator::Invalid;
    // A misplaced "." or anything else that is no amount stays in the field
    // as typed (refusing the key would let the next digits make another
    // amount of it, 3500.5 becoming 35005, "-10000" 10000): it is refused
    // when committed.
    if (!problemWith(input).isEmpty())
        return QValidator::Intermediate;
    const QString body = stripAffixes(input);
    QString copy = toCNotation(body);
    // The copy is read in C notation: its only "." is the decimal mark, so a
    // validator with the field's decimals refuses digits the field cannot show.
    QDoubleValidator validator(minimum(), maximum(), decimals());
    validator.setNotation(QDoubleValidator::StandardNotation);
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    validator.setLocale(c);
    int p = qMin(pos, int(copy.size()));
    const QValidator::State state = validator.validate(copy, p);
    const QValidator::State grouping = groupingState(body);
    return state == QValidator::Acceptable ? grouping : state;
}

QString CurrencySpinBox::pendingRefusal() const
{
    return problemWith(lineEdit()->text(), true);
}

QString CurrencySpinBox::refusalWhileTyping() const
{
    return problemWith(lineEdit()->text(), false);
}

void CurrencySpinBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const QString problem = pendingRefusal();
        if (!problem.isEmpty()) {
            // Kept for correction; the dialog's default button does not get this Enter.
            refuse(problem);
            lineEdit()->selectAll();
            event->accept();
            return;
        }
    }
    // Compared before and after: a key the field refuses changes nothing and
    // gives no amount (the line edit still reports an edit).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString textBefore = lineEdit()->text();
    const double valueBefore = value();
    m_inKeyPress = true;
    QDoubleSpinBox::keyPressEvent(event);
    m_inKeyPress = false;
    if (enter || lineEdit()->text() != textBefore || value() != valueBefore)
        emit amountEntered();
}

void CurrencySpinBox::stepBy(int steps)
{
    const double before = value();
    QDoubleSpinBox::stepBy(steps);
    if (!m_inKeyPress && value() != before)
        emit amountEntered();
}

void CurrencySpinBox::refuse(const QString &reason) const
{
    m_lastRefusal = reason;
    auto *self = const_cast<CurrencySpinBox *>(this);
    if (isVisible())
        QToolTip::showText(mapToGlobal(QPoint(0, height())), reason, self);
    emit self->inputRefused(reason);
}

double CurrencySpinBox::valueFromText(const QString &text) const
{
    const QString t = stripAffixes(text.trimmed()).trimmed();
    if (t.isEmpty())
        return 0.0;
    return parseNumber(t);
}

QString CurrencySpinBox::textFromValue(double value) const
{
    return formatNumber(value);
}

QString CurrencySpinBox::formatNumber(double value) const
{
    const QString fixed = QString::number(value, 'f', decimals());
    const int dot = fixed.indexOf(QLatin1Char('.'));
    QString integer = dot < 0 ? fixed : fixed.left(dot);
    const QString fraction = dot < 0 ? QString() : fixed.mid(dot + 1);

    QString sign;
    if (integer.startsWith(QLatin1Char('-'))) {
        integer.remove(0, 1);
        // A value that rounds to zero shows no minus sign.
        const bool zero = QString(integer + fraction).count(QLatin1Char('0')) == integer.size() + fraction.size();
        if (!zero)
            sign = QStringLiteral("-");
    }
    for (int i = integer.size() - 3; i > 0; i -= 3)
        integer.insert(i, QLatin1Char('.'));

    QString result = sign + integer;
    if (decimals() > 0)
        result += QLatin1Char(',') + fraction;
    return result;
}

double CurrencySpinBox::parseNumber(const QString &text) const
{
    if (text.isEmpty())
        return 0.0;
    // After the conversion "." can only be the decimal mark; reading it with
    // the Indonesian locale would take it for a group separator again.
    bool ok = false;
    const double v = QLocale::c().toDouble(toCNotation(text).trimmed(), &ok);
    return ok ? v : 0.0;
}

} // namespace Tillora::UI::Widgets
