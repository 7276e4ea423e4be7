#pragma once

#include <QtGlobal>

namespace Tillora::Test {

// A loopback port that nothing listens on (taken from the system, then freed),
// so start-up code under test never reaches a middleware on a fixed port.
quint16 closedLoopbackPort();

// Points the stored backend settings at that port.
void pointBackendAtClosedPort();

} // namespace Tillora::Test
