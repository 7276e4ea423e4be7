// Qt's own standard buttons (message boxes, button boxes, input dialogs)
// speak Indonesian on the Indonesian screen: Debian ships no Indonesian
// catalogue for Qt, so the program's catalogue carries their texts. One box
// of each kind the program shows, built as the program builds it.
#include "services/terminal/edcprofile.h"
#include "support/modalresponder.h"
#include "support/programlook.h"
#include "support/testenvironment.h"
#include "ui/common/plainmessagebox.h"
#include "ui/widgets/edcprofiledialog.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QtTest>

#include <functional>
#include <memory>

using Tillora::Test::ModalResponder;
using Tillora::UI::PlainMessageBox;

namespace {

// Opens one box; the responder sees it and answers.
using OpenBox = std::function<void()>;
// Builds one dialog that holds a button box.
using MakeDialog = std::function<QDialog *()>;

// Collects the captions from the dialog's object tree, so the dialog need not be shown. Boxes
// nested deeper are found too.
QStringList buttonTexts(QDialog *dialog)
{
    QStringList texts;
    for (QDialogButtonBox *box : dialog->findChildren<QDialogButtonBox *>()) {
        // The mnemonic mark is dropped, so "&Ya" and "Ya" compare as equal.
        for (QAbstractButton *button : box->buttons())
            texts << button->text().remove(QLatin1Char('&'));
    }
    return texts;
}

} // namespace

// Test data columns are stored as meta-types, which std::function is not by itself. The two
// aliases have different signatures and so are separate types, each with its own declaration.
Q_DECLARE_METATYPE(OpenBox)
Q_DECLARE_METATYPE(MakeDialog)

class TestStandardButtons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Tillora::Test::useApplicationIdentity(); }

    // The rows hold functions and not finished boxes. This slot runs before messageBoxes() sets
    // the language of a row, and a box built here would have its captions too early.
    void messageBoxes_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<OpenBox>("open");
        QTest::addColumn<QStringList>("buttons");
        const OpenBox question = [] {
            PlainMessageBox::question(nullptr, QStringLiteral("Batalkan Transaksi EDC?"), QStringLiteral("EDC masih memproses."),
                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        };
        // No buttons are asked for, so the row below checks the default, a single OK.
        const OpenBox notice = [] { PlainMessageBox::warning(nullptr, QStringLiteral("Printer"), QStringLiteral("Kertas habis")); };
        const OpenBox input = [] {
            bool ok = false;
            QInputDialog::getText(nullptr, QStringLiteral("Kode Approval"), QStringLiteral("Kode:"), QLineEdit::Normal,
                                  QString(), &ok);
        };
        const OpenBox discard = [] {
            PlainMessageBox::question(nullptr, QStringLiteral("Simpan?"), QStringLiteral("Ada perubahan."),
                                      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        };
        // The same openers serve both languages; the rows differ only in the language and the
        // captions expected.
        QTest::newRow("question, Indonesian") << "id" << question << QStringList{"Ya", "Tidak"};
        QTest::newRow("notice, Indonesian") << "id" << notice << QStringList{"OK"};
        QTest::newRow("input dialog, Indonesian") << "id" << input << QStringList{"OK", "Batal"};
        QTest::newRow("save, discard or cancel, Indonesian") << "id" << discard << QStringList{"Simpan", "Buang", "Batal"};
        QTest::newRow("question, English") << "en" << question << QStringList{"Yes", "No"};
        QTest::newRow("input dialog, English") << "en" << input << QStringList{"OK", "Cancel"};
    }
    void messageBoxes()
    {
        QFETCH(QString, language);
        QFETCH(OpenBox, open);
        QFETCH(QStringList, buttons);
        // Set up before the box is opened, so that its buttons are created under the language of
        // the row.
        const Tillora::Test::ProgramLook look(language);
        QVERIFY(look.isComplete());
        ModalResponder responder;
        // The answer is arranged beforehand, because a modal call such as QInputDialog::getText()
        // returns only once its dialog has been closed.
        responder.reject();
        open();
        // Exactly one box must have appeared, otherwise last() could describe a different one.
        QCOMPARE(responder.shown().size(), 1);
        QStringList shown = responder.last().buttons;
        // The order of buttons depends on the platform, so both lists are sorted: Simpan, Buang,
        // Batal becomes Batal, Buang, Simpan. A missing or an additional button still fails.
        std::sort(shown.begin(), shown.end());
        std::sort(buttons.begin(), buttons.end());
        QCOMPARE(shown, buttons);
    }

    // The letter of an Indonesian caption answers the box, as "Y" and "N" do in English.
    void captionLetterAnswers_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<int>("answer");
        // Y means yes in both languages, so the T row is the one that tells an Indonesian caption
        // from an English one.
        QTest::newRow("Y: Ya") << Qt::Key_Y << int(QMessageBox::Yes);
        QTest::newRow("T: Tidak") << Qt::Key_T << int(QMessageBox::No);
    }
    void captionLetterAnswers()
    {
        QFETCH(Qt::Key, key);
        QFETCH(int, answer);
        const Tillora::Test::ProgramLook look(QStringLiteral("id"));
        QVERIFY(look.isComplete());
        // Built directly, because the test needs the object itself to send it a key and to ask
        // which button was clicked.
        QMessageBox box(QMessageBox::Question, QStringLiteral("Hapus Item?"), QStringLiteral("Hapus item ini?"),
                        QMessageBox::Yes | QMessageBox::No);
        // show() returns at once, where exec() would block before the key could be sent.
        box.show();
        box.activateWindow();
        // The key is sent only after the window has become active, so that it reaches the box as
        // typed input would.
        QVERIFY(QTest::qWaitForWindowActive(&box));
        QTest::keyClick(&box, key);
        // The message box animates the click, so the button is recorded a little after the key
        // event. Reading it at once could still give null.
        QTRY_VERIFY(box.clickedButton());
        QCOMPARE(int(box.standardButton(box.clickedButton())), answer);
    }

    // The rows hold makers for the same reason as in messageBoxes_data(): the dialog must be
    // created after the language is set.
    void buttonBoxes_data()
    {
        QTest::addColumn<MakeDialog>("make");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("terminal profile: OK and Cancel")
            << MakeDialog([] { return new Tillora::UI::Widgets::EdcProfileDialog(Tillora::Services::Cashier::EdcProfile()); })
            << QStringList{"OK", "Batal"};
        // The wireless pairing dialog's box, without the link it opens.
        QTest::newRow("Close") << MakeDialog([] {
            auto *dialog = new QDialog;
            // Having the dialog as parent puts the box into its object tree, where buttonTexts()
            // finds it. The dialog also deletes it.
            new QDialogButtonBox(QDialogButtonBox::Close, dialog);
            return dialog;
        }) << QStringList{"Tutup"};
    }
    void buttonBoxes()
    {
        QFETCH(MakeDialog, make);
        QFETCH(QStringList, buttons);
        const Tillora::Test::ProgramLook look(QStringLiteral("id"));
        QVERIFY(look.isComplete());
        // The maker hands over a dialog without a parent, so the test owns it. It is declared
        // after the look and therefore destroyed before it.
        std::unique_ptr<QDialog> dialog(make());
        QStringList shown = buttonTexts(dialog.get());
        std::sort(shown.begin(), shown.end());
        std::sort(buttons.begin(), buttons.end());
        QCOMPARE(shown, buttons);
    }
};

QTEST_MAIN(TestStandardButtons)
#include "tst_standardbuttons.moc"
