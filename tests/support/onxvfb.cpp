/*
 * Runs a test body directly, or starts the same executable again on a private X display and hands
 * back that child's exit code. An environment variable set just before the child starts tells the
 * copy that it is already on the display, so it runs the body instead of starting another child.
 */
#include "support/onxvfb.h"

#include "support/xsession.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

namespace Tillora::Test {

namespace {
const char kMark[] = "TILLORA_TEST_ON_XVFB";
}

bool runningOnXvfb()
{
    return qEnvironmentVariableIsSet(kMark);
}

int runOnXvfb(int argc, char **argv, const QString &screen, const std::function<int(int, char **)> &body)
{
    if (runningOnXvfb() || !XSession::toolsPresent())
        return body(argc, argv);
    int code = 1;
    {
        QCoreApplication app(argc, argv);
        qputenv("TILLORA_E2E_SCREEN", screen.toLatin1());
        XSession x;
        if (!x.start()) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return 1;
        }
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        qputenv(kMark, "1"); // the display's environment is this one's, plus DISPLAY and xcb
        if (!x.startProgram(run, QCoreApplication::applicationFilePath(), arguments)) {
            std::fprintf(stderr, "the run on Xvfb did not start\n");
            return 1;
        }
        run.waitForFinished(-1);
        // A crashed child has no usable exit code, so it counts as 1, a failed run.
        code = run.exitStatus() == QProcess::NormalExit ? run.exitCode() : 1;
    }
    return code;
}

} // namespace Tillora::Test
