#include "support/programonx.h"

#include <QFile>
#include <QSettings>

namespace Tillora::Test {

namespace {
QString programPath()
{
    return QStringLiteral(TILLORA_BINARY_DIR "/src/tillora");
}
} // namespace

QString ProgramOnX::missing()
{
    if (!XSession::toolsPresent())
        return QStringLiteral("Xvfb or xdotool is not installed");
    if (!QFile::exists(programPath()))
        return QStringLiteral("the tillora executable is not built");
    return {};
}

bool ProgramOnX::start(QString *why)
{
    const auto fail = [why](const char *text) {
        if (why)
            *why = QString::fromLatin1(text);
        return false;
    };
    server = std::make_unique<DevMiddleware::Server>();
    if (!server->listen(0))
        return fail("the middleware did not listen");
    printer = std::make_unique<PrintStandIns>();
    printer->setLp(); // no real "lp" is reached

    // Written and synced before the launch, because the child is a separate process and cannot see
    // values still held in this one.
    QSettings settings(QStringLiteral("Corvan"), QStringLiteral("Tillora"));
    settings.setValue(QStringLiteral("backend/url"), QStringLiteral("http://127.0.0.1"));
    settings.setValue(QStringLiteral("backend/port"), server->port());
    settings.setValue(QStringLiteral("settings/language"), QStringLiteral("en"));
    settings.sync();

    x = std::make_unique<XSession>();
    if (!x->start())
        return fail("Xvfb did not start");
    tillora = std::make_unique<QProcess>();
    tillora->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tillora->setStandardOutputFile(QProcess::nullDevice());
    if (!x->startProgram(*tillora, programPath()))
        return fail("the program did not start");
    return true;
}

void ProgramOnX::stop()
{
    if (tillora && tillora->state() != QProcess::NotRunning) {
        tillora->kill();
        tillora->waitForFinished(5000);
    }
    // The display goes only after the child was killed and given up to five seconds to end.
    tillora.reset();
    x.reset();
    server.reset();
}

} // namespace Tillora::Test
