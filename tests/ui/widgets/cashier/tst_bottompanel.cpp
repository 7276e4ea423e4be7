#include "support/programlook.h"
#include "support/textfit.h"
#include "ui/widgets/cashier/bottompanel.h"
#include "ui/widgets/cashier/infopanelwidget.h"

#include <QtTest>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSet>
#include <QTranslator>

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

    // In Indonesian and the program's own style, at the width the tab gives
    // the panel on a 1024 and a 1366 px screen (the tab's frame takes 2 px on
    // each side), every field and caption shows its whole text: a cashier's
    // name of up to twenty letters included.
    void fieldsShowTheirWholeText_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("cashier");
        QTest::addColumn<bool>("member");
        QTest::newRow("1024 px, short name") << 1020 << "Ayu Kartika" << false;
        QTest::newRow("1024 px, twenty letters") << 1020 << "Dewi Ayu Kartikasari" << false;
        QTest::newRow("1024 px, twenty letters, member box shown") << 1020 << "Dewi Ayu Kartikasari" << true;
        QTest::newRow("1366 px, short name") << 1362 << "Ayu Kartika" << false;
        QTest::newRow("1366 px, twenty letters") << 1362 << "Dewi Ayu Kartikasari" << false;
    }
    void fieldsShowTheirWholeText()
    {
        QFETCH(int, width);
        QFETCH(QString, cashier);
        QFETCH(bool, member);
        const Tillora::Test::ProgramLook look;
        QVERIFY(look.isComplete());
        BottomPanel panel;
        panel.sessionEdit()->setText(QStringLiteral("1012"));
        panel.saleNumberEdit()->setText(QStringLiteral("POS-01-000123"));
        panel.cashierEdit()->setText(cashier);
        panel.itemCountEdit()->setText(QStringLiteral("128"));
        panel.customerEdit()->setText(QStringLiteral("Siti Rahmawati Kusumaningrum"));
        if (member) {
            panel.memberInfoLabel()->setText(QStringLiteral("[+] Dapatkan 12 poin"));
            panel.memberInfoLabel()->show();
        }
        QVERIFY(panel.minimumSizeHint().width() <= width);
        panel.resize(width, 200);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QCOMPARE(panel.width(), width);
        for (QLineEdit *edit : {panel.cashierEdit(), panel.sessionEdit(), panel.saleNumberEdit(),
                                panel.itemCountEdit(), panel.customerEdit()}) {
            const QString cut = Tillora::Test::cutText(edit);
            QVERIFY2(cut.isEmpty(), qPrintable(cut));
            QVERIFY(edit->height() >= edit->minimumSizeHint().height());
            QVERIFY(panel.rect().contains(QRect(edit->mapTo(&panel, QPoint(0, 0)), edit->size())));
        }
        for (QLabel *label : panel.findChildren<QLabel *>()) {
            // The ticker's line runs across on purpose.
            if (label->isVisible() && !label->text().isEmpty() && !panel.infoPanel()->isAncestorOf(label)) {
                const QString cut = Tillora::Test::cutText(label);
                QVERIFY2(cut.isEmpty(), qPrintable(cut));
            }
        }
        // The cashier's name starts where it should and has its tooltip.
        QCOMPARE(panel.cashierEdit()->cursorPosition(), 0);
        QCOMPARE(panel.cashierEdit()->toolTip(), cashier);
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

    // Thirteen 64 px squares need 880 px in one row; a 1024 px till leaves
    // the button block about 600. They wrap into two rows there, and every
    // button keeps its square and its whole caption, inside the panel.
    void shortcutButtonsWholeOnTheScreen_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("rows");
        QTest::newRow("1024 px, Indonesian: two rows") << 1024 << "id" << 2;
        QTest::newRow("1024 px, English: two rows") << 1024 << "en" << 2;
        QTest::newRow("1280 px, Indonesian: two rows") << 1280 << "id" << 2;
        QTest::newRow("1366 px, Indonesian: one row") << 1366 << "id" << 1;
    }
    void shortcutButtonsWholeOnTheScreen()
    {
        QFETCH(int, width);
        QFETCH(QString, language);
        QFETCH(int, rows);
        QTranslator translator;
        if (language == QLatin1String("id")) {
            QVERIFY(translator.load(QStringLiteral(":/i18n/Tillora_id_ID.qm")));
            QCoreApplication::installTranslator(&translator);
        }
        BottomPanel panel;
        QCoreApplication::removeTranslator(&translator);
        QVERIFY2(panel.minimumSizeHint().width() <= width, qPrintable(QString::number(panel.minimumSizeHint().width())));
        panel.resize(width, 200);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QCOMPARE(panel.width(), width);
        const QList<QPushButton *> buttons = panel.shortcutButtons()->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 13);
        QTRY_COMPARE(panel.shortcutButtons()->height(), rows * 68 - 4 + 8);
        QSet<int> tops;
        QList<QRect> placed;
        for (QPushButton *button : buttons) {
            const QRect r(button->mapTo(&panel, QPoint(0, 0)), button->size());
            QCOMPARE(r.size(), QSize(64, 64));
            QVERIFY2(panel.rect().contains(r), qPrintable(button->objectName()));
            for (const QRect &other : std::as_const(placed))
                QVERIFY2(!other.intersects(r), qPrintable(button->objectName()));
            placed << r;
            tops << r.top();
            button->ensurePolished();
            const QFontMetrics metrics(button->font());
            for (const QString &line : button->text().split(QLatin1Char('\n')))
                QVERIFY2(metrics.horizontalAdvance(line) <= 64 - 2 * 4, qPrintable(line));
        }
        QCOMPARE(tops.size(), rows);
        // The ticker under the buttons keeps some room.
        QVERIFY(panel.findChild<Tillora::UI::Widgets::Cashier::InfoPanelWidget *>()->height() > 0);
    }

    // A cashier's name longer than the field shows its first letters (not
    // its last, as a line edit shows after a text is set) and whole in the tooltip.
    void longNamesShowTheirBeginning()
    {
        BottomPanel panel;
        panel.resize(1024, 200);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QString name = QStringLiteral("Ayu Kartika Dewi Lestari Rahmawati");
        for (QLineEdit *field : {panel.cashierEdit(), panel.customerEdit(), panel.sessionEdit()}) {
            field->setText(name);
            QCOMPARE(field->cursorPosition(), 0);
            QCOMPARE(field->toolTip(), name);
        }
        QVERIFY(panel.cashierEdit()->fontMetrics().horizontalAdvance(name) > panel.cashierEdit()->width());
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
