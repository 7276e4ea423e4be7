#pragma once

// Runs the whole program in-process (Core::runProgram on the test's
// QApplication) and works it from inside its own event loop, the way a
// cashier does once the login has gone through.

#include <functional>

namespace Tillora::UI::Windows {
class MainWindow;
}

namespace Tillora::Test {

// The program's main window while the program runs, else null.
UI::Windows::MainWindow *runningMainWindow();

// Runs the program; once a login went through and the login dialog has
// closed, `work` runs (on a later turn of the event loop, so the login
// dialog's own loop has ended) and the program is then told to exit, again
// until it does. A program that ends before that never runs `work`.
// Returns the exit code.
int runProgramWith(const std::function<void(UI::Windows::MainWindow *window)> &work, bool *workRan = nullptr);

} // namespace Tillora::Test
