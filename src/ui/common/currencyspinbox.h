#pragma once

#include <QDoubleSpinBox>
#include <QLocale>

namespace Tillora::UI::Widgets {

// Rupiah amount field in Indonesian notation: "." groups thousands and ","
// is the decimal mark (1.234.567,89). Typed text is read in that notation
// only, so "12,345" means twelve point three four five and is refused when
// the field shows fewer decimals; it never silently becomes 12345. A "."
// that cannot be a thousands separator ("3500.5"), an amount beyond the
// range, a sign the field does not take ("-10000") and any character that is
// no digit, "." or "," (letters, "1e5", "nan", fullwidth digits) stay in the
// field as typed or pasted and are refused when committed (Enter keeps the
// text for correction, leaving the field empties the amount), with
// inputRefused and a tip at the field saying why; nothing is reinterpreted,
// dropped or capped. The field takes no more characters than its longest
// amount needs. Leaving the field commits what was typed, without Enter.
class CurrencySpinBox final : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit CurrencySpinBox(QWidget *parent = nullptr);
    ~CurrencySpinBox() override;

    // These keep the field's length limit in step with its longest amount.
    void setRange(double minimum, double maximum);
    void setMinimum(double minimum);
    void setMaximum(double maximum);
    void setDecimals(int decimals);
    void setPrefix(const QString &prefix);
    void setSuffix(const QString &suffix);
    // Characters the longest amount takes, prefix and suffix included.
    int maxLength() const;

    QString formatNumber(double value) const;
    double parseNumber(const QString &text) const;

    // Why the last typed or pasted text was refused (empty when none was).
    QString lastRefusal() const { return m_lastRefusal; }
    // Why the text now in the field cannot be taken (empty when it can).
    // value() keeps the last amount taken: a dialog checks this before using it.
    QString pendingRefusal() const;
    // Why the text now in the field cannot become an amount however it goes on
    // (empty too while a "." group is still being typed, "1.5" on its way to "1.500").
    QString refusalWhileTyping() const;

signals:
    void inputRefused(const QString &reason);
    // The user gave the amount in the field: typed, pasted or deleted text,
    // stepped it (keys, wheel, arrows) or took the amount shown with Enter. A
    // value set by the program is none. Unlike a focus test, this holds in a
    // window that is not the active one (a display without a window manager).
    void amountEntered();
    // The text in the field became one that would be refused, or stopped being
    // one (reason empty): a figure computed from value() is then not what the
    // field shows.
    void pendingRefusalChanged(const QString &reason);

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void stepBy(int steps) override;
    void fixup(QString &input) const override;
    QValidator::State validate(QString &input, int &pos) const override;
    double valueFromText(const QString &text) const override;
    QString textFromValue(double value) const override;

private:
    QString stripAffixes(const QString &text) const;
    // Why a text cannot be taken as it stands (misplaced ".", beyond the maximum); empty when it can.
    // committing: a "." whose group is still being typed ("1.5") is refused too.
    QString problemWith(const QString &text, bool committing = false) const;
    void refuse(const QString &reason) const;
    void updateMaxLength();
    void onTextChanged();

    QLocale m_locale;
    mutable QString m_lastRefusal;
    bool m_inKeyPress = false;
    QString m_shownRefusal; // pendingRefusal() as last reported
};

} // namespace Tillora::UI::Widgets
