#include "support/platformstandins.h"
#include "ui/dialogs/updateprogressdialog.h"
#include "support/testenvironment.h"
#include "utils/logger.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QToolButton>
#include <QtTest>
#include <memory>

using Tillora::UI::Dialogs::UpdateProgressDialog;
using Sudo = PlatformStandIns::Sudo;

namespace {

const QString Password = QStringLiteral("kasir $HOME rahasia-77");

// These readers depend on the object names the dialog gives its children. findChild() returns null
// for a name it does not find, so a rename in the dialog has to be made here too.
QString statusOf(UpdateProgressDialog &d) { return d.findChild<QLabel *>(QStringLiteral("statusLabel"))->text(); }
int progressOf(UpdateProgressDialog &d) { return d.findChild<QProgressBar *>(QStringLiteral("progressBar"))->value(); }
QString logOf(UpdateProgressDialog &d) { return d.findChild<QPlainTextEdit *>(QStringLiteral("logView"))->toPlainText(); }
QPushButton *button(UpdateProgressDialog &d, const char *name) { return d.findChild<QPushButton *>(QString::fromLatin1(name)); }

// Texts every widget of the application shows or holds.
QString allWidgetTexts()
{
    // allWidgets() includes hidden widgets and those without a parent, so a prompt that was closed
    // but not yet destroyed is searched as well. QLineEdit::text() gives the real content even
    // when the field shows dots.
    QStringList texts;
    for (QWidget *w : QApplication::allWidgets()) {
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            texts << edit->text();
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
            texts << plain->toPlainText();
        else if (auto *label = qobject_cast<QLabel *>(w))
            texts << label->text();
        texts << w->windowTitle();
    }
    return texts.join(QLatin1Char('\n'));
}

// Joins the files in the log folder into one string for searching; a file that cannot be opened
// adds nothing.
QString logFilesText()
{
    QString all;
    const QDir dir(Tillora::Utils::Logger::logFolder());
    for (const QString &name : dir.entryList(QDir::Files)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(f.readAll());
    }
    return all;
}

} // namespace

class TestUpdateProgressDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
    }

    // The prompts installed by some tests capture their local variables by reference and must not
    // outlive them. An empty function brings back the built-in prompt, which
    // passwordGoesOnlyToStandardInput() relies on.
    void cleanup() { UpdateProgressDialog::setPasswordPrompt({}); }

    void layoutAtStart()
    {
        PlatformStandIns platform;
        platform.addAptGet();
        platform.addSudo(Sudo::NoPassword);
        platform.setHelper(QStringLiteral("exit 0\n"));
        // Neither shown nor given a turn of the event loop, so what follows is the state the
        // constructor leaves: rights were found, but nothing has started.
        UpdateProgressDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Update Tillora"));
        QCOMPARE(statusOf(dialog), QStringLiteral("Mempersiapkan..."));
        QCOMPARE(progressOf(dialog), 0);
        // isVisible() would be false for every child of a dialog not yet shown. isHidden() tells
        // whether the log itself was hidden.
        QVERIFY(dialog.findChild<QPlainTextEdit *>(QStringLiteral("logView"))->isHidden());
        QVERIFY(button(dialog, "cancelButton")->isEnabled());
        QVERIFY(!button(dialog, "closeButton")->isEnabled());
        QCOMPARE(dialog.state(), UpdateProgressDialog::Idle);
        QCOMPARE(dialog.minimumSize(), QSize(460, 220));
    }

    // How rights are gained decides the command line and whether a password is asked.
    void waysOfGainingRights_data()
    {
        // The enum travels as an int, which needs no meta-type declaration, and is cast back in
        // the test.
        QTest::addColumn<int>("sudo");
        QTest::addColumn<bool>("pkexec");
        QTest::addColumn<QString>("elevator");
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<bool>("asksPassword");
        QTest::newRow("sudo without password wins over pkexec") << int(Sudo::NoPassword) << true << "sudo" << "sudo -n %1" << false;
        QTest::newRow("pkexec when sudo wants a password") << int(Sudo::WithPassword) << true << "pkexec" << "pkexec %1" << false;
        QTest::newRow("pkexec without sudo") << int(Sudo::None) << true << "pkexec" << "pkexec %1" << false;
        // The two spaces after -p are the trace of an empty prompt argument between two
        // separators; with one space the comparison fails.
        QTest::newRow("sudo reading the password") << int(Sudo::WithPassword) << false << "sudo" << "sudo -S -p  %1" << true;
    }
    void waysOfGainingRights()
    {
        QFETCH(int, sudo);
        QFETCH(bool, pkexec);
        QFETCH(QString, elevator);
        QFETCH(QString, commandLine);
        QFETCH(bool, asksPassword);

        PlatformStandIns platform;
        platform.addAptGet();
        platform.addSudo(Sudo(sudo), Password);
        if (pkexec)
            platform.addPkexec();
        platform.setHelper(QStringLiteral("echo 'Reading package lists... Done'\nexit 0\n"));
        // Counted rather than just noted, so that asking twice fails as well as asking where no
        // password is needed.
        int prompts = 0;
        UpdateProgressDialog::setPasswordPrompt([&prompts](QWidget *, bool *ok) {
            ++prompts;
            *ok = true;
            return Password;
        });

        UpdateProgressDialog dialog;
        dialog.show();
        // Succeeded is reached when the helper ends, before the countdown to the restart has run
        // out, so the test finishes without waiting for it.
        QTRY_COMPARE_WITH_TIMEOUT(dialog.state(), UpdateProgressDialog::Succeeded, 10000);
        QCOMPARE(prompts, asksPassword ? 1 : 0);
        // Section 0 is the first line of the log, where the dialog writes the command it starts.
        // For pkexec that is "$ pkexec " followed by the helper's path.
        QCOMPARE(logOf(dialog).section(QLatin1Char('\n'), 0, 0), QStringLiteral("$ ") + commandLine.arg(platform.helperPath()));
        QVERIFY(logOf(dialog).contains(QStringLiteral("Reading package lists... Done")));
        // The helper ran under the elevator, in the C locale, non-interactive.
        QVERIFY(platform.recorded(elevator).contains(QStringLiteral("[%1]").arg(platform.helperPath())));
        QVERIFY(platform.recorded(QStringLiteral("helper")).contains(QStringLiteral("LC_ALL=C LANG=C")));
        QCOMPARE(platform.readAll(platform.path(QStringLiteral("helper.env"))).trimmed(), QStringLiteral("DEBIAN_FRONTEND=noninteractive"));
        if (sudo != int(Sudo::None)) {
            // The probe asked whether the helper may run without a password.
            QVERIFY(platform.recorded(QStringLiteral("sudo")).startsWith(
                QStringLiteral("[-n]\n[-l]\n[%1]\nLC_ALL=C LANG=C\n").arg(platform.helperPath())));
        }
        // Arguments can be seen in the process list, so the password must not be among those sudo
        // was given, even in the row that asks for it.
        QVERIFY(!platform.recorded(QStringLiteral("sudo")).contains(Password));
        QVERIFY(!logOf(dialog).contains(Password));
    }

    void noWayToGainRights_data()
    {
        QTest::addColumn<bool>("aptGet");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("no apt-get") << false << "apt-get not found; update unsupported on this OS";
        QTest::newRow("apt-get but neither sudo nor pkexec") << true << "no privilege escalation available (no sudo, no pkexec)";
    }
    void noWayToGainRights()
    {
        QFETCH(bool, aptGet);
        QFETCH(QString, logLine);
        PlatformStandIns platform;
        if (aptGet)
            platform.addAptGet();
        // The first row keeps pkexec, to show that it goes unused when apt-get is missing. The
        // second removes it again, which leaves apt-get with no way to gain rights, as sudo is not
        // added in either row.
        platform.addPkexec(); // without apt-get it must not be used
        if (aptGet)
            QFile::remove(platform.path(QStringLiteral("bin/pkexec")));
        platform.setHelper(QStringLiteral("exit 0\n"));
        LogCapture log;
        UpdateProgressDialog dialog;
        // Checked without show() or an event loop: the constructor itself settles this failure.
        QCOMPARE(dialog.state(), UpdateProgressDialog::Failed);
        QCOMPARE(statusOf(dialog), QStringLiteral("Update otomatis tidak didukung di sistem ini.\n\n"
                                                  "apt-get tidak ditemukan. Tillora update di-design untuk Debian/Ubuntu/Raspberry Pi OS."));
        // The cashier sees the same text in both rows, so the log line is what tells the two
        // causes apart.
        QVERIFY(log.contains(logLine));
        QVERIFY(button(dialog, "closeButton")->isEnabled());
        QVERIFY(!button(dialog, "cancelButton")->isEnabled());
        QVERIFY(!dialog.findChild<QPlainTextEdit *>(QStringLiteral("logView"))->isHidden());
        // Nothing is started, not even later.
        QVERIFY(!QTest::qWaitFor([&]() { return dialog.state() != UpdateProgressDialog::Failed; }, 500));
        QVERIFY(platform.recorded(QStringLiteral("helper")).isEmpty());
        QVERIFY(platform.recorded(QStringLiteral("pkexec")).isEmpty());
    }

    void passwordPromptCancelledOrEmpty_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("typed");
        // Both rows return an empty text and differ in ok alone. Confirming an empty password must
        // end just like cancelling.
        QTest::newRow("cancelled") << false << QString();
        QTest::newRow("confirmed empty") << true << QString();
    }
    void passwordPromptCancelledOrEmpty()
    {
        QFETCH(bool, ok);
        QFETCH(QString, typed);
        PlatformStandIns platform;
        platform.addAptGet();
        platform.addSudo(Sudo::WithPassword, Password);
        platform.setHelper(QStringLiteral("exit 0\n"));
        UpdateProgressDialog::setPasswordPrompt([&](QWidget *, bool *accepted) {
            *accepted = ok;
            return typed;
        });
        UpdateProgressDialog dialog;
        // Nobody closes the dialog here: it must end exec() by itself, with Rejected. The state
        // stays Idle instead of Failed, since backing out of the prompt is not a failed update.
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(dialog.state(), UpdateProgressDialog::Idle);
        QVERIFY(!QTest::qWaitFor([&]() { return dialog.state() != UpdateProgressDialog::Idle; }, 500));
        QVERIFY(platform.recorded(QStringLiteral("helper")).isEmpty());
        // Only the probe reached sudo.
        QCOMPARE(platform.recorded(QStringLiteral("sudo")).count(QStringLiteral("---")), 1);
    }

    // The real prompt: the password is typed into a QInputDialog, goes to
    // sudo's standard input only, and is nowhere to be seen afterwards.
    void passwordGoesOnlyToStandardInput()
    {
        PlatformStandIns platform;
        platform.addAptGet();
        platform.addSudo(Sudo::WithPassword, Password);
        platform.setHelper(QStringLiteral("echo 'Setting up tillora (2.0.1) ...'\nexit 0\n"));
        LogCapture log;
        // At the most detailed level the search of the log below also covers debug messages. The
        // level goes back to Info at the end.
        Tillora::Utils::Logger::instance()->setLogLevel(Tillora::Utils::Logger::Debug);

        QString promptTitle;
        QString promptLabel;
        bool echoHidden = false;
        // The prompt opens inside the dialog's constructor and blocks there in an event loop of
        // its own. The timer keeps firing in that loop, so it can fill in the prompt while the
        // test function is still waiting for the constructor.
        QTimer typist;
        typist.setInterval(20);
        QObject::connect(&typist, &QTimer::timeout, [&]() {
            auto *input = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            // Ticks before the prompt is up find no active input dialog and try again 20 ms later.
            if (!input)
                return;
            // Stopped before accept(), so that no later tick answers a second time.
            typist.stop();
            // Title, label and echo mode are copied now because the prompt is out of reach once
            // the constructor has returned.
            promptTitle = input->windowTitle();
            promptLabel = input->labelText();
            echoHidden = input->textEchoMode() == QLineEdit::Password;
            input->setTextValue(Password);
            input->accept();
        });
        typist.start();

        // Held by pointer so that the dialog can be destroyed halfway and the widgets searched
        // once with it and once without it.
        auto dialog = std::make_unique<UpdateProgressDialog>();
        QCOMPARE(promptTitle, QStringLiteral("Password Sudo"));
        QCOMPARE(promptLabel, QStringLiteral("Masukkan password sudo untuk install update:\n"
                                             "(akan dipakai untuk apt update + apt install --only-upgrade)"));
        QVERIFY(echoHidden);
        dialog->show();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->state(), UpdateProgressDialog::Succeeded, 10000);
        // sudo got the right password (else the helper would not have run).
        QVERIFY(platform.recorded(QStringLiteral("helper")).contains(QStringLiteral("LC_ALL=C")));
        QVERIFY(!allWidgetTexts().contains(Password));
        dialog.reset();
        // Carries out deletions still pending from deleteLater(), so that the second search sees
        // just the widgets that really remain.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QVERIFY(!allWidgetTexts().contains(Password));
        QVERIFY(!platform.recorded(QStringLiteral("sudo")).contains(Password));
        // An empty log would pass the next check without proving anything.
        QVERIFY(!log.text().isEmpty());
        QVERIFY(!log.contains(Password));
        QVERIFY(!logFilesText().contains(Password));
        Tillora::Utils::Logger::instance()->setLogLevel(Tillora::Utils::Logger::Info);
    }

    void wrongPassword_data()
    {
        // The three rows produce the same words and the same exit code 1. Only with sudo -S can
        // they mean a refused password, so the way rights were gained has to decide the message,
        // not the output alone.
        QTest::addColumn<int>("sudo");
        QTest::addColumn<bool>("pkexec");
        QTest::addColumn<QString>("status");
        QTest::newRow("sudo -S refuses the password")
            << int(Sudo::WithPassword) << false << "Password salah.\n\nSudo menolak password. Coba lagi dari awal.";
        QTest::newRow("the same words under pkexec are an apt failure")
            << int(Sudo::None) << true << "apt-get gagal (exit code 1).\n\nLihat detail untuk pesan apt.";
        QTest::newRow("the same words under sudo -n are an apt failure")
            << int(Sudo::NoPassword) << false << "apt-get gagal (exit code 1).\n\nLihat detail untuk pesan apt.";
    }
    void wrongPassword()
    {
        QFETCH(int, sudo);
        QFETCH(bool, pkexec);
        QFETCH(QString, status);
        PlatformStandIns platform;
        platform.addAptGet();
        platform.addSudo(Sudo(sudo), Password);
        if (pkexec)
            platform.addPkexec();
        // Under sudo -S the stand-in sudo itself refuses; elsewhere the helper prints the words.
        platform.setHelper(QStringLiteral("echo 'Sorry, try again.'\nexit 1\n"));
        UpdateProgressDialog::setPasswordPrompt([](QWidget *, bool *ok) {
            *ok = true;
            return QStringLiteral("salah");
        });
        UpdateProgressDialog dialog;
        dialog.show();
        // End of input after the wrong password: sudo gives up at once instead of waiting for another.
        QTRY_COMPARE_WITH_TIMEOUT(dialog.state(), UpdateProgressDialog::Failed, 10000);
        QCOMPARE(statusOf(dialog), status);
        // The output holds no progress marker, and a failure must not leave the bar part of the
        // way.
        QCOMPARE(progressOf(dialog), 0);
        QVERIFY(logOf(dialog).contains(QStringLiteral("Sorry, try again.")));
        QVERIFY(button(dialog, "closeButton")->isEnabled());
        QVERIFY(!button(dialog, "cancelButton")->isEnabled());
        QVERIFY(!dialog.findChild<QPlainTextEdit *>(QStringLiteral("logView"))->isHidden());
        QVERIFY(!platform.restarted());
    }

    void missingHelper()
    {
        PlatformStandIns platform;
        platform.addAptGet();
        // setHelper() is left out on purpose, so helperPath() names a file that does not exist.
        // The probe still runs, but the dialog must stop before it calls sudo a second time.
        platform.addSudo(Sudo::NoPassword);
        UpdateProgressDialog dialog;
        dialog.show();
        QTRY_COMPARE(dialog.state(), UpdateProgressDialog::Failed);
        QCOMPARE(statusOf(dialog), QStringLiteral("Helper update tidak ditemukan (%1).\n\nReinstall .deb Tillora atau hubungi IT.")
                                       .arg(platform.helperPath()));
        // Only the probe ran.
        QCOMPARE(platform.recorded(QStringLiteral("sudo")).count(QStringLiteral("---")), 1);
    }

    // The Indonesian catalogue carries the dialog's texts under the class's own context.
    void catalogueEntries_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("title") << "Update Tillora";
        QTest::newRow("wrong password") << "Password salah.\n\nSudo menolak password. Coba lagi dari awal.";
        QTest::newRow("countdown") << "Update berhasil! Restart dalam %1 detik...";
        QTest::newRow("prompt label")
            << "Masukkan password sudo untuk install update:\n(akan dipakai untuk apt update + apt install --only-upgrade)";
    }
    void catalogueEntries()
    {
        QFETCH(QString, source);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/i18n/Tillora_id_ID.qm")));
        // The source texts are already Indonesian, so an entry translates to itself. tr() would
        // return the source for a missing entry too and hide the gap, whereas
        // QTranslator::translate() returns an empty string. The context is the class name with its
        // namespaces, as className() gives it.
        QCOMPARE(translator.translate(UpdateProgressDialog::staticMetaObject.className(), source.toUtf8().constData()), source);
    }

    void fixedPathsByDefault()
    {
        UpdateProgressDialog::setPlatformPathsForTesting(QString(), QString());
        QCOMPARE(UpdateProgressDialog::helperPath(), QStringLiteral("/usr/sbin/tillora-self-update"));
        QCOMPARE(UpdateProgressDialog::restartTarget(), QStringLiteral("/usr/local/bin/tillora"));
    }

    void progressRule_data()
    {
        // Update markers ("Hit:", "Reading package lists") add 3 and stop at 40. Install markers
        // ("Unpacking", "Setting up", "Processing triggers") add 5, land no lower than 50 and stop
        // at 90.
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("chunk");
        QTest::addColumn<int>("expected");
        QTest::newRow("Hit line moves 5 to 8") << 5 << "Hit:1 http://deb.example bookworm InRelease\n" << 8;
        QTest::newRow("package lists move 3") << 20 << "Reading package lists... Done\n" << 23;
        QTest::newRow("update markers stop at 40") << 39 << "Hit:2 x\n" << 40;
        // The limit applies to the result, not just to the step: 60 + 3 is cut to 40, so a late
        // update line moves the bar backwards.
        QTest::newRow("update markers pull 60 back to 40") << 60 << "Hit:3 x\n" << 40;
        // 11 + 5 would be 16, below the start of the install phase, so the bar goes to 50.
        QTest::newRow("first Unpacking jumps to 50") << 11 << "Unpacking tillora (2.0.1) over (2.0.0) ...\n" << 50;
        QTest::newRow("Setting up moves 5") << 55 << "Setting up tillora (2.0.1) ...\n" << 60;
        QTest::newRow("install markers stop at 90") << 88 << "Processing triggers for man-db ...\n" << 90;
        // With both kinds in one chunk the result is 50, not the 8 that the update marker alone
        // would give.
        QTest::newRow("install wins over update in one chunk") << 5 << "Reading package lists...\nUnpacking x\n" << 50;
        // The step is taken once per chunk, not per line: three Hit lines give 8, not 14. How the
        // output happens to be cut into chunks therefore affects the bar.
        QTest::newRow("one chunk moves once") << 5 << "Hit:1 a\nHit:2 b\nHit:3 c\n" << 8;
        QTest::newRow("markers are case-sensitive") << 30 << "hit: reading package lists unpacking\n" << 30;
        QTest::newRow("other output keeps the bar") << 42 << "Get:1 http://deb.example tillora 2.0.1 [3 MB]\n" << 42;
    }
    void progressRule()
    {
        QFETCH(int, current);
        QFETCH(QString, chunk);
        QFETCH(int, expected);
        QCOMPARE(UpdateProgressDialog::progressAfterChunk(current, chunk), expected);
    }

    // Each chunk of the helper's output moves the bar; the helper waits on a
    // pipe between chunks so each line arrives alone.
    void progressFromHelperOutput()
    {
        PlatformStandIns platform;
        platform.addAptGet();
        platform.addSudo(Sudo::NoPassword);
        // Each gate blocks the helper's read until the test opens it, so the test can look at the
        // bar between two lines.
        const QString g1 = platform.makeGate(QStringLiteral("g1"));
        const QString g2 = platform.makeGate(QStringLiteral("g2"));
        const QString g3 = platform.makeGate(QStringLiteral("g3"));
        platform.setHelper(QStringLiteral("echo 'Hit:1 http://deb.example bookworm InRelease'\n"
                                          "read x < '%1'\n"
                                          "echo 'Reading package lists...'\n"
                                          "read x < '%2'\n"
                                          "echo 'Unpacking tillora (2.0.1) over (2.0.0) ...'\n"
                                          "read x < '%3'\n"
                                          "echo 'Setting up tillora (2.0.1) ...'\n"
                                          "exit 0\n")
                               .arg(g1, g2, g3));
        UpdateProgressDialog dialog;
        dialog.show();
        // The helper is held at the first gate, so Running cannot slip by before it is seen.
        QTRY_COMPARE(dialog.state(), UpdateProgressDialog::Running);
        QCOMPARE(statusOf(dialog), QStringLiteral("Mengunduh & memasang versi terbaru..."));
        // The bar stands at 5 when the helper starts. The Hit line makes it 8, the package lists
        // 11, and Unpacking lifts it to 50.
        QTRY_COMPARE(progressOf(dialog), 8);
        PlatformStandIns::openGate(g1);
        QTRY_COMPARE(progressOf(dialog), 11);
        PlatformStandIns::openGate(g2);
        QTRY_COMPARE(progressOf(dialog), 50);
        PlatformStandIns::openGate(g3);
        QTRY_COMPARE(dialog.state(), UpdateProgressDialog::Succeeded);
        // Set by the success itself: output alone cannot take the bar past 90.
        QCOMPARE(progressOf(dialog), 100);
        QVERIFY(logOf(dialog).endsWith(QStringLiteral("Setting up tillora (2.0.1) ...")));
    }

    void successCountsDownAndRestarts()
    {
        PlatformStandIns platform;
        platform.addAptGet();
        platform.addSudo(Sudo::NoPassword);
        platform.setHelper(QStringLiteral("echo 'Setting up tillora (2.0.1) ...'\nexit 0\n"));
        UpdateProgressDialog dialog;
        // Attached before show(), so an early accept() would be counted too.
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        dialog.show();
        // The countdown is caught at 2 and again at 1 to show that the restart waits for its end
        // and that Cancel is already disabled while it runs.
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(dialog), QStringLiteral("Update berhasil! Restart dalam 2 detik..."), 5000);
        QCOMPARE(dialog.state(), UpdateProgressDialog::Succeeded);
        QCOMPARE(progressOf(dialog), 100);
        QVERIFY(!button(dialog, "cancelButton")->isEnabled());
        QVERIFY(!platform.restarted());
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(dialog), QStringLiteral("Update berhasil! Restart dalam 1 detik..."), 3000);
        QVERIFY(!platform.restarted());
        QVERIFY(!dialog.quitRequested());
        // The dialog reports its wish to quit through this flag, which lets the test observe it
        // and carry on.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.quitRequested(), 3000);
        QCOMPARE(accepted.count(), 1);
        // The restarted program is a process of its own and may leave its trace a little after the
        // flag is set, hence another wait.
        QTRY_VERIFY(platform.restarted());
        QCOMPARE(platform.readAll(platform.path(QStringLiteral("restarted"))), QStringLiteral("ran\n"));
    }

    void successWithoutRestartTargetReliesOnAutostart()
    {
        PlatformStandIns platform;
        platform.addAptGet();
        platform.addSudo(Sudo::NoPassword);
        platform.setHelper(QStringLiteral("exit 0\n"));
        QFile::remove(platform.restartTargetPath());
        LogCapture log;
        UpdateProgressDialog dialog;
        dialog.show();
        // The limit has to cover the helper's run as well as the whole countdown.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.quitRequested(), 6000);
        QVERIFY(log.contains(QStringLiteral("respawn path %1 not found; relying on autostart").arg(platform.restartTargetPath())));
    }

    void helperFailureAndCrash_data()
    {
        QTest::addColumn<QString>("helper");
        QTest::addColumn<QString>("status");
        // A line starting with "E:" is quoted in the status after the exit code. Without one, as
        // in the third row, the sentence ends at the exit code.
        QTest::newRow("apt exit code 100") << "echo 'E: Unable to locate package tillora'\nexit 100\n"
                                           << "apt-get gagal (exit code 100):\nE: Unable to locate package tillora\n\n"
                                              "Lihat detail untuk pesan apt.";
        // What apt says when the new version would remove another package and
        // the helper forbids removals (apt's error lines come on standard error).
        QTest::newRow("the upgrade would remove another package")
            << "echo 'The following packages will be REMOVED:'\necho '  tillora-test-other'\n"
               "echo '1 upgraded, 0 newly installed, 1 to remove and 0 not upgraded.'\n"
               "echo 'E: Packages need to be removed but remove is disabled.' >&2\nexit 100\n"
            << "apt-get gagal (exit code 100):\nE: Packages need to be removed but remove is disabled.\n\n"
               "Lihat detail untuk pesan apt.";
        QTest::newRow("failure without apt's words") << "echo 'something else'\nexit 1\n"
                                                     << "apt-get gagal (exit code 1).\n\nLihat detail untuk pesan apt.";
        // $$ is the shell running the helper, so it kills itself and ends by a signal. There is no
        // exit code to report, and the status names none.
        QTest::newRow("helper killed by a signal") << "kill -9 $$\n" << "Proses update terhenti tidak normal.";
    }
    void helperFailureAndCrash()
    {
        QFETCH(QString, helper);
        QFETCH(QString, status);
        PlatformStandIns platform;
        platform.addAptGet();
        platform.addPkexec();
        platform.setHelper(helper);
        UpdateProgressDialog dialog;
        dialog.show();
        QTRY_COMPARE_WITH_TIMEOUT(dialog.state(), UpdateProgressDialog::Failed, 5000);
        QCOMPARE(statusOf(dialog), status);
        QVERIFY(!platform.restarted());
        // The details open by themselves and hold all of the helper's output.
        auto *logView = dialog.findChild<QPlainTextEdit *>(QStringLiteral("logView"));
        QVERIFY(logView && logView->isVisible());
        // The expected log lines are taken from the helper script itself, so a new row needs no
        // separate list. The text must stand in single quotes after echo. The row that kills the
        // helper has no echo, and the loop then checks nothing.
        static const QRegularExpression echoed(QStringLiteral("echo '([^']*)'"));
        // Trimmed because one row echoes a line with leading spaces, and the check is about the
        // words, not the indentation.
        for (auto it = echoed.globalMatch(helper); it.hasNext();)
            QVERIFY2(logView->toPlainText().contains(it.next().captured(1).trimmed()), qPrintable(logView->toPlainText()));
    }

    void cancelWhileRunning()
    {
        PlatformStandIns platform;
        platform.addAptGet();
        platform.addPkexec();
        // Left closed for the whole test, so the helper can end only by being killed.
        const QString gate = platform.makeGate(QStringLiteral("never"));
        platform.setHelper(QStringLiteral("echo 'Hit:1 x'\nread x < '%1'\nexit 0\n").arg(gate));
        UpdateProgressDialog dialog;
        dialog.show();
        // 8 means the first line has arrived, so the click below meets a helper that is really
        // running.
        QTRY_COMPARE(progressOf(dialog), 8);
        QTest::mouseClick(button(dialog, "cancelButton"), Qt::LeftButton);
        // Compared without waiting: the click itself must settle the state, before the killed
        // process has reported its end.
        QCOMPARE(dialog.state(), UpdateProgressDialog::Failed);
        QVERIFY(logOf(dialog).contains(QStringLiteral("[user] dibatalkan oleh kasir")));
        QVERIFY(button(dialog, "closeButton")->isEnabled());
        QVERIFY(!button(dialog, "cancelButton")->isEnabled());
        // The killed process then reports like any crash.
        QTRY_COMPARE(statusOf(dialog), QStringLiteral("Proses update terhenti tidak normal."));
        // After a cancel, Close accepts the dialog but must not ask the program to quit, unlike
        // the end of a successful update.
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::mouseClick(button(dialog, "closeButton"), Qt::LeftButton);
        QCOMPARE(accepted.count(), 1);
        QVERIFY(!dialog.quitRequested());
    }

    void detailToggle()
    {
        PlatformStandIns platform; // no apt-get: fails at once and opens the log
        UpdateProgressDialog dialog;
        dialog.show();
        auto *toggle = dialog.findChild<QToolButton *>(QStringLiteral("detailButton"));
        auto *view = dialog.findChild<QPlainTextEdit *>(QStringLiteral("logView"));
        QVERIFY(!view->isHidden());
        QVERIFY(toggle->isChecked());
        QCOMPARE(toggle->arrowType(), Qt::DownArrow);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(view->isHidden());
        QVERIFY(!toggle->isChecked());
        QCOMPARE(toggle->arrowType(), Qt::RightArrow);
        // Above the minimum of 460 by 220, so the size is taken as given. Opening the log then
        // brings the height from 230 to 380, 150 more, and leaves the width alone.
        dialog.resize(500, 230);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!view->isHidden());
        QCOMPARE(toggle->arrowType(), Qt::DownArrow);
        QCOMPARE(dialog.size(), QSize(500, 380));
    }
};

QTEST_MAIN(TestUpdateProgressDialog)
#include "tst_updateprogressdialog.moc"
