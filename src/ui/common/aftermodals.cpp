/*
 * Waits by polling: each single-shot timer either runs the work or passes it to a new timer.
 */
#include "ui/common/aftermodals.h"

#include <QApplication>
#include <QTimer>

namespace Tillora::UI {

namespace {
constexpr int RetryMs = 50;

void schedule(QObject *context, std::function<void()> work, int delayMs)
{
    // Mutable so that the work can be moved onward; captures are otherwise const and would be
    // copied.
    QTimer::singleShot(delayMs, context, [context, work = std::move(work)]() mutable {
        if (QApplication::activeModalWidget()) {
            schedule(context, std::move(work), RetryMs);
            return;
        }
        work();
    });
}
} // namespace

void runAfterModals(QObject *context, std::function<void()> work)
{
    if (context && work)
        schedule(context, std::move(work), 0);
}

} // namespace Tillora::UI
