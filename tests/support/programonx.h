#pragma once

// The real tillora executable on its own virtual X display (xsession.h),
// against the development middleware on loopback, printing to the `lp`
// stand-in, with the settings pointing at them and English texts: what the
// tests that drive the program with xdotool start from.

#include "devmiddleware/devmiddleware.h"
#include "support/printstandins.h"
#include "support/xsession.h"

#include <QProcess>
#include <QString>

#include <memory>

namespace Tillora::Test {

struct ProgramOnX
{
    std::unique_ptr<DevMiddleware::Server> server;
    std::unique_ptr<PrintStandIns> printer;
    std::unique_ptr<XSession> x;
    std::unique_ptr<QProcess> tillora;

    // Why the run cannot happen here (Xvfb or xdotool missing, the executable
    // not built); empty when it can.
    static QString missing();
    // Starts everything and the program; false with why. The application
    // identity of the test must be the program's (useApplicationIdentity).
    bool start(QString *why);
    // Kills the program if it still runs, then ends the display and the middleware.
    void stop();
};

} // namespace Tillora::Test
