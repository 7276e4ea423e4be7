// Stand-alone development middleware: serves the demo store over HTTP and the
// push channel on one port, for scripts/demo and manual testing.
#include "devmiddleware/devmiddleware.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>

#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <cstdio>

namespace {

// Straight to stderr: Qt's default handler may send messages to the system journal
// when stderr is not a terminal.
void writeToStderr(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // The whole line is built first so that time, text and newline go out in one write. Message
    // type and context are dropped, so warnings and debug lines look alike.
    const QByteArray line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")).toUtf8() + ' ' + message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

// "--push": a tiny client of the running middleware's development push route.
static int pushToRunningServer(const QHostAddress &address, quint16 port, const QByteArray &json)
{
    // The manager and the loop below work only while a QCoreApplication exists, so main()
    // constructs one before calling this.
    QNetworkAccessManager manager;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address.toString());
    url.setPort(port);
    url.setPath(QStringLiteral("/dev/push"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Milliseconds. When the time runs out the request is aborted, which also emits finished(), so
    // the loop below ends even if the server accepts the connection and stays silent.
    request.setTransferTimeout(5000);
    QNetworkReply *reply = manager.post(request, json);
    // post() returns at once and the transfer advances inside this loop, so connecting finished()
    // after the post misses nothing.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Without an HTTP answer, for instance when nothing listens there, the attribute is an invalid
    // QVariant and toInt() gives 0. The output then starts with 0 and the exit code is 1, as for
    // any status other than 200.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    std::fprintf(stdout, "%d %s\n", status, reply->readAll().constData());
    reply->deleteLater();
    return status == 200 ? 0 : 1;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tillora-devmiddleware"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Development middleware for Tillora (demo data, loopback by default)."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (default 8000)."),
                                        QStringLiteral("port"), QStringLiteral("8000"));
    const QCommandLineOption hostOption(QStringLiteral("host"), QStringLiteral("Address to bind (default 127.0.0.1)."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption dataOption(QStringLiteral("data"),
                                        QStringLiteral("Store JSON file to serve (default: the built-in demo store)."),
                                        QStringLiteral("file"));
    const QCommandLineOption pushOption(QStringLiteral("push"),
                                        QStringLiteral("Send one JSON event to the push-channel clients of a running "
                                                       "middleware on --host/--port, then exit."),
                                        QStringLiteral("json"));
    const QCommandLineOption journalOption(
        QStringLiteral("journal"),
        QStringLiteral("Keep the request journal (the last 1000 requests with their bodies, passwords included), "
                       "for debugging; off by default."));
    parser.addOption(journalOption);
    parser.addOption(pushOption);
    parser.addOption(portOption);
    parser.addOption(hostOption);
    parser.addOption(dataOption);
    // process() ends the program itself for --help, an unknown option or a missing option value,
    // so the code below sees a well-formed command line.
    parser.process(app);

    bool portOk = false;
    // Parsed into a uint so that the range check comes before the cast to quint16: 65536 would
    // otherwise wrap to 0. Text such as "abc" or "-1" fails the conversion; 0 is accepted.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "tillora-devmiddleware: invalid port\n");
        return 2;
    }
    QHostAddress address;
    // setAddress() takes literal IP addresses and does no name lookup, so "localhost" is refused
    // here. Exit code 2 stands for bad arguments, 1 for a failure while running.
    if (!address.setAddress(parser.value(hostOption))) {
        std::fprintf(stderr, "tillora-devmiddleware: invalid host address\n");
        return 2;
    }

    // Push mode must leave before a Server is created: it talks to a process that already holds
    // this address and port.
    if (parser.isSet(pushOption))
        return pushToRunningServer(address, quint16(port), parser.value(pushOption).toUtf8());

    // Requests are logged as "method path status" only: never bodies, headers or queries.
    qInstallMessageHandler(writeToStderr);
    Tillora::DevMiddleware::Server server;
    server.setRequestLogging(true);
    server.setJournalEnabled(parser.isSet(journalOption));
    // loadStore() runs only when --data was given; otherwise the demo store loaded by the
    // constructor stays in place.
    if (parser.isSet(dataOption) && !server.loadStore(parser.value(dataOption))) {
        std::fprintf(stderr, "tillora-devmiddleware: cannot load the store file\n");
        return 1;
    }
    // The push route takes no token: offer it on loopback only.
    server.setDevPushEnabled(address.isLoopback());
    // Listening comes last so that the store, journal and push settings are in force before the
    // first request. The journal and the push route are both on by default in Server.
    if (!server.listen(quint16(port), address)) {
        std::fprintf(stderr, "tillora-devmiddleware: cannot listen on %s:%u\n",
                     qPrintable(address.toString()), port);
        return 1;
    }
    std::fprintf(stderr, "tillora-devmiddleware: listening on %s\n", qPrintable(server.url()));
    return app.exec();
}
