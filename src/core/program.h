#pragma once

class QApplication;

namespace Tillora::Core {

// The whole program on an existing QApplication: names and style, the
// one-copy lock, the services, the version gate, the login, the main window,
// the event loop and the quit clean-up. Returns the exit code. main() is
// nothing but this; tests run it in-process, again and again.
int runProgram(QApplication &app);

} // namespace Tillora::Core
