#pragma once

#include <QDoubleSpinBox>
#include <QLocale>

namespace Tillora::UI::Widgets {

// Rupiah amount field in Indonesian notation: "." groups thousands and ","
// is the decimal mark (1.234.567,89). Typed text is read in that notation
// only, so "12,345" means twelve point three four five and is refused when
// the field shows fewer decimals; it never silently becomes 12345.
// Leaving the field commits what was typed, without Enter.
class CurrencySpinBox final : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit CurrencySpinBox(QWidget *parent = nullptr);
    ~CurrencySpinBox() override;

    QString formatNumber(double value) const;
    double parseNumber(const QString &text) const;

protected:
    void focusOutEvent(QFocusEvent *event) override;
    QValidator::State validate(QString &input, int &pos) const override;
    double valueFromText(const QString &text) const override;
    QString textFromValue(double value) const override;

private:
    QString stripAffixes(const QString &text) const;

    QLocale m_locale;
};

} // namespace Tillora::UI::Widgets
