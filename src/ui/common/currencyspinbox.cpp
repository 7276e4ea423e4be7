#include "ui/common/currencyspinbox.h"

#include <QDoubleValidator>
#include <QFocusEvent>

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

} // namespace

CurrencySpinBox::CurrencySpinBox(QWidget *parent)
    : QDoubleSpinBox(parent)
    , m_locale(QLocale::Indonesian, QLocale::Indonesia)
{
    setLocale(m_locale);
    setDecimals(2);
    setMinimum(0);
    setMaximum(999999999.99);
}

CurrencySpinBox::~CurrencySpinBox() = default;

void CurrencySpinBox::focusOutEvent(QFocusEvent *event)
{
    interpretText();
    QDoubleSpinBox::focusOutEvent(event);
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

QValidator::State CurrencySpinBox::validate(QString &input, int &pos) const
{
    QString copy = toCNotation(stripAffixes(input));
    // The copy is read in C notation: its only "." is the decimal mark, so a
    // validator with the field's decimals refuses digits the field cannot show.
    QDoubleValidator validator(minimum(), maximum(), decimals());
    validator.setNotation(QDoubleValidator::StandardNotation);
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    validator.setLocale(c);
    int p = qMin(pos, int(copy.size()));
    return validator.validate(copy, p);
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
