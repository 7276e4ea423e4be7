// tillora-terminal-sim: a stand-in card terminal for development and demos.
#include "ecrlib/ecrlogger.h"
#include "terminal-sim/simulator.h"
#include "terminal-sim/wirelessservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QTextStream>

#include <csignal>

using namespace TerminalSim;

namespace {

// The BRI wireless terminal service on ws://127.0.0.1:port.
int runWireless(QCoreApplication &app, const QCommandLineParser &parser, uint port, int delay, const QString &decline)
{
    QTextStream err(stderr);
    // The key is read before the service exists, so a missing option and an unreadable file both
    // end here with the usage code 2.
    QFile keyFile(parser.value(QStringLiteral("public-key")));
    if (!keyFile.open(QIODevice::ReadOnly)) {
        err << "--public-key needs the POS's public key (PEM): " << keyFile.fileName() << '\n';
        return 2;
    }
    WirelessService service;
    service.setPosPublicKeyPem(keyFile.readAll());
    service.setApiKey(parser.value(QStringLiteral("api-key")));
    if (parser.isSet(QStringLiteral("paired")))
        service.setPaired(parser.value(QStringLiteral("paired")));
    // A decline replaces the whole script, the delay included, so the delay is set again below for
    // both cases.
    WirelessScript script = WirelessScript::approve(delay);
    if (!decline.isEmpty())
        script = WirelessScript::decline(decline, QStringLiteral("DECLINED"));
    script.delayMs = delay;
    service.setDefaultScript(script);
    service.setRequestLogger([](const QString &line) { QTextStream(stderr) << line << Qt::endl; });
    QString error;
    // The narrowing cast loses nothing, as main() has already refused ports above 65535.
    if (!service.start(nullptr, quint16(port), &error)) {
        err << "Cannot start: " << error << '\n';
        return 1;
    }
    // Printed after the start, because with port 0 the number is not known before.
    err << "BRI wireless service on " << service.url().toString() << " (pair code "
        << WirelessService::DefaultPairCode << ")\n";
    // The stream buffers its text; without the flush the line would stay unseen while the event
    // loop runs.
    err.flush();
    for (int sig : {SIGINT, SIGTERM})
        std::signal(sig, [](int) { QCoreApplication::quit(); });
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tillora-terminal-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated bank card terminal: answers the card-terminal protocol of a bank on a loopback "
        "TCP port or on a pseudo-terminal, approving every request after a short delay unless told otherwise."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("bank"),
                      QStringLiteral("Bank protocol (bca, bni, bsi, mandiri, bri, or bri-wireless for the BRI "
                                     "wireless service)."),
                      QStringLiteral("bank"),
                      QStringLiteral("bca")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("TCP port on 127.0.0.1 (0: any free port)."),
                      QStringLiteral("port")});
    parser.addOption({QStringLiteral("pty"), QStringLiteral("Serve on a pseudo-terminal instead of TCP.")});
    parser.addOption({QStringLiteral("link"),
                      QStringLiteral("With --pty: also make this path a symbolic link to the terminal's device."),
                      QStringLiteral("path")});
    parser.addOption({QStringLiteral("delay"), QStringLiteral("Milliseconds before each answer (default 1500)."),
                      QStringLiteral("ms"), QStringLiteral("1500")});
    parser.addOption({QStringLiteral("decline"),
                      QStringLiteral("Answer every request with this response code instead of approving."),
                      QStringLiteral("code")});
    parser.addOption({QStringLiteral("api-key"), QStringLiteral("bri-wireless: the API key transactions must carry."),
                      QStringLiteral("key")});
    parser.addOption({QStringLiteral("public-key"),
                      QStringLiteral("bri-wireless: PEM file of the POS's public key that signs its messages."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("paired"), QStringLiteral("bri-wireless: a terminal id already paired."),
                      QStringLiteral("edc-id")});
    parser.addOption({QStringLiteral("stx-ack"),
                      QStringLiteral("Answer at once with no ACK, the answer's STX standing for it (firmware of some "
                                     "Mandiri terminals).")});
    // Handles --help and unknown options by itself and ends the process there, so the code below
    // sees only options declared above.
    parser.process(app);

    QTextStream err(stderr);
    // Lower case lets "BCA" and "bca" name the same bank; the error message below repeats the text
    // as typed.
    const QString bankName = parser.value(QStringLiteral("bank")).toLower();
    const bool wireless = bankName == QLatin1String("bri-wireless");
    // The wireless service is absent from this table because it runs through runWireless() and not
    // through Simulator, hence the separate flag in the check below.
    static const QHash<QString, Simulator::Bank> banks = {
        {QStringLiteral("bca"), Simulator::Bank::Bca}, {QStringLiteral("bni"), Simulator::Bank::Bni},
        {QStringLiteral("bsi"), Simulator::Bank::Bsi}, {QStringLiteral("mandiri"), Simulator::Bank::Mandiri},
        {QStringLiteral("bri"), Simulator::Bank::Bri}};
    if (!banks.contains(bankName) && !wireless) {
        err << "Unknown bank " << parser.value(QStringLiteral("bank"))
            << " (known: bca, bni, bsi, mandiri, bri, bri-wireless)\n";
        return 2;
    }
    // For bri-wireless the lookup finds nothing and gives a default value, which goes unused: that
    // case returns before the Simulator is made.
    const Simulator::Bank bank = banks.value(bankName);
    const bool usePty = parser.isSet(QStringLiteral("pty"));
    if (usePty && wireless) {
        err << "--pty serves the wired protocol only\n";
        return 2;
    }
    // Equal flags mean that both options or neither were given, so this one test refuses both
    // cases and leaves exactly one link chosen.
    if (usePty == parser.isSet(QStringLiteral("port"))) {
        err << "Give either --port N or --pty\n";
        return 2;
    }

    bool portOk = true;
    // With --pty the port stays 0 and portOk stays true, so the check below passes. Otherwise text
    // such as "abc" or "-1" clears portOk.
    const uint port = usePty ? 0 : parser.value(QStringLiteral("port")).toUInt(&portOk);
    // The upper limit matters for the later cast to 16 bits: 65536 would wrap to 0 and quietly ask
    // for any free port.
    if (!portOk || port > 65535) {
        err << "--port needs a number from 0 to 65535\n";
        return 2;
    }
    bool delayOk = false;
    const int delay = parser.value(QStringLiteral("delay")).toInt(&delayOk);
    // 0 is allowed and means no wait before the answer.
    if (!delayOk || delay < 0) {
        err << "--delay needs a number of milliseconds\n";
        return 2;
    }
    const QString decline = parser.value(QStringLiteral("decline"));
    // Two characters are required because the code is joined to the first answer field without a
    // separator: "05" gives "05SIM00001" in a card answer. isSet() is tested first, as the value
    // is empty when the option is not given.
    if (parser.isSet(QStringLiteral("decline")) && decline.size() != 2) {
        err << "--decline needs a two-character response code\n";
        return 2;
    }

    // Placed after the checks of port, delay and decline code, so both kinds of terminal share
    // them. An empty string tells runWireless() to approve.
    if (wireless)
        return runWireless(app, parser, port, delay, parser.isSet(QStringLiteral("decline")) ? decline : QString());

    Simulator simulator(bank);
    // Nothing in this program queues scripts, so this default one serves every request for as long
    // as it runs.
    RequestScript script = RequestScript::approve(delay);
    if (parser.isSet(QStringLiteral("decline")))
        script.responseCode = decline;
    // With this set, the answer is sent as soon as the frame is accepted, so the --delay value
    // does not hold it back.
    script.stxForAck = parser.isSet(QStringLiteral("stx-ack"));
    // Script and logger are set before start(), so that the very first request already meets them.
    simulator.setDefaultScript(script);
    simulator.setRequestLogger([](const RequestRecord &r) {
        // Card numbers only masked, never in clear.
        QTextStream(stderr) << r.bank << ' ' << r.typeName << " Rp" << r.amount << " card "
                            << (r.maskedCard.isEmpty() ? QStringLiteral("-") : r.maskedCard) << " -> "
                            << r.responseCode << (r.charged ? " (charged)" : "") << Qt::endl;
    });

    QString error;
    // Exit code 1 stands for a link that could not be opened, while 2 stands for wrong options.
    if (!simulator.start(usePty ? Simulator::Link::Pty : Simulator::Link::Tcp, quint16(port), &error)) {
        err << "Cannot start: " << error << '\n';
        return 1;
    }
    const QString linkPath = parser.value(QStringLiteral("link"));
    if (usePty) {
        // QFile::link() does not replace an existing name, so whatever has this path is removed
        // first, such as a link left by an earlier run. If the link cannot be made the program
        // goes on, since the device's own path is printed below and works without it.
        if (!linkPath.isEmpty()) {
            QFile::remove(linkPath);
            if (!QFile::link(simulator.ptyPath(), linkPath))
                err << "Cannot create the link " << linkPath << '\n';
        }
        err << Simulator::bankTag(bank) << " terminal on " << simulator.ptyPath() << '\n';
    } else {
        err << Simulator::bankTag(bank) << " terminal on 127.0.0.1:" << simulator.tcpPort() << '\n';
    }
    // Shows the device path or port now; a person or script starting the program needs it to
    // connect.
    err.flush();

    for (int sig : {SIGINT, SIGTERM})
        std::signal(sig, [](int) { QCoreApplication::quit(); });
    const int rc = app.exec();
    // The device goes away with the simulator, so the link would point at nothing after the exit.
    if (usePty && !linkPath.isEmpty())
        QFile::remove(linkPath);
    return rc;
}
