#pragma once

#include <QCoreApplication>
#include <QString>
#include <functional>

class QAbstractButton;
class QMessageBox;
class QWidget;

namespace Tillora::Services::System {

// The start-up version check: asks the middleware for the oldest version it
// accepts and, when this build is older, offers the self-update. It never
// stops the start by itself; every failure (time-out, HTTP or network error,
// bad JSON, no minimum) is logged and the start goes on.
class VersionGate final
{
    Q_DECLARE_TR_FUNCTIONS(Tillora::Services::System::VersionGate)
public:
    static constexpr int TimeoutMs = 5000;

    VersionGate() = delete;

    static QString currentVersion();

    // True: the start goes on. False: an update was installed and the updated
    // program was started (or is left to the autostart); the caller must end
    // the process at once, or two copies would run.
    static bool check(const QString &baseUrl, QWidget *parent);

    // Numeric ordering of the gate: the text before the first "-" or "+",
    // split at ".", missing or non-numeric parts counting as 0.
    static bool isOlder(const QString &current, const QString &minimum);

    // The update step offered by the box, a screen from the layer above: true
    // when the update was installed and the restart started. The program
    // registers it before check(); without one the start goes on.
    using UpdateRunner = std::function<bool(QWidget *parent)>;
    static void setUpdateRunner(UpdateRunner runner);

    // Seams for tests; the shipped program never calls them. An empty value
    // restores the real thing (the build version; QMessageBox::exec).
    using BoxRunner = std::function<QAbstractButton *(QMessageBox &box)>;
    static void setBoxRunner(BoxRunner runner);
    static void setCurrentVersionForTesting(const QString &version);
};

} // namespace Tillora::Services::System
