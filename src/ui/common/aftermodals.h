#pragma once

#include <QObject>

#include <functional>

namespace Tillora::UI {

// Runs `work` on a later turn of the event loop once no modal dialog is
// showing (checked every RetryMs), so work that waits for the network runs
// after a login dialog has closed instead of inside it. Nothing runs when
// `context` is destroyed first.
void runAfterModals(QObject *context, std::function<void()> work);

} // namespace Tillora::UI
