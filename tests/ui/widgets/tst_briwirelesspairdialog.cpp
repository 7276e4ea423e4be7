// The pairing dialog against the wireless service simulator: its states,
// the code field, the outcomes of a code and a reconnection, driven by keys.
#include "ecrlib/bri/briwirelessclient.h"
#include "support/logcapture.h"
#include "support/modalresponder.h"
#include "support/testkeys.h"
#include "support/wirelesslink.h"
#include "terminal-sim/wirelessservice.h"
#include "ui/widgets/briwirelesspairdialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Tillora::Test::ModalResponder;
using Tillora::UI::Widgets::BriWirelessPairDialog;
using TerminalSim::WirelessService;

namespace {
const QString ApiKey = QStringLiteral("K-pair-secret-5512");
const QString Ready = QStringLiteral("Siap — menunggu pairing code dari EDC");
} // namespace

class TestBriWirelessPairDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QByteArray m_key;
    QString m_keyPath;
    std::unique_ptr<WirelessService> m_sim;

    std::unique_ptr<BriWirelessPairDialog> makeDialog(const QString &keyPath = QString())
    {
        auto dialog = std::make_unique<BriWirelessPairDialog>(m_sim->url().toString(), ApiKey,
                                                              keyPath.isEmpty() ? m_keyPath : keyPath,
                                                              QStringLiteral("M1S01"), QStringLiteral("M1"),
                                                              QStringLiteral("EDC1"));
        dialog->client()->setReconnectDelays(50, 100);
        dialog->show();
        return dialog;
    }

    static QLabel *status(QWidget *d) { return d->findChild<QLabel *>(QStringLiteral("pairStatus")); }
    static QLineEdit *code(QWidget *d) { return d->findChild<QLineEdit *>(QStringLiteral("pairCode")); }
    static QPushButton *pair(QWidget *d) { return d->findChild<QPushButton *>(QStringLiteral("pairButton")); }
    static QString log(QWidget *d) { return d->findChild<QPlainTextEdit *>(QStringLiteral("pairLog"))->toPlainText(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_key = Tillora::Test::makeP256Key();
        m_keyPath = m_dir.filePath(QStringLiteral("pos.pem"));
        QVERIFY(Tillora::Test::writeBytes(m_keyPath, m_key));
    }

    void init()
    {
        m_sim = std::make_unique<WirelessService>();
        QVERIFY(Tillora::Test::startWirelessService(*m_sim, m_key, ApiKey));
    }

    void cleanup() { m_sim.reset(); }

    void disabledUntilRegistered()
    {
        auto dialog = makeDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Pairing EDC BRI Wireless"));
        QCOMPARE(status(dialog.get())->text(), QStringLiteral("Menghubungkan…"));
        QVERIFY(!code(dialog.get())->isEnabled());
        QVERIFY(!pair(dialog.get())->isEnabled());
        QVERIFY(log(dialog.get()).contains(QStringLiteral("Menghubungkan ke %1").arg(m_sim->url().toString())));
        QTRY_COMPARE_WITH_TIMEOUT(status(dialog.get())->text(), Ready, 10000);
        QVERIFY(code(dialog.get())->isEnabled());
        QVERIFY(pair(dialog.get())->isEnabled());
        QTRY_VERIFY(code(dialog.get())->hasFocus());
        QVERIFY(log(dialog.get()).contains(QStringLiteral("Terhubung — registrasi POS M1S01")));
        QCOMPARE(m_sim->received(QStringLiteral("REGISTER_POS")).first().dataText,
                 QStringLiteral(R"({"mid":"M1","pos_id":"M1S01"})"));
        // Digits only, six at most.
        QTest::keyClicks(code(dialog.get()), QStringLiteral("12ab34567"));
        QCOMPARE(code(dialog.get())->text(), QStringLiteral("123456"));
    }

    void fiveDigitsAreRefused()
    {
        auto dialog = makeDialog();
        QTRY_COMPARE_WITH_TIMEOUT(status(dialog.get())->text(), Ready, 10000);
        QTest::keyClicks(code(dialog.get()), QStringLiteral("12345"));
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        QTest::keyClick(code(dialog.get()), Qt::Key_Return);
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().title, QStringLiteral("Pairing"));
        QCOMPARE(responder.last().text, QStringLiteral("Code harus 6 digit."));
        QCOMPARE(status(dialog.get())->text(), Ready);
        QCOMPARE(m_sim->received(QStringLiteral("PAIR_POS")).size(), 0);
    }

    void wrongCodeThenTheRightOne()
    {
        Tillora::Test::LogCapture capture;
        auto dialog = makeDialog();
        QTRY_COMPARE_WITH_TIMEOUT(status(dialog.get())->text(), Ready, 10000);
        QTest::keyClicks(code(dialog.get()), QStringLiteral("654321"));
        QTest::keyClick(code(dialog.get()), Qt::Key_Return);
        QCOMPARE(status(dialog.get())->text(), QStringLiteral("Mengirim pairing code…"));
        QVERIFY(!pair(dialog.get())->isEnabled());
        QVERIFY(code(dialog.get())->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(status(dialog.get())->text(), QStringLiteral("Gagal — cek log"), 5000);
        QVERIFY(log(dialog.get()).contains(QStringLiteral("SERVER ERROR: Invalid pair code")));
        QVERIFY(pair(dialog.get())->isEnabled());
        QVERIFY(!m_sim->isPaired(QStringLiteral("EDC1")));

        // A second code on the same connection.
        code(dialog.get())->clear();
        QTest::keyClicks(code(dialog.get()), QStringLiteral("123456"));
        ModalResponder responder;
        responder.pressStandard(QMessageBox::Ok);
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        QTest::keyClick(code(dialog.get()), Qt::Key_Return);
        QVERIFY(responder.waitForShown(1));
        QCOMPARE(responder.last().text,
                 QStringLiteral("Pairing berhasil. EDC EDC1 siap dipakai — tidak perlu pairing ulang."));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(status(dialog.get())->text(), QStringLiteral("✔ PAIRED — tersimpan permanen di server vendor"));
        QVERIFY(m_sim->isPaired(QStringLiteral("EDC1")));
        QCOMPARE(m_sim->connectionCount(), 1);
        QCOMPARE(m_sim->received(QStringLiteral("PAIR_POS")).last().dataText,
                 QStringLiteral(R"({"edc_id":"EDC1","pair_code":"123456"})"));
        // The code is in the dialog's log; the key and the key file nowhere.
        QVERIFY(log(dialog.get()).contains(QStringLiteral("PAIR_POS edc_id=EDC1 code=123456")));
        for (const QString &secret : {ApiKey, QString::fromLatin1(m_key.mid(40, 40))}) {
            QVERIFY(!log(dialog.get()).contains(secret));
            QVERIFY(!capture.contains(secret));
        }
    }

    void reconnectionRegistersAgain()
    {
        auto dialog = makeDialog();
        QTRY_COMPARE_WITH_TIMEOUT(status(dialog.get())->text(), Ready, 10000);
        m_sim->dropLinks();
        QTRY_COMPARE_WITH_TIMEOUT(m_sim->registrations(), 2, 10000);
        QCOMPARE(log(dialog.get()).count(QStringLiteral("Terhubung — registrasi POS M1S01")), 2);
        QTRY_COMPARE_WITH_TIMEOUT(status(dialog.get())->text(), Ready, 5000);
    }

    void unreadableKeyConnectsNowhere_data()
    {
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("no such file") << false;
        QTest::newRow("encrypted key") << true;
    }

    void unreadableKeyConnectsNowhere()
    {
        QFETCH(bool, encrypted);
        const QString missing = m_dir.filePath(encrypted ? QStringLiteral("encrypted.pem") : QStringLiteral("missing.pem"));
        if (encrypted)
            QVERIFY(Tillora::Test::writeBytes(missing, Tillora::Test::makeP256Key(Tillora::Test::KeyForm::EncryptedPkcs8)));
        auto dialog = makeDialog(missing);
        QCOMPARE(status(dialog.get())->text(), QStringLiteral("Private key tidak terbaca"));
        QVERIFY(log(dialog.get()).contains(QStringLiteral("Gagal membaca %1").arg(missing)));
        QVERIFY(!code(dialog.get())->isEnabled());
        QVERIFY(!pair(dialog.get())->isEnabled());
        QVERIFY(!dialog->client()->isOpen());
        QCOMPARE(m_sim->connectionCount(), 0);
        // Escape closes it unpaired.
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(TestBriWirelessPairDialog)
#include "tst_briwirelesspairdialog.moc"
