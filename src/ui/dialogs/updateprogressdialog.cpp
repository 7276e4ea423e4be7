/*
 * Runs the update helper with raised rights in a child process and shows how it goes. The
 * constructor picks sudo or pkexec, asks for a password if needed and schedules startSelfUpdate().
 * From then on the process signals drive the dialog: output feeds the log and the progress bar,
 * and the end leads either to a short countdown, a fresh start of the program and quit, or to
 * finishWithError(). The handlers share m_process, which is null once released, m_state, and
 * m_logBuffer, which is searched for the reason of a failure.
 */
#include "ui/dialogs/updateprogressdialog.h"

#include "utils/logger.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace Tillora::UI::Dialogs {

using Utils::Logger;

namespace {

// Full paths, so neither program is looked up through PATH.
const QString FixedHelperPath = QStringLiteral("/usr/sbin/tillora-self-update");
const QString FixedRestartTarget = QStringLiteral("/usr/local/bin/tillora");

// Replacements for the fixed paths and the password question. An empty member means the built-in
// one is used; a value set here holds for the whole process, not for one dialog.
struct PlatformSeams
{
    QString helper;
    QString restartTarget;
    UpdateProgressDialog::PasswordPrompt passwordPrompt;
};

PlatformSeams &seams()
{
    static PlatformSeams s;
    return s;
}

bool isInPath(const QString &name)
{
    return !QStandardPaths::findExecutable(name).isEmpty();
}

// The helper's and sudo's messages are matched in English, so they must not
// follow the system locale.
QProcessEnvironment cLocaleEnvironment()
{
    // Starting from the system environment keeps PATH and the rest. LC_ALL outranks LANG and the
    // other locale variables.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    return env;
}

const QRegularExpression &aptUpdateMarkers()
{
    static const QRegularExpression re(QStringLiteral("(Hit:|Reading package lists)"));
    return re;
}

const QRegularExpression &aptInstallMarkers()
{
    static const QRegularExpression re(QStringLiteral("(Unpacking|Setting up|Processing triggers)"));
    return re;
}

// Consulted just when this dialog supplied the password itself.
const QRegularExpression &sudoAuthFail()
{
    static const QRegularExpression re(QStringLiteral("(Sorry, try again|incorrect password|authentication failure)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The last few error lines of apt in the helper's output.
QString aptErrors(const QString &output)
{
    // The multiline option lets ^ and $ match at each line; without it an error in the middle of
    // the output would not be found.
    static const QRegularExpression re(QStringLiteral("^E: (.+)$"), QRegularExpression::MultilineOption);
    QStringList lines;
    for (auto it = re.globalMatch(output); it.hasNext();) {
        const QString line = it.next().captured(0).trimmed();
        // A repeated error is listed once, so it cannot push a different one out of the last
        // three.
        if (!lines.contains(line))
            lines << line;
    }
    // With five distinct lines the start is 2 and the last three remain; with two lines qMax gives
    // 0 and both are kept.
    return lines.mid(qMax(0, lines.size() - 3)).join(QLatin1Char('\n'));
}

void info(const QString &method, const QString &text)
{
    Logger::instance()->info(QStringLiteral("UpdateProgressDialog::%1 - %2").arg(method, text));
}

void warn(const QString &method, const QString &text)
{
    Logger::instance()->warning(QStringLiteral("UpdateProgressDialog::%1 - %2").arg(method, text));
}

} // namespace

// Used for the sudo probe and for the real start, so the permission is tested on the path that is
// then run.
QString UpdateProgressDialog::helperPath()
{
    return seams().helper.isEmpty() ? FixedHelperPath : seams().helper;
}

QString UpdateProgressDialog::restartTarget()
{
    return seams().restartTarget.isEmpty() ? FixedRestartTarget : seams().restartTarget;
}

void UpdateProgressDialog::setPlatformPathsForTesting(const QString &helper, const QString &restartTarget)
{
    seams().helper = helper;
    seams().restartTarget = restartTarget;
}

void UpdateProgressDialog::setPasswordPrompt(PasswordPrompt prompt)
{
    seams().passwordPrompt = std::move(prompt);
}

UpdateProgressDialog::UpdateProgressDialog(QWidget *parent)
    : QDialog(parent)
{
    setupUi();
    detectElevator();

    // Empty when apt-get is missing or neither sudo nor pkexec can be used. Nothing is scheduled
    // then; the dialog opens in its failed state.
    if (m_elevator.isEmpty()) {
        finishWithError(tr("Update otomatis tidak didukung di sistem ini.\n\n"
                           "apt-get tidak ditemukan. Tillora update di-design untuk Debian/Ubuntu/Raspberry Pi OS."));
        return;
    }

    if (m_needsPassword) {
        bool ok = false;
        QString password;
        if (seams().passwordPrompt) {
            password = seams().passwordPrompt(this, &ok);
        } else {
            password = QInputDialog::getText(this, tr("Password Sudo"),
                                             tr("Masukkan password sudo untuk install update:\n"
                                                "(akan dipakai untuk apt update + apt install --only-upgrade)"),
                                             QLineEdit::Password, QString(), &ok);
        }
        if (!ok || password.isEmpty()) {
            password.fill(QLatin1Char(' '));
            // exec() has not begun while the constructor runs, so a direct reject() would be
            // undone when it shows the dialog. The zero timer rejects once the event loop is
            // running.
            QTimer::singleShot(0, this, &QDialog::reject);
            return;
        }
        m_password = password;
        password.fill(QLatin1Char(' '));
    }

    // Started from the event loop, so the dialog can appear before the start, which may block for
    // a moment while it waits for the process.
    QTimer::singleShot(100, this, &UpdateProgressDialog::startSelfUpdate);
}

UpdateProgressDialog::~UpdateProgressDialog()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // Disconnected first: waitForFinished() can emit finished, which would call a slot of a
        // dialog already being destroyed.
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
    }
    wipePassword();
}

void UpdateProgressDialog::setupUi()
{
    setWindowTitle(tr("Update Tillora"));
    setModal(true);
    setMinimumSize(460, 220);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(10);

    auto *title = new QLabel(tr("Memperbarui Tillora..."), this);
    title->setObjectName(QStringLiteral("titleLabel"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() + 2);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    layout->addWidget(title);

    m_statusLabel = new QLabel(tr("Mempersiapkan..."), this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setStyleSheet(QStringLiteral("color: #555;"));
    m_statusLabel->setWordWrap(true);
    layout->addWidget(m_statusLabel);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(true);
    layout->addWidget(m_progressBar);

    m_detailButton = new QToolButton(this);
    m_detailButton->setObjectName(QStringLiteral("detailButton"));
    m_detailButton->setText(tr("Detail"));
    m_detailButton->setCheckable(true);
    m_detailButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_detailButton->setArrowType(Qt::RightArrow);
    m_detailButton->setStyleSheet(QStringLiteral("border: none;"));
    layout->addWidget(m_detailButton, 0, Qt::AlignLeft);

    m_logView = new QPlainTextEdit(this);
    m_logView->setObjectName(QStringLiteral("logView"));
    m_logView->setReadOnly(true);
    // The limit applies to the view. m_logBuffer keeps the whole output, because the checks after
    // the end search it.
    m_logView->setMaximumBlockCount(MaxLogLines);
    m_logView->setMinimumHeight(140);
    m_logView->setStyleSheet(QStringLiteral(
        "QPlainTextEdit { font-family: monospace; font-size: 10pt; background: #1e1e1e; color: #e8e8e8; }"));
    m_logView->setVisible(false);
    layout->addWidget(m_logView, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancelButton = new QPushButton(tr("Batal"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_closeButton = new QPushButton(tr("Tutup"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    // Close becomes available when the run fails or is cancelled, and Cancel is switched off at
    // the same moment. A successful update needs neither, as the program restarts by itself.
    m_closeButton->setEnabled(false);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_closeButton);
    layout->addLayout(buttons);

    connect(m_detailButton, &QToolButton::clicked, this, &UpdateProgressDialog::onToggleDetail);
    connect(m_cancelButton, &QPushButton::clicked, this, &UpdateProgressDialog::onCancelClicked);
    connect(m_closeButton, &QPushButton::clicked, this, &UpdateProgressDialog::onCloseClicked);
}

// Tries three ways in order: sudo without a password, pkexec, then sudo with a password asked for
// by this dialog. If none fits, m_elevator stays empty, which the constructor takes as
// unsupported.
void UpdateProgressDialog::detectElevator()
{
    if (!isInPath(QStringLiteral("apt-get"))) {
        warn(QStringLiteral("detectElevator"), QStringLiteral("apt-get not found; update unsupported on this OS"));
        return;
    }

    if (isInPath(QStringLiteral("sudo"))) {
        QProcess probe;
        probe.setProcessEnvironment(cLocaleEnvironment());
        // With -l sudo checks whether the helper may be run without running it, and -n makes it
        // fail instead of asking for a password.
        probe.start(QStringLiteral("sudo"), {QStringLiteral("-n"), QStringLiteral("-l"), helperPath()});
        probe.closeWriteChannel();
        if (probe.waitForFinished(ProbeTimeoutMs)) {
            if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
                m_elevator = QStringLiteral("sudo");
                m_elevatorArgs = QStringList{QStringLiteral("-n")};
                info(QStringLiteral("detectElevator"), QStringLiteral("using sudo -n (NOPASSWD) — silent path"));
                return;
            }
        } else {
            // A probe that hangs counts as a no. It is stopped before the QProcess goes out of
            // scope, and the other ways are tried.
            probe.kill();
            probe.waitForFinished(1000);
        }
    }

    // pkexec does its own authentication, so m_needsPassword stays false and no password passes
    // through this dialog.
    if (isInPath(QStringLiteral("pkexec"))) {
        m_elevator = QStringLiteral("pkexec");
        m_elevatorArgs.clear();
        info(QStringLiteral("detectElevator"), QStringLiteral("using pkexec (NOPASSWD probe failed)"));
    } else if (isInPath(QStringLiteral("sudo"))) {
        m_elevator = QStringLiteral("sudo");
        // -S makes sudo read the password from standard input, where startSelfUpdate() writes it.
        m_elevatorArgs = QStringList{QStringLiteral("-S"), QStringLiteral("-p"), QString()};
        m_needsPassword = true;
        info(QStringLiteral("detectElevator"), QStringLiteral("using sudo -S with password prompt fallback"));
    } else {
        warn(QStringLiteral("detectElevator"), QStringLiteral("no privilege escalation available (no sudo, no pkexec)"));
    }
}

void UpdateProgressDialog::startSelfUpdate()
{
    m_state = Running;
    setStatus(tr("Mengunduh & memasang versi terbaru..."));
    setProgress(5);

    m_process = new QProcess(this);
    // Merging brings error output into the same stream, so apt's "E:" lines and sudo's refusals
    // reach m_logBuffer through the one connected read signal.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &UpdateProgressDialog::onProcessOutput);
    connect(m_process, &QProcess::finished, this, &UpdateProgressDialog::onProcessFinished);
    connect(m_process, &QProcess::errorOccurred, this, &UpdateProgressDialog::onProcessErrorOccurred);

    const QString helper = helperPath();
    // Checked here because sudo or pkexec would start even without the helper, and the cause would
    // then show up as a mere exit code.
    if (!QFileInfo::exists(helper)) {
        releaseProcess();
        finishWithError(tr("Helper update tidak ditemukan (%1).\n\nReinstall .deb Tillora atau hubungi IT.").arg(helper));
        return;
    }

    const QStringList arguments = QStringList(m_elevatorArgs) << helper;
    // The logged command line does not contain the password, which goes through standard input.
    appendLog(QStringLiteral("$ %1 %2\n").arg(m_elevator, arguments.join(QLatin1Char(' '))));

    QProcessEnvironment env = cLocaleEnvironment();
    // Asks debconf to put no questions; with the input closed below, nobody could answer them.
    env.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    m_process->setProcessEnvironment(env);
    m_process->start(m_elevator, arguments, QIODevice::ReadWrite);

    // m_process is tested again because a failed start can call onProcessErrorOccurred() from
    // within start() or waitForStarted(), and that handler sets it to null.
    if (m_needsPassword && m_process && m_process->waitForStarted(ProbeTimeoutMs)) {
        QByteArray line = m_password.toUtf8();
        // sudo takes the password as one line, so it needs the line end.
        line.append('\n');
        m_process->write(line);
        line.fill(' ');
        // The password is needed once, so the member is emptied as soon as it is written. If the
        // start failed, the destructor does it.
        wipePassword();
    }
    // End of input: sudo asking again after a wrong password, or anything
    // the helper reads, gets end-of-file instead of waiting for ever.
    if (m_process)
        m_process->closeWriteChannel();
}

void UpdateProgressDialog::onProcessOutput()
{
    if (!m_process)
        return;
    const QString chunk = QString::fromUtf8(m_process->readAll());
    appendLog(chunk);
    // Output arriving after a cancel or an error still goes to the log, but no longer moves the
    // bar.
    if (m_state == Running)
        setProgress(progressAfterChunk(m_progressBar->value(), chunk));
}

// Estimates progress from apt's wording. Each chunk with an update marker adds 3 up to 40, so 5
// becomes 8 and 39 becomes 40. A chunk with an install marker adds 5 within 50 to 90, so 40 jumps
// to 50 and the next gives 55. Install markers are tested first and win when a chunk holds both.
// The last step to 100 is left to a successful exit.
int UpdateProgressDialog::progressAfterChunk(int current, const QString &chunk)
{
    if (aptInstallMarkers().match(chunk).hasMatch())
        return qBound(50, current + 5, 90);
    if (aptUpdateMarkers().match(chunk).hasMatch())
        return qBound(0, current + 3, 40);
    return current;
}

void UpdateProgressDialog::appendLog(const QString &text)
{
    // The buffer takes the text unchanged, so a line split over two chunks is whole again when
    // searched. The view gets it trimmed, since appendPlainText() starts a new paragraph by
    // itself.
    m_logBuffer += text;
    m_logView->appendPlainText(text.trimmed());
}

void UpdateProgressDialog::onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // Output still buffered when the process ended belongs to the log too.
    if (m_process && m_process->bytesAvailable() > 0)
        onProcessOutput();
    // Exit code and status came as arguments, so the process can go now; Cancel and the destructor
    // then find nothing running.
    releaseProcess();

    // Tested before the exit code, which has no meaning after a crash.
    if (exitStatus == QProcess::CrashExit) {
        finishWithError(tr("Proses update terhenti tidak normal."));
        return;
    }
    if (exitCode == 0) {
        m_state = Succeeded;
        setProgress(100);
        setStatus(tr("Update berhasil! POS akan restart..."));
        m_cancelButton->setEnabled(false);
        runRestartCountdown();
        return;
    }
    // Tested before apt's errors, so that a refused password is not reported as a failure of apt.
    if (m_needsPassword && sudoAuthFail().match(m_logBuffer).hasMatch()) {
        finishWithError(tr("Password salah.\n\nSudo menolak password. Coba lagi dari awal."));
        return;
    }
    // apt's own reason (its "E:" lines, e.g. that the update would remove
    // another package) goes into the status, not only into the details.
    const QString reason = aptErrors(m_logBuffer);
    if (!reason.isEmpty()) {
        finishWithError(tr("apt-get gagal (exit code %1):\n%2\n\nLihat detail untuk pesan apt.").arg(exitCode).arg(reason));
        return;
    }
    finishWithError(tr("apt-get gagal (exit code %1).\n\nLihat detail untuk pesan apt.").arg(exitCode));
}

void UpdateProgressDialog::onProcessErrorOccurred(QProcess::ProcessError error)
{
    switch (error) {
    case QProcess::FailedToStart:
        // No finished signal follows a failed start.
        releaseProcess();
        finishWithError(tr("Gagal menjalankan %1. Pastikan installed di sistem.").arg(m_elevator));
        break;
    // A crash is followed by finished with CrashExit, so the process is released there and not
    // here.
    case QProcess::Crashed:
        finishWithError(tr("Proses %1 crash.").arg(m_elevator));
        break;
    case QProcess::Timedout:
        finishWithError(tr("Proses timeout."));
        break;
    default:
        finishWithError(tr("Error saat menjalankan update: %1").arg(int(error)));
        break;
    }
}

// Puts the dialog in its failed state and opens the log. It may run before the dialog is shown,
// and more than once for the same failure; the last text then stands.
void UpdateProgressDialog::finishWithError(const QString &text)
{
    m_state = Failed;
    setStatus(text);
    setProgress(0);
    m_cancelButton->setEnabled(false);
    m_closeButton->setEnabled(true);
    // onToggleDetail() flips the log, so it is called just when the log is hidden; otherwise a
    // second error would close it again.
    if (m_logView->isHidden()) {
        m_detailButton->setChecked(true);
        onToggleDetail();
    }
}

void UpdateProgressDialog::onToggleDetail()
{
    // isHidden() tells whether the log itself was hidden. isVisible() would also be false as long
    // as the dialog is not on screen, which is the case for an error in the constructor.
    const bool show = m_logView->isHidden();
    m_logView->setVisible(show);
    // A click has already flipped the button; setting it again keeps it in step when
    // finishWithError() calls. setChecked() does not emit clicked, so this slot is not entered
    // again.
    m_detailButton->setChecked(show);
    m_detailButton->setArrowType(show ? Qt::DownArrow : Qt::RightArrow);
    if (show && height() < 380)
        resize(width(), 380);
}

void UpdateProgressDialog::onCancelClicked()
{
    // Before the start and after the end there is nothing to stop, so Cancel just closes the
    // dialog.
    if (!m_process || m_process->state() == QProcess::NotRunning) {
        accept();
        return;
    }
    m_process->kill();
    // Leaving Running keeps output that is still to come from moving the bar.
    m_state = Failed;
    appendLog(QStringLiteral("\n[user] dibatalkan oleh kasir\n"));
    setStatus(tr("Update dibatalkan."));
    m_cancelButton->setEnabled(false);
    m_closeButton->setEnabled(true);
}

void UpdateProgressDialog::onCloseClicked()
{
    accept();
}

void UpdateProgressDialog::runRestartCountdown()
{
    // The status first shows 2. The first tick reads 2, lowers the counter and shows 1; the second
    // reads 1 and restarts the program, two seconds after the start.
    m_countdown = 2;
    auto *timer = new QTimer(this);
    timer->setInterval(1000);
    setStatus(tr("Update berhasil! Restart dalam %1 detik...").arg(m_countdown));
    connect(timer, &QTimer::timeout, this, [this, timer]() {
        const int value = m_countdown--;
        if (value <= 1) {
            timer->stop();
            // Deleted later because this code runs inside the timer's own timeout signal.
            timer->deleteLater();
            respawnAndQuit();
            return;
        }
        setStatus(tr("Update berhasil! Restart dalam %1 detik...").arg(m_countdown));
    });
    timer->start();
}

void UpdateProgressDialog::respawnAndQuit()
{
    const QString target = restartTarget();
    // A detached process outlives this one. It is started before quit(), so both may run side by
    // side for a moment.
    if (QFileInfo::exists(target))
        QProcess::startDetached(target, {});
    else
        warn(QStringLiteral("respawnAndQuit"), QStringLiteral("respawn path %1 not found; relying on autostart").arg(target));
    // runModal() reads this after exec() returns. accept() ends the dialog's loop and quit() the
    // application's, so both are needed.
    m_quitRequested = true;
    accept();
    QCoreApplication::quit();
}

void UpdateProgressDialog::setStatus(const QString &text)
{
    m_statusLabel->setText(text);
}

void UpdateProgressDialog::setProgress(int value)
{
    // QProgressBar ignores a value outside its range, so it is bounded to leave the bar at the
    // nearest end instead.
    m_progressBar->setValue(qBound(0, value, 100));
}

void UpdateProgressDialog::wipePassword()
{
    // Overwritten before clearing, because clear() alone gives the memory back with its contents.
    m_password.fill(QLatin1Char(' '));
    m_password.clear();
}

void UpdateProgressDialog::releaseProcess()
{
    if (!m_process)
        return;
    // The signals are cut first so that no late one reaches the dialog. Deletion is put off
    // because callers can be running inside a signal of this same process. With the pointer null,
    // a second call does nothing.
    m_process->disconnect(this);
    m_process->deleteLater();
    m_process = nullptr;
}

bool UpdateProgressDialog::runModal(QWidget *parent)
{
    // The dialog lives on the stack, so its destructor stops a process still running and wipes the
    // password on return. True tells the caller that the application has been asked to quit.
    UpdateProgressDialog dialog(parent);
    dialog.exec();
    return dialog.quitRequested();
}

} // namespace Tillora::UI::Dialogs
