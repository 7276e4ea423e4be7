/*
 * Tests the version check made at program start, which asks the middleware for the minimum version
 * and returns true if the start goes on or false if this copy must end. Each test sets a current
 * version, lets a local server answer and looks at the box, the requests and the log. An outdated
 * version leads first to a registered question and, on a yes, to a registered update step;
 * anything that goes wrong on the way lets the start go on. Version, question, step and box runner
 * are static state, so init and cleanup set and clear them around every row.
 */
#include "devmiddleware/devmiddleware.h"
#include "support/platformstandins.h"
#include "ui/dialogs/updateofferbox.h"
#include "ui/dialogs/updateprogressdialog.h"
#include "services/system/versiongate.h"
#include "support/hostileserver.h"
#include "support/testenvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QtTest>
#include <memory>

using Tillora::DevMiddleware::ScriptedReply;
using Tillora::DevMiddleware::Server;
using Tillora::Services::System::VersionGate;
using Tillora::UI::Dialogs::UpdateOfferBox;
using Tillora::UI::Dialogs::UpdateProgressDialog;

namespace {

// Scripted replies and request look-ups have to name the same path, or a script would never be
// used and a look-up would find nothing.
const QString PosVersionPath = QStringLiteral("/api/v1/utils/pos-version");

// What the box showed, and the button the cashier pressed.
struct ShownBox
{
    // Stays 0 if no box appears, in which case the other fields keep their defaults and say
    // nothing.
    int count = 0;
    QString title, text, informative;
    QStringList buttons;
    QString defaultButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Replaces the waiting for a click: the runner copies what the box holds and returns the button
// whose text equals the answer, or null if there is none. It keeps a reference to the caller's
// struct, which therefore has to live as long as boxes can appear, and its own copy of the answer.
void answerBoxWith(ShownBox &shown, const QString &answer)
{
    UpdateOfferBox::setBoxRunner([&shown, answer](QMessageBox &box) -> QAbstractButton * {
        ++shown.count;
        shown.title = box.windowTitle();
        shown.text = box.text();
        shown.informative = box.informativeText();
        shown.icon = box.icon();
        shown.defaultButton = box.defaultButton() ? box.defaultButton()->text() : QString();
        QAbstractButton *chosen = nullptr;
        // The whole list is walked even after a match, so that the recorded button texts are
        // complete and in the box's order.
        for (QAbstractButton *b : box.buttons()) {
            shown.buttons << b->text();
            if (b->text() == answer)
                chosen = b;
        }
        return chosen;
    });
}

} // namespace

class TestVersionGate : public QObject
{
    Q_OBJECT

    std::unique_ptr<Server> m_server;

    // Sets the version reply. The system object read from the store is a copy, so it is written
    // back after the change; its other entries stay as seeded.
    void serve(const QJsonObject &versions)
    {
        QJsonObject system = m_server->store().value(QStringLiteral("system")).toObject();
        system.insert(QStringLiteral("pos_version"), versions);
        m_server->store().insert(QStringLiteral("system"), system);
    }

private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
    }

    void init()
    {
        m_server = std::make_unique<Server>();
        QVERIFY(m_server->listen());
        // Registered again for each row, because cleanup empties both and some tests put their own
        // functions in their place. With these two the gate runs the real box and the real
        // progress dialog.
        VersionGate::setUpdateQuestion(&UpdateOfferBox::ask);
        VersionGate::setUpdateRunner(&UpdateProgressDialog::runModal);
    }

    void cleanup()
    {
        m_server.reset();
        // The runner refers to a struct on the stack of the test that has just ended, so it must
        // be gone before another box can open.
        UpdateOfferBox::setBoxRunner({});
        VersionGate::setUpdateQuestion({});
        VersionGate::setUpdateRunner({});
        // An empty version takes the override away. The test of the build version depends on this,
        // as it reads the current version before setting one.
        VersionGate::setCurrentVersionForTesting(QString());
    }

    void boxOrNone_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("box");
        QTest::addColumn<QString>("shownLatest");
        // Only the minimum decides. 1.0.700 is newer than the running 1.0.658, but the minimum is
        // met exactly and no box appears.
        QTest::newRow("equal to the minimum") << "1.0.658" << QJsonObject{{"latest_version", "1.0.700"}, {"min_required_version", "1.0.658"}} << false << "";
        QTest::newRow("minimum with fewer parts") << "1.0.658" << QJsonObject{{"latest_version", "1.0.700"}, {"min_required_version", "1.0"}} << false << "";
        QTest::newRow("one patch behind") << "1.0.658" << QJsonObject{{"latest_version", "1.0.700"}, {"min_required_version", "1.0.659"}} << true << "1.0.700";
        // The second part settles it: 0 is below 1, and the 658 behind it no longer counts.
        QTest::newRow("one minor behind") << "1.0.658" << QJsonObject{{"latest_version", "1.1.2"}, {"min_required_version", "1.1"}} << true << "1.1.2";
        QTest::newRow("numbers, not text") << "1.0.10" << QJsonObject{{"min_required_version", "1.0.9"}} << false << "";
        // The commit after the hyphen is ignored, so this compares as 1.0.658 against 1.0.658 and
        // meets the minimum.
        QTest::newRow("packaged build with commit") << "1.0.658-b2ce72f" << QJsonObject{{"min_required_version", "1.0.658"}} << false << "";
        QTest::newRow("build metadata after plus is no part of the number")
            << "1.0.658+g1a2b3c" << QJsonObject{{"min_required_version", "1.0.600"}} << false << "";
        QTest::newRow("rc minimum compares as 2.0.0") << "2.0.0" << QJsonObject{{"min_required_version", "2.0.0-rc1"}} << false << "";
        // 1.9.9 is below the 2.0.0 that the minimum is compared as, yet the box shows the minimum
        // as it was sent, with its suffix. It also fills the line for the latest version, since
        // the reply names none.
        QTest::newRow("older than an rc minimum") << "1.9.9" << QJsonObject{{"min_required_version", "2.0.0-rc1"}} << true << "2.0.0-rc1";
        QTest::newRow("latest without minimum") << "1.0.0" << QJsonObject{{"latest_version", "9.9.9"}} << false << "";
        // A JSON number isn't converted to text. It counts as no minimum at all, so 1.0.0 passes
        // although 2 would be higher.
        QTest::newRow("minimum that is no text") << "1.0.0" << QJsonObject{{"min_required_version", 2}} << false << "";
        QTest::newRow("empty latest shows the minimum") << "1.0.0" << QJsonObject{{"latest_version", ""}, {"min_required_version", "1.2.0"}} << true << "1.2.0";
    }
    void boxOrNone()
    {
        QFETCH(QString, current);
        QFETCH(QJsonObject, reply);
        QFETCH(bool, box);
        QFETCH(QString, shownLatest);
        VersionGate::setCurrentVersionForTesting(current);
        serve(reply);
        ShownBox shown;
        answerBoxWith(shown, QStringLiteral("Lanjutkan"));

        // The two spaces after the address have to be trimmed for the request to reach the server.
        // The result is true in every row, as either no box appears or it is answered with
        // "Lanjutkan".
        QVERIFY(VersionGate::check(m_server->url() + QStringLiteral("  "), nullptr));
        QCOMPARE(shown.count, box ? 1 : 0);
        const auto requests = m_server->requestsTo(QStringLiteral("GET"), PosVersionPath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).header("Content-Type"), QByteArray("application/json"));
        // The request has to go out without a token, so the route must answer callers who aren't
        // logged in.
        QVERIFY(requests.at(0).header("Authorization").isEmpty());
        if (!box)
            return;
        QCOMPARE(shown.title, QStringLiteral("Update Tersedia"));
        QCOMPARE(shown.text, QStringLiteral("Versi Tillora sudah tertinggal."));
        QCOMPARE(shown.icon, QMessageBox::Warning);
        // The whole text is compared, including the padding before the colons and the line breaks,
        // so any change to the wording of the box has to be made here as well.
        QCOMPARE(shown.informative,
                 QStringLiteral("Versi terinstall : %1\nVersi minimum   : %2\nVersi terbaru   : %3\n\n"
                                "Klik \"Update Sekarang\" untuk pasang versi terbaru otomatis, atau \"Lanjutkan\" untuk update nanti.")
                     .arg(current, reply.value("min_required_version").toString(), shownLatest));
        QCOMPARE(shown.buttons, (QStringList{"Update Sekarang", "Lanjutkan"}));
        QCOMPARE(shown.defaultButton, QStringLiteral("Update Sekarang"));
    }

    void failsOpen_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logLine");
        // The log tells the kinds of failure apart, and each row looks for the part of the line
        // that is typical of its own.
        QTest::newRow("500 with detail") << 500 << QByteArray(R"({"detail":"boom"})") << "network error '";
        QTest::newRow("404 html") << 404 << QByteArray("<html>404</html>") << "(HTTP 404); fail-open";
        QTest::newRow("not JSON") << 200 << QByteArray("min=2.0") << "invalid JSON response (";
        // Valid JSON, but not an object, so there is no key to read and it is treated like a body
        // that can't be parsed.
        QTest::newRow("JSON array") << 200 << QByteArray("[\"2.0\"]") << "invalid JSON response (";
    }
    void failsOpen()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, logLine);
        VersionGate::setCurrentVersionForTesting(QStringLiteral("1.0.0"));
        ScriptedReply reply;
        reply.status = status;
        reply.body = body;
        m_server->script(QStringLiteral("GET"), PosVersionPath, reply);
        ShownBox shown;
        // Answers with the update button, so a box that wrongly appeared would not pass as a
        // harmless "later".
        answerBoxWith(shown, QStringLiteral("Update Sekarang"));
        LogCapture log;
        QVERIFY(VersionGate::check(m_server->url(), nullptr));
        QCOMPARE(shown.count, 0);
        QVERIFY2(log.contains(logLine), qPrintable(log.text()));
    }

    void refusedConnectionFailsOpen()
    {
        VersionGate::setCurrentVersionForTesting(QStringLiteral("1.0.0"));
        // Read while the server still exists. After the reset nothing listens at that address, and
        // the connection fails before any HTTP status, which the log shows as 0.
        const QString url = m_server->url();
        m_server.reset();
        LogCapture log;
        QVERIFY(VersionGate::check(url, nullptr));
        QVERIFY(log.contains(QStringLiteral("(HTTP 0); fail-open")));
    }

    // A header block without end is cut at its bound: the start goes on at
    // once, and the log says why.
    void endlessHeaderBlockFailsOpenAtOnce()
    {
        VersionGate::setCurrentVersionForTesting(QStringLiteral("1.0.0"));
        Tillora::Test::HostileReply endless;
        // There is no blank line after these headers, so the client can't see the block as
        // finished. Each repeated line adds 1009 bytes: 7 for the name, 1000 of padding and 2 for
        // the line end.
        endless.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        endless.repeat = "X-Pad: " + QByteArray(1000, 'a') + "\r\n";
        Tillora::Test::HostileServer server(endless);
        LogCapture log;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(VersionGate::check(server.url(QString()), nullptr));
        // Half the time-out is the limit, so a pass means that the size bound ended the request
        // and not the clock.
        QVERIFY2(clock.elapsed() < VersionGate::TimeoutMs / 2, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(log.contains(QStringLiteral("bytes before the header block ended' (HTTP 0); fail-open")), qPrintable(log.text()));
    }

    // A middleware that never answers must not hold the start for the HTTP client's 30 s.
    void silentMiddlewareFailsOpenWithinFiveSeconds()
    {
        VersionGate::setCurrentVersionForTesting(QStringLiteral("1.0.0"));
        ScriptedReply reply;
        // The server takes the request and sends nothing, so only the gate's own time-out can end
        // the wait.
        reply.silent = true;
        m_server->script(QStringLiteral("GET"), PosVersionPath, reply);
        ShownBox shown;
        answerBoxWith(shown, QStringLiteral("Update Sekarang"));
        LogCapture log;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(VersionGate::check(m_server->url(), nullptr));
        // Read once, so that both limits and the failure message use the same number. A time-out
        // of 5000 ms, for example, would allow 4500 up to just under 8000.
        const qint64 elapsed = clock.elapsed();
        // Coarse timers may fire up to 5 % early.
        QVERIFY2(elapsed >= VersionGate::TimeoutMs * 9 / 10 && elapsed < VersionGate::TimeoutMs + 3000,
                 qPrintable(QString::number(elapsed)));
        QCOMPARE(shown.count, 0);
        QVERIFY(log.contains(QStringLiteral("timed out hitting middleware version endpoint; fail-open")));
    }

    void skippedWithoutAsking_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("emptyUrl");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("dev build") << "0.0.0-dev" << false << "dev binary detected";
        // The address given for this row is two spaces, which trimming turns into nothing.
        QTest::newRow("blank base URL") << "1.0.0" << true << "empty baseUrl, skipping check (fail-open)";
    }
    void skippedWithoutAsking()
    {
        QFETCH(QString, current);
        QFETCH(bool, emptyUrl);
        QFETCH(QString, logLine);
        VersionGate::setCurrentVersionForTesting(current);
        // No version used here meets 99.0, so if the server were asked, a box would follow. The
        // empty request list below shows that the check stops earlier.
        serve(QJsonObject{{"min_required_version", "99.0"}});
        LogCapture log;
        QVERIFY(VersionGate::check(emptyUrl ? QStringLiteral("  ") : m_server->url(), nullptr));
        QVERIFY(m_server->requestsTo(QStringLiteral("GET"), PosVersionPath).isEmpty());
        QVERIFY(log.contains(logLine));
    }

    void catalogueEntries()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/i18n/Tillora_id_ID.qm")));
        // The catalogue's texts equal their source texts. A missing entry comes back empty and not
        // as the source, so the comparison does notice when one is absent. The first argument is
        // the translation context, which has to match the full class name.
        for (const char *source : {"Update Tersedia", "Versi Tillora sudah tertinggal.", "Update Sekarang", "Lanjutkan"})
            QCOMPARE(translator.translate("Tillora::UI::Dialogs::UpdateOfferBox", source), QString::fromUtf8(source));
    }

    void currentVersionIsTheBuildVersion()
    {
        // No override is active at this point, so this is the version built into the program.
        QVERIFY(!VersionGate::currentVersion().isEmpty());
        VersionGate::setCurrentVersionForTesting(QStringLiteral("3.1.4"));
        QCOMPARE(VersionGate::currentVersion(), QStringLiteral("3.1.4"));
    }

    void continueLaterRunsNothing()
    {
        PlatformStandIns platform;
        // Everything an update would need is in place and would succeed. The empty recordings
        // below are therefore due to the answer and not to a missing tool.
        platform.addAptGet();
        platform.addSudo(PlatformStandIns::Sudo::NoPassword);
        platform.setHelper(QStringLiteral("exit 0\n"));
        VersionGate::setCurrentVersionForTesting(QStringLiteral("1.0.0"));
        serve(QJsonObject{{"latest_version", "2.0.0"}, {"min_required_version", "1.5.0"}});
        ShownBox shown;
        answerBoxWith(shown, QStringLiteral("Lanjutkan"));
        QVERIFY(VersionGate::check(m_server->url(), nullptr));
        QCOMPARE(shown.count, 1);
        QVERIFY(platform.recorded(QStringLiteral("sudo")).isEmpty());
        QVERIFY(platform.recorded(QStringLiteral("helper")).isEmpty());
    }

    // "Update Sekarang" with a helper that succeeds: the updated program is
    // started and the gate tells the caller to end this copy.
    void updateNowAndRestartEndsThisCopy()
    {
        PlatformStandIns platform;
        platform.addAptGet();
        platform.addSudo(PlatformStandIns::Sudo::NoPassword);
        // The helper prints a line as apt would and ends with 0, which is what counts as an
        // installed update. No button is pressed in this test, so the progress dialog has to close
        // by itself after a success.
        platform.setHelper(QStringLiteral("echo 'Setting up tillora (2.0.0) ...'\nexit 0\n"));
        VersionGate::setCurrentVersionForTesting(QStringLiteral("1.0.0"));
        serve(QJsonObject{{"latest_version", "2.0.0"}, {"min_required_version", "1.5.0"}});
        ShownBox shown;
        answerBoxWith(shown, QStringLiteral("Update Sekarang"));
        LogCapture log;
        QVERIFY(!VersionGate::check(m_server->url(), nullptr));
        // The new program is a process of its own and may need a moment to leave its mark, so this
        // waits for it.
        QTRY_VERIFY(platform.restarted());
        QVERIFY(log.contains(QStringLiteral("restart started; this copy ends")));
    }

    // A failed update leaves the cashier on "Tutup"; the start then goes on.
    void updateNowThatFailsGoesOn()
    {
        PlatformStandIns platform;
        platform.addAptGet();
        // pkexec stands in place of sudo here, so the update takes the other way to gain its
        // rights.
        platform.addPkexec();
        platform.setHelper(QStringLiteral("echo 'E: Unable to fetch'\nexit 100\n"));
        VersionGate::setCurrentVersionForTesting(QStringLiteral("1.0.0"));
        serve(QJsonObject{{"min_required_version", "1.5.0"}});
        ShownBox shown;
        answerBoxWith(shown, QStringLiteral("Update Sekarang"));
        QString statusSeen;
        // The check doesn't return while the progress dialog is open, so nobody after the call
        // could press its button. A timer still fires inside the dialog's event loop and plays the
        // cashier.
        QTimer cashier;
        cashier.setInterval(20);
        QObject::connect(&cashier, &QTimer::timeout, [&]() {
            // Null while no dialog is open or another kind of window is on top; the timer then
            // tries again 20 ms later.
            auto *dialog = qobject_cast<UpdateProgressDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog->state() != UpdateProgressDialog::Failed)
                return;
            // Stopped before the click, so that no further tick can reach for a dialog that is
            // closing. The label's text is copied first for the same reason.
            cashier.stop();
            statusSeen = dialog->findChild<QLabel *>(QStringLiteral("statusLabel"))->text();
            dialog->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
        });
        // Has to run before the check, which blocks until the dialog is closed.
        cashier.start();
        QVERIFY(VersionGate::check(m_server->url(), nullptr));
        // apt's own reason shows with the exit code.
        QCOMPARE(statusSeen, QStringLiteral("apt-get gagal (exit code 100):\nE: Unable to fetch\n\nLihat detail untuk pesan apt."));
        // A failed installation must not start the program again, as this copy carries on.
        QVERIFY(!platform.restarted());
    }

    // The update step is the program's, handed in: its answer decides whether
    // this copy ends, and without one the start goes on.
    void updateStepDecides_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("stepEnds");
        QTest::addColumn<bool>("goesOn");
        // The start ends only if a step is registered and returns true, which makes this the one
        // row where the check gives false.
        QTest::newRow("step installed and restarted") << true << true << false;
        QTest::newRow("step did not install") << true << false << true;
        QTest::newRow("no step registered") << false << false << true;
    }

    void updateStepDecides()
    {
        QFETCH(bool, registered);
        QFETCH(bool, stepEnds);
        QFETCH(bool, goesOn);
        VersionGate::setCurrentVersionForTesting(QStringLiteral("1.0.0"));
        serve(QJsonObject{{"min_required_version", "1.5.0"}});
        ShownBox shown;
        answerBoxWith(shown, QStringLiteral("Update Sekarang"));
        // Used only for its address, to see that the gate passes the caller's window on to the
        // step unchanged.
        QWidget parent;
        int calls = 0;
        QWidget *handed = nullptr;
        // init has registered the real progress dialog. It is taken out first, or the row without
        // a step would run an actual update.
        VersionGate::setUpdateRunner({});
        if (registered) {
            VersionGate::setUpdateRunner([&](QWidget *p) {
                ++calls;
                handed = p;
                return stepEnds;
            });
        }
        LogCapture log;
        QCOMPARE(VersionGate::check(m_server->url(), &parent), goesOn);
        QCOMPARE(shown.count, 1);
        // Counts the calls, so a step run twice fails as well, even if it gave the right answer.
        QCOMPARE(calls, registered ? 1 : 0);
        if (registered)
            QCOMPARE(handed, &parent);
        else
            QVERIFY(log.contains(QStringLiteral("no update step registered")));
    }

    // The question is the program's too: the gate hands it the parent and
    // the versions, and only its yes leads to the update step.
    void questionDecides_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("goesOn");
        // Shared by the rows where the minimum is not met and a separate latest version is known,
        // so that 2.0.0 and 1.5.0 can be told apart in what the question receives.
        const QJsonObject both{{"latest_version", "2.0.0"}, {"min_required_version", "1.5.0"}};
        QTest::newRow("go on later") << true << both << false << "2.0.0" << true;
        QTest::newRow("update now ends this copy") << true << both << true << "2.0.0" << false;
        // Without a latest version the question gets 1.5.0 twice, as minimum and as latest, so it
        // never has to deal with an empty one.
        QTest::newRow("no latest offers the minimum") << true << QJsonObject{{"min_required_version", "1.5.0"}} << false << "1.5.0" << true;
        // The yes in this row is never given, as nobody is there to ask. A missing question counts
        // as "later", and the update step isn't run.
        QTest::newRow("no question registered") << false << both << true << "" << true;
    }

    void questionDecides()
    {
        QFETCH(bool, registered);
        QFETCH(QJsonObject, reply);
        QFETCH(bool, answer);
        QFETCH(QString, offered);
        QFETCH(bool, goesOn);
        VersionGate::setCurrentVersionForTesting(QStringLiteral("1.0.0"));
        serve(reply);
        QWidget parent;
        QStringList asked;
        QWidget *askedParent = nullptr;
        // Takes out the real box that init registered, so that the last row has no question at
        // all.
        VersionGate::setUpdateQuestion({});
        if (registered) {
            VersionGate::setUpdateQuestion([&](QWidget *p, const QString &current, const QString &minimum, const QString &latest) {
                asked << current << minimum << latest;
                askedParent = p;
                return answer;
            });
        }
        int steps = 0;
        // Returns true whenever it is run, so whether the check gives false depends on the
        // question alone.
        VersionGate::setUpdateRunner([&](QWidget *) {
            ++steps;
            return true;
        });
        LogCapture log;
        QCOMPARE(VersionGate::check(m_server->url(), &parent), goesOn);
        QCOMPARE(steps, registered && answer ? 1 : 0);
        if (registered) {
            // The order is current, minimum, latest. The list grows with each call, so being asked
            // twice would make it longer and fail here.
            QCOMPARE(asked, (QStringList{"1.0.0", "1.5.0", offered}));
            QCOMPARE(askedParent, &parent);
        } else {
            QVERIFY(asked.isEmpty());
            QVERIFY(log.contains(QStringLiteral("no update question registered; start goes on")));
        }
    }

    void demoStoreServesTheRoutes()
    {
        // The seeded store answers both routes in the shapes the program reads.
        VersionGate::setCurrentVersionForTesting(QStringLiteral("1.0.0"));
        // serve isn't called in this test, so the reply is the one the server is seeded with.
        ShownBox shown;
        answerBoxWith(shown, QStringLiteral("Lanjutkan"));
        QVERIFY(VersionGate::check(m_server->url(), nullptr));
        QCOMPARE(shown.count, 0); // the demo minimum is 1.0.0
        const QJsonObject updates = m_server->store().value("system").toObject().value("check_updates").toObject();
        // Only the presence of the key is tested, since the demo data may say either yes or no.
        // The candidate below must be a string that isn't empty.
        QVERIFY(updates.value("middleware").toObject().contains("update_available"));
        QVERIFY(!updates.value("tillora").toObject().value("candidate").toString().isEmpty());
    }
};

// Widgets need a full application object, unlike in the tests of the update service, which get by
// without a display.
QTEST_MAIN(TestVersionGate)
#include "tst_versiongate.moc"
