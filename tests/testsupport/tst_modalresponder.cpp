/*
 * Exercises ModalResponder on real Qt dialogs. A case queues its planned answers, if it has any,
 * and then opens a dialog that blocks until the responder acts on it. The dialog's result and the
 * responder's records then show whether the right answer reached the right dialog. Answers have to
 * be queued before the dialog opens, because the test's own code does not go on until it closes.
 */
#include "support/modalresponder.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using Tillora::Test::ModalResponder;

class TestModalResponder : public QObject
{
    Q_OBJECT

private slots:
    void answersMessageBoxes_data();
    void answersMessageBoxes();
    void fillsInputDialogs_data();
    void fillsInputDialogs();
    void answersNestedModalsInOrder();
    void sameDialogShownTwiceIsAnsweredTwice();
    void unexpectedModalIsClosedAndRecorded();
};

void TestModalResponder::answersMessageBoxes_data()
{
    QTest::addColumn<int>("how"); // 0 by text, 1 by role, 2 by standard button, 3 Escape key
    QTest::addColumn<int>("expected");

    QTest::newRow("by text: Ya") << 0 << int(QMessageBox::Yes);
    QTest::newRow("by role: NoRole") << 1 << int(QMessageBox::No);
    QTest::newRow("by standard button") << 2 << int(QMessageBox::Yes);
    // No escape button is set on the box, so Qt falls back to the only button with the No role.
    QTest::newRow("Escape key picks the escape button") << 3 << int(QMessageBox::No);
}

void TestModalResponder::answersMessageBoxes()
{
    QFETCH(int, how);
    QFETCH(int, expected);

    ModalResponder responder;
    switch (how) {
    case 0: responder.pressButton(QStringLiteral("Ya")); break;
    case 1: responder.pressRole(QMessageBox::NoRole); break;
    case 2: responder.pressStandard(QMessageBox::Yes); break;
    default: responder.pressKey(Qt::Key_Escape); break;
    }

    QMessageBox box(QMessageBox::Question, QStringLiteral("Konfirmasi"), QStringLiteral("Hapus item?"),
                    QMessageBox::Yes | QMessageBox::No);
    // The label carries a mnemonic "&", yet the test presses "Ya" and expects "Ya" in the record,
    // so both must work on the text without it.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Ya"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Tidak"));
    box.setInformativeText(QStringLiteral("Tidak bisa dibatalkan"));
    const int result = box.exec();

    QCOMPARE(result, expected);
    QCOMPARE(responder.shown().size(), 1);
    const auto shown = responder.last();
    QCOMPARE(shown.className, QStringLiteral("QMessageBox"));
    QCOMPARE(shown.title, QStringLiteral("Konfirmasi"));
    QCOMPARE(shown.text, QStringLiteral("Hapus item?"));
    QCOMPARE(shown.informativeText, QStringLiteral("Tidak bisa dibatalkan"));
    QCOMPARE(shown.icon, QMessageBox::Question);
    QVERIFY(shown.buttons.contains(QStringLiteral("Ya")));
    // The answer has to be used up, not just applied: one left over would go to the next dialog.
    QCOMPARE(responder.pending(), 0);
}

void TestModalResponder::fillsInputDialogs_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");

    QTest::newRow("accepted") << true << true << QStringLiteral("rahasia");
    // fillInput() gets the same text in this row, but a cancelled getText() returns a null string.
    QTest::newRow("cancelled") << false << false << QString();
}

void TestModalResponder::fillsInputDialogs()
{
    QFETCH(bool, accept);
    QFETCH(bool, ok);
    QFETCH(QString, text);

    ModalResponder responder;
    responder.fillInput(QStringLiteral("rahasia"), accept);
    // Starts as the opposite of the expected value, so the comparison fails if getText() never
    // writes to it.
    bool gotOk = !ok;
    const QString value = QInputDialog::getText(nullptr, QStringLiteral("Password"), QStringLiteral("Masukkan password:"),
                                                QLineEdit::Password, QString(), &gotOk);
    QCOMPARE(gotOk, ok);
    QCOMPARE(value, text);
    QCOMPARE(responder.last().text, QStringLiteral("Masukkan password:"));
}

void TestModalResponder::answersNestedModalsInOrder()
{
    // The first box's button opens a second one before the first closes.
    QDialog outer;
    outer.setWindowTitle(QStringLiteral("Outer"));
    auto *layout = new QVBoxLayout(&outer);
    auto *button = new QPushButton(QStringLiteral("Lanjut"), &outer);
    layout->addWidget(button);
    // No standard button has this value, so a click handler that never ran shows up in the
    // comparison below.
    int innerResult = -1;
    connect(button, &QPushButton::clicked, &outer, [&] {
        innerResult = QMessageBox::warning(&outer, QStringLiteral("Inner"), QStringLiteral("Yakin?"),
                                           QMessageBox::Ok | QMessageBox::Cancel);
        outer.accept();
    });

    ModalResponder responder;
    // The press on "Lanjut" does not return until the inner box closes, because the click handler
    // blocks in warning(). The second answer must therefore be given while the first is still
    // being carried out.
    responder.pressButton(QStringLiteral("Lanjut")).pressStandard(QMessageBox::Cancel);
    QCOMPARE(outer.exec(), int(QDialog::Accepted));
    QCOMPARE(innerResult, int(QMessageBox::Cancel));
    QCOMPARE(responder.shown().size(), 2);
    QCOMPARE(responder.shown().at(0).title, QStringLiteral("Outer"));
    QCOMPARE(responder.shown().at(1).title, QStringLiteral("Inner"));
}

// The same object is shown twice, so a responder that remembered dialogs by address would leave
// the second showing unanswered. The first exec() takes accept(), the second reject().
void TestModalResponder::sameDialogShownTwiceIsAnsweredTwice()
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Again"));
    ModalResponder responder;
    responder.accept().reject();
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(responder.shown().size(), 2);
}

void TestModalResponder::unexpectedModalIsClosedAndRecorded()
{
    ModalResponder responder;
    // Returns (closed) instead of waiting for a press that never comes.
    QMessageBox::information(nullptr, QStringLiteral("Info"), QStringLiteral("Tak diduga"));
    const QStringList unexpected = responder.takeUnexpected();
    QCOMPARE(unexpected.size(), 1);
    QVERIFY(unexpected.first().contains(QStringLiteral("Tak diduga")));
    // A dialog without a queued answer is listed as unexpected only and stays out of shown().
    QVERIFY(responder.shown().isEmpty());
}

// Widgets need a QApplication, which this main function creates.
QTEST_MAIN(TestModalResponder)
#include "tst_modalresponder.moc"
