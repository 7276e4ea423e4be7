#pragma once

#include <QString>
#include <functional>

// Only handed through to the registered question and update step.
class QWidget;

namespace Tillora::Services::System {

// The start-up version check: asks the middleware for the oldest version it
// accepts and, when this build is older, offers the self-update. It never
// stops the start by itself; every failure (time-out, HTTP or network error,
// bad JSON, no minimum) is logged and the start goes on.
class VersionGate final
{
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

    // The gate decides, the screens of the layer above ask and act; the
    // program registers both before check(). Without a question or an update
    // step the start goes on.
    // The question: true when the cashier wants the update now. latest is the
    // version on offer (the minimum when the middleware named none).
    using UpdateQuestion = std::function<bool(QWidget *parent, const QString &current, const QString &minimum,
                                              const QString &latest)>;
    static void setUpdateQuestion(UpdateQuestion question);
    // The update step: true when the update was installed and the restart started.
    using UpdateRunner = std::function<bool(QWidget *parent)>;
    static void setUpdateRunner(UpdateRunner runner);

    // Seam for tests; the shipped program never calls it. An empty value
    // restores the build version.
    static void setCurrentVersionForTesting(const QString &version);
};

} // namespace Tillora::Services::System
