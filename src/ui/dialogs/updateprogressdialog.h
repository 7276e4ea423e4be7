#pragma once

#include <QDialog>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

namespace Tillora::UI::Dialogs {

// Installs the newest version of the program from APT and restarts it. Runs
// the update helper with administrator rights (sudo without a password, else
// pkexec, else sudo reading the password from standard input), shows its
// output as progress, and on success starts the installed program and asks
// the application to quit. The sudo password goes only to the helper's
// standard input: never to a log, an argument list or a widget.
class UpdateProgressDialog final : public QDialog
{
    Q_OBJECT
public:
    enum State { Idle = 0, Running = 1, Succeeded = 2, Failed = 3 };

    static constexpr int ProbeTimeoutMs = 2000;
    static constexpr int MaxLogLines = 500;

    explicit UpdateProgressDialog(QWidget *parent = nullptr);
    ~UpdateProgressDialog() override;

    void setStatus(const QString &text);
    void setProgress(int value);

    State state() const { return m_state; }
    // True once the update succeeded, the restart was started (or left to
    // the autostart) and the application was asked to quit.
    bool quitRequested() const { return m_quitRequested; }

    // Shows the dialog modally; true when the update was installed and the
    // restart started, so this copy must end. The start-up gate's update step.
    static bool runModal(QWidget *parent);

    // The bar after one chunk of helper output.
    static int progressAfterChunk(int current, const QString &chunk);

    static QString helperPath();
    static QString restartTarget();

    // Seams for tests; the shipped program never calls them. Empty values
    // restore the real thing (the fixed paths; QInputDialog).
    static void setPlatformPathsForTesting(const QString &helper, const QString &restartTarget);
    // Returns the password; *ok false when the user cancelled.
    using PasswordPrompt = std::function<QString(QWidget *parent, bool *ok)>;
    static void setPasswordPrompt(PasswordPrompt prompt);

private slots:
    void onProcessOutput();
    void onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onProcessErrorOccurred(QProcess::ProcessError error);
    void onCancelClicked();
    void onCloseClicked();
    void onToggleDetail();
    void runRestartCountdown();

private:
    void setupUi();
    void detectElevator();
    void startSelfUpdate();
    void appendLog(const QString &text);
    void finishWithError(const QString &text);
    void respawnAndQuit();
    void wipePassword();
    void releaseProcess();

    State m_state = Idle;
    QProcess *m_process = nullptr;
    QString m_elevator;
    QStringList m_elevatorArgs;
    bool m_needsPassword = false;
    QString m_password;
    QString m_logBuffer;
    bool m_quitRequested = false;
    int m_countdown = 0;

    QLabel *m_statusLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QToolButton *m_detailButton = nullptr;
    QPlainTextEdit *m_logView = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_closeButton = nullptr;
};

} // namespace Tillora::UI::Dialogs
