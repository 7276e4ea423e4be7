#pragma once

// A test program that looks at widgets as X shows them: main() hands its body
// here, which runs it once more on a private Xvfb display (xsession.h) with the
// xcb platform, and returns that run's exit code. Where Xvfb is missing the
// body runs as it is, on the platform the test was given.

#include <QString>

#include <functional>

namespace Tillora::Test {

// `screen` is the display's size, "1366x768".
int runOnXvfb(int argc, char **argv, const QString &screen, const std::function<int(int, char **)> &body);

// True inside the run on the private display.
bool runningOnXvfb();

} // namespace Tillora::Test
