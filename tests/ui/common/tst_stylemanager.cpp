/*
 * Fixes the sizes, style sheets and widget factories of StyleManager to known values, with no icon
 * font registered. Short sheets are compared whole, so even a changed space fails a test, while
 * long ones are searched for telling fragments. Widgets made by the factories belong to a parent
 * on the test's stack and are deleted with it.
 */
#include "ui/common/stylemanager.h"

#include <QtTest>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using Tillora::UI::StyleManager;

class TestStyleManager : public QObject
{
    Q_OBJECT
private slots:
    void sizes()
    {
        // Two of these numbers come back in the factory tests below: the small spacing of 4
        // between a field's label and its input, and the height of 36 as the minimum for inputs
        // and buttons.
        QCOMPARE(StyleManager::getSpacingSmall(), 4);
        QCOMPARE(StyleManager::getSpacingMedium(), 8);
        QCOMPARE(StyleManager::getSpacingLarge(), 16);
        QCOMPARE(StyleManager::getInputHeight(), 36);
        QCOMPARE(StyleManager::getButtonHeight(), 36);
        QCOMPARE(StyleManager::getStandardMargins(), QMargins(24, 24, 24, 24));
    }

    void shortSheets_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("expected");
        // The sheets are one line without breaks, with two spaces before each property. Where an
        // expected text is split over several literals, the spaces that open the next piece are
        // part of the sheet.
        QTest::newRow("label") << StyleManager::getLabelStyle()
                               << "QLabel {  font-size: 12px;  font-weight: 500;  color: #757575;  line-height: 1.4;}";
        // Differs from the plain label sheet only in having no line-height.
        QTest::newRow("required label") << StyleManager::getLabelRequiredStyle()
                                        << "QLabel {  font-size: 12px;  font-weight: 500;  color: #757575;}";
        QTest::newRow("helper") << StyleManager::getHelperTextStyle() << "QLabel {  font-size: 11px;  color: #757575;}";
        QTest::newRow("dialog") << StyleManager::getDialogStyle() << "QDialog {  background: #FFFFFF;}";
        QTest::newRow("error box") << StyleManager::getErrorBoxStyle()
                                   << "QLabel {  font-size: 13px;  padding: 12px;  background: #FFEBEE;  color: #D32F2F;"
                                      "  border-radius: 4px;}";
        QTest::newRow("success box") << StyleManager::getSuccessBoxStyle()
                                     << "QLabel {  font-size: 13px;  padding: 12px;  background: #E8F5E9;  color: #2E7D32;"
                                        "  border-radius: 4px;}";
        QTest::newRow("divider") << StyleManager::getDividerStyle()
                                 << "QFrame {  border: none;  border-top: 1px solid #E0E0E0;  max-height: 1px;}";
        // Compared with another call instead of a fixed text, so the input sheet can change freely
        // as long as password fields follow it.
        QTest::newRow("password is the input sheet") << StyleManager::getPasswordFieldStyle()
                                                     << StyleManager::getInputFieldStyle();
    }
    void shortSheets()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, expected);
        QCOMPARE(sheet, expected);
    }

    void longSheetsCarryTheirColours_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QStringList>("parts");
        // A fragment that includes its selector, such as the hover one, ties a colour to that
        // state. A bare one, such as "border: none;", may match anywhere in the sheet.
        QTest::newRow("primary button")
            << StyleManager::getPrimaryButtonStyle()
            << QStringList{"background: #0066CC;", "color: white;", "border: none;", "QPushButton:hover {  background: #0052A3;",
                           "QPushButton:disabled {  background: #E0E0E0;  color: #757575;"};
        QTest::newRow("secondary button")
            << StyleManager::getSecondaryButtonStyle()
            << QStringList{"background: #FFFFFF;", "color: #212121;", "border: 1px solid #E0E0E0;",
                           "QPushButton:pressed {  background: #FAFAFA;"};
        // A focused input turns blue with white text, so its selection swaps the two colours;
        // otherwise selected text would not stand out.
        QTest::newRow("input focus turns solid")
            << StyleManager::getInputFieldStyle()
            << QStringList{"QDoubleSpinBox:focus {  border: 2px solid #0066CC;  background: #0066CC;  color: white;",
                           "selection-background-color: white;  selection-color: #0066CC;",
                           "QComboBox QAbstractItemView {"};
        QTest::newRow("application views")
            << StyleManager::getApplicationStyleSheet()
            << QStringList{"background: #F3F6FA;", "alternate-background-color: #EDF2F7;",
                           "selection-background-color: #D9E8FF;", "QHeaderView::section {  background: #E9EEF5;",
                           "min-height: 24px;", "QScrollBar::add-line, QScrollBar::sub-line {  width: 0px;  height: 0px;}"};
        QTest::newRow("progress") << StyleManager::getProgressBarStyle()
                                  << QStringList{"height: 3px;", "QProgressBar::chunk {  background: #0066CC;"};
    }
    void longSheetsCarryTheirColours()
    {
        QFETCH(QString, sheet);
        QFETCH(QStringList, parts);
        // as_const keeps the loop from detaching the shared list. The fragment doubles as the
        // failure message, which names the one that is missing.
        for (const QString &p : std::as_const(parts))
            QVERIFY2(sheet.contains(p), qPrintable(p));
        // Equal brace counts catch a rule left open, which could make Qt reject the whole sheet
        // while each fragment is still found.
        QCOMPARE(sheet.count(QLatin1Char('{')), sheet.count(QLatin1Char('}')));
    }

    void inputs()
    {
        QWidget parent;
        // An empty hint leaves the placeholder empty, and the input still gets the standard
        // height.
        QLineEdit *plain = StyleManager::createInput(QString(), &parent);
        QCOMPARE(plain->parentWidget(), &parent);
        QVERIFY(plain->placeholderText().isEmpty());
        QCOMPARE(plain->minimumHeight(), 36);
        QLineEdit *hinted = StyleManager::createInput(QStringLiteral("Kode barang"), &parent);
        QCOMPARE(hinted->placeholderText(), QStringLiteral("Kode barang"));

        QLineEdit *out = nullptr;
        // The returned widget wraps label and input together; the line edit itself comes back
        // through the last argument.
        QWidget *required = StyleManager::createInputField(QStringLiteral("Nama"), true, &parent, &out);
        QVERIFY(out);
        auto *label = required->findChild<QLabel *>();
        // A required field is marked by " *" after its text, not by a style of its own: the label
        // carries the same sheet as that of an optional field.
        QCOMPARE(label->text(), QStringLiteral("Nama *"));
        QCOMPARE(label->styleSheet(), StyleManager::getLabelStyle());
        QCOMPARE(required->layout()->spacing(), 4);
        // Without margins of its own, the field leaves the space around it to the layout it is
        // placed in.
        QCOMPARE(required->layout()->contentsMargins(), QMargins(0, 0, 0, 0));

        // The output pointer may be left out when the caller does not need the line edit.
        QWidget *optional = StyleManager::createInputField(QStringLiteral("Catatan"), false, &parent);
        QCOMPARE(optional->findChild<QLabel *>()->text(), QStringLiteral("Catatan"));
        QCOMPARE(optional->findChild<QLabel *>()->styleSheet(), label->styleSheet());
    }

    void withoutIconFontFactoriesStayPlain()
    {
        // Clears the font first, so the test does not depend on what ran before it.
        StyleManager::setIconFont(nullptr);
        QVERIFY(StyleManager::icon(QStringLiteral("solid cash-register")).isNull());
        QWidget parent;
        QLabel *label = StyleManager::createLabel(QStringLiteral("Kasir"), QStringLiteral("solid user"), false, &parent);
        // Without an icon there is no container: the property is not set and the label sits
        // directly in the given parent. Code that places such labels has to handle both cases.
        QVERIFY(!label->property("_iconContainer").isValid());
        QCOMPARE(label->parentWidget(), &parent);
        // The null icon is passed straight to the factory, which must still build a usable button
        // with text and full height.
        QPushButton *button = StyleManager::createSecondaryButton(
            QStringLiteral("Batal"), StyleManager::icon(QStringLiteral("solid xmark")), &parent);
        QVERIFY(button->icon().isNull());
        QCOMPARE(button->minimumHeight(), 36);
        QLineEdit *input = nullptr;
        QWidget *field = StyleManager::createInputField(QStringLiteral("Nama"), false, QStringLiteral("solid user"),
                                                        &parent, &input);
        // The icon name is dropped without leaving an empty icon label behind, so the text label
        // is the only one.
        QCOMPARE(field->findChildren<QLabel *>().size(), 1);
    }

    void progressBarIsAHiddenBusyLine()
    {
        QWidget parent;
        QProgressBar *bar = StyleManager::createProgressBar(&parent);
        QVERIFY(bar->isHidden());
        // A QProgressBar with minimum and maximum both 0 shows a moving busy sign instead of a
        // percentage. Setting a real range would end that state.
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 0);
        QVERIFY(!bar->isTextVisible());
        // Equal limits fix the height at 3 pixels, so a layout can neither stretch nor squeeze the
        // line.
        QCOMPARE(bar->minimumHeight(), 3);
        QCOMPARE(bar->maximumHeight(), 3);
    }
};

QTEST_MAIN(TestStyleManager)
#include "tst_stylemanager.moc"
