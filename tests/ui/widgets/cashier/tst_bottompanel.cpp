#include "ui/widgets/cashier/bottompanel.h"
#include "ui/widgets/cashier/infopanelwidget.h"

#include <QtTest>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>

using Tillora::UI::Widgets::Cashier::BottomPanel;

class TestBottomPanel : public QObject
{
    Q_OBJECT
private slots:
    void sessionFieldsAtStart()
    {
        BottomPanel panel;
        QCOMPARE(panel.objectName(), QStringLiteral("bottomPanel"));
        QCOMPARE(panel.minimumHeight(), 160);
        QVERIFY(panel.sessionEdit()->isReadOnly());
        QVERIFY(!panel.saleNumberEdit()->isReadOnly());
        QVERIFY(panel.cashierEdit()->isReadOnly());
        QVERIFY(panel.itemCountEdit()->isReadOnly());
        QCOMPARE(panel.itemCountEdit()->text(), QStringLiteral("0"));
        QVERIFY(panel.customerEdit()->isReadOnly());
        QCOMPARE(panel.customerEdit()->placeholderText(), QStringLiteral("Select customer..."));
        QVERIFY(panel.memberInfoLabel()->isHidden());
        QVERIFY(panel.isShortcutButtonsVisible());
    }

    // A receipt number fits its field whole, also on a 1280 px screen, without
    // making the panel wider than that; at 1366 px a cashier's name fits too.
    void saleNumberFitsTheField_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("nameFits");
        QTest::newRow("1280 px screen") << 1280 << false;
        QTest::newRow("1366 px screen") << 1366 << true;
    }
    void saleNumberFitsTheField()
    {
        QFETCH(int, width);
        QFETCH(bool, nameFits);
        BottomPanel panel;
        panel.resize(width, 200);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(panel.minimumSizeHint().width() <= 1280);
        QCOMPARE(panel.width(), width);
        panel.saleNumberEdit()->setText(QStringLiteral("POS-01-000001"));
        panel.cashierEdit()->setText(QStringLiteral("Ayu Kartika"));
        QList<QLineEdit *> fields{panel.saleNumberEdit()};
        if (nameFits)
            fields.append(panel.cashierEdit());
        for (QLineEdit *edit : fields) {
            const int textWidth = edit->fontMetrics().horizontalAdvance(edit->text());
            // Padding of 10 px on each side and the border come off the field's width.
            QVERIFY2(edit->width() - 2 * 10 - 2 > textWidth,
                     qPrintable(QStringLiteral("%1: field %2 px, text %3 px")
                                    .arg(edit->text())
                                    .arg(edit->width())
                                    .arg(textWidth)));
        }
    }

    // The tab finds every button by its object name and relies on the order
    // of the row for the cashier's eye.
    void shortcutButtonsInOrder()
    {
        BottomPanel panel;
        const QStringList expected{
            "customerBtn|Customer\nF1",   "paymentBtn|Payment\nF2",      "selectItemBtn|Select Item\nF3",
            "deleteBtn|Delete\nF4",       "productBtn|Product\nF5",      "drawerBtn|Drawer\nF6",
            "pendingSaleBtn|Pending\nF7", "selectPendingBtn|New Trx\nF8", "cancelBtn|Cancel\nF9",
            "otherBtn|Other\nF10",        "hideHelpBtn|Hide Help\nF11",  "closeSessionBtn|Close\nF12",
            "voucherBtn|Voucher\nCtrl+G"};
        QLayout *row = panel.shortcutButtons()->layout();
        QStringList shown;
        for (int i = 0; i < row->count(); ++i) {
            auto *button = qobject_cast<QPushButton *>(row->itemAt(i)->widget());
            if (!button)
                continue;
            shown << button->objectName() + QLatin1Char('|') + button->text();
            QCOMPARE(button->minimumSize(), QSize(64, 64));
            QCOMPARE(button->maximumSize(), QSize(64, 64));
            QCOMPARE(panel.findChild<QPushButton *>(button->objectName()), button);
            // Every line of the caption fits inside the padding, in the font the style gives it.
            button->ensurePolished();
            const QFontMetrics metrics(button->font());
            QVERIFY(button->font().pixelSize() >= 8 && button->font().pixelSize() <= 11);
            for (const QString &line : button->text().split(QLatin1Char('\n')))
                QVERIFY2(metrics.horizontalAdvance(line) <= 56, qPrintable(line));
        }
        QCOMPARE(shown, expected);
        QCOMPARE(panel.shortcutButtons()->height(), 72);
    }

    void toggleHidesAndRestoresTheRow()
    {
        BottomPanel panel;
        panel.resize(1280, 200);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QWidget *ticker = panel.infoPanel();
        const int tickerHeight = ticker->height();

        panel.toggleShortcutButtons();
        QVERIFY(!panel.isShortcutButtonsVisible());
        QVERIFY(!panel.shortcutButtons()->isVisible());
        // The ticker takes the freed room.
        QTRY_VERIFY(ticker->height() > tickerHeight);

        panel.toggleShortcutButtons();
        QVERIFY(panel.isShortcutButtonsVisible());
        QVERIFY(panel.shortcutButtons()->isVisible());
        QTRY_COMPARE(ticker->height(), tickerHeight);
    }

    // F11 may come before the panel was ever on screen.
    void toggleWhileNotShown()
    {
        BottomPanel panel;
        panel.toggleShortcutButtons();
        QVERIFY(!panel.isShortcutButtonsVisible());
        panel.toggleShortcutButtons();
        QVERIFY(panel.isShortcutButtonsVisible());
        panel.setShortcutButtonsVisible(false);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(!panel.shortcutButtons()->isVisible());
    }

    void infoReachesTheTicker()
    {
        BottomPanel panel;
        panel.resize(1280, 200);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.setInfo(QStringLiteral("Promo minyak"), QStringLiteral("detail"));
        auto *label = panel.infoPanel()->findChild<QLabel *>();
        QVERIFY(label->text().startsWith(QStringLiteral("PROMO MINYAK ")));
        auto *animation = panel.infoPanel()->findChild<QPropertyAnimation *>();
        QCOMPARE(animation->state(), QAbstractAnimation::Running);
    }
};

QTEST_MAIN(TestBottomPanel)
#include "tst_bottompanel.moc"
