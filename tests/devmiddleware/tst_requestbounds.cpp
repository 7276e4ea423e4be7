/*
 * Starts a fresh in-process server for each test, sends it requests over loopback and checks how
 * it limits body size, journal length and memory. The test's own thread runs the event loop that
 * serves them, so the blocking socket calls of exchange() run on a second thread, which
 * whileServing() starts and joins. Results come back through captured variables that are read
 * after the join. The tests then compare the status the client saw with what the server's journal
 * holds.
 */
#include "devmiddleware/devmiddleware.h"
#include "network/httpclient.h"
#include "support/hostileserver.h"

#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <functional>
#include <thread>

using Tillora::DevMiddleware::JournalEntry;
using Tillora::DevMiddleware::Server;
using Tillora::Test::ProcessMemory;

namespace {

// One request over its own blocking loopback connection, from any thread:
// the status of the answer, or 0 when none came (10 s at most).
int exchange(quint16 port, const QByteArray &head, const QByteArray &body)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    // With these limits a stuck send or recv returns an error after 10 s. Without them the client
    // thread could block forever, and whileServing() would never get past its join.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int status = 0;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0) {
        const QByteArray request = head + body;
        qsizetype sent = 0;
        while (sent < request.size()) {
            // send may take only part of the data, so the loop goes on from sent. MSG_NOSIGNAL
            // turns a connection closed by the server into an error return; the default SIGPIPE
            // would end the whole test process.
            const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break; // a server that refused early may stop reading; its answer is still there
            sent += n;
        }
        QByteArray answer;
        char buffer[4096];
        while (!answer.contains("\r\n")) {
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            answer.append(buffer, int(n));
        }
        // The prefix is 9 characters long, so the next three are the code: "HTTP/1.1 413" gives
        // 413. Text that is no number gives 0, the same as no answer.
        if (answer.startsWith("HTTP/1.1 "))
            status = answer.mid(9, 3).toInt();
    }
    ::close(fd);
    return status;
}

QByteArray postHead(const QByteArray &path, qint64 length)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
}

QByteArray chunked(const QByteArray &body)
{
    QByteArray out;
    // Each piece is headed by its size in hexadecimal: a 2 MiB body becomes 32 pieces headed 10000
    // (65536 bytes). The zero-sized chunk at the end closes the body, and is all that an empty
    // body yields.
    for (qsizetype at = 0; at < body.size(); at += 64 * 1024) {
        const QByteArray piece = body.mid(at, 64 * 1024);
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// Runs the client's work on a thread of its own while this thread's event loop serves it.
void whileServing(const std::function<void()> &work)
{
    QEventLoop loop;
    std::thread client([&] {
        work();
        // Queued, so that the quit is handled in the loop's own thread once the loop runs. A
        // direct call from a client that finished before exec() would have no effect, and the loop
        // would wait for the timer.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer::singleShot(240000, &loop, &QEventLoop::quit);
    loop.exec();
    client.join();
}

int exchangeWhileServing(quint16 port, const QByteArray &head, const QByteArray &body)
{
    int status = 0;
    whileServing([&] { status = exchange(port, head, body); });
    return status;
}

} // namespace

// What the stand-in holds on to for each request: no body above its bound,
// and a journal that stops growing.
class TestRequestBounds : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Server> m_server;

private slots:
    void init()
    {
        // init() runs before each data row too, so each row starts with an empty journal, as the
        // exact counts below need.
        m_server = std::make_unique<Server>();
        QVERIFY(m_server->listen(0));
    }
    void cleanup() { m_server.reset(); }

    void bodySize_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("chunkedBody");
        QTest::addColumn<int>("status");
        // This row and the next place the bound: 1 MiB passes it and stops at the missing token, 2
        // MiB does not pass.
        QTest::newRow("1 MiB with its length is read (and refused for no token)") << qint64(1 << 20) << false << 401;
        QTest::newRow("2 MiB with its length gets 413") << qint64(2 << 20) << false << 413;
        QTest::newRow("2 MiB chunked gets 413") << qint64(2 << 20) << true << 413;
        QTest::newRow("200 MiB announced gets 413") << qint64(200) * (1 << 20) << false << 413;
    }
    void bodySize()
    {
        QFETCH(qint64, size);
        QFETCH(bool, chunkedBody);
        QFETCH(int, status);
        // The 200 MiB row announces its size and sends only the first 2 MiB.
        const QByteArray body(qMin<qint64>(size, 2 << 20), '7');
        QByteArray head = postHead("/api/v1/solds", size);
        if (chunkedBody) {
            // A chunked request states no total, so the server can find out that the body is too
            // large only while the pieces arrive.
            head.replace("Content-Length: " + QByteArray::number(size), "Transfer-Encoding: chunked");
        }
        // The spy must exist before the request, or the signal could be missed. The wait below
        // allows for a signal that comes after the client has its answer.
        QSignalSpy finished(m_server.get(), &Server::requestFinished);
        QCOMPARE(exchangeWhileServing(m_server->port(), head, chunkedBody ? chunked(body) : body), status);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(2).toInt(), status);
        // A refused body never reaches a route or the journal.
        const QList<JournalEntry> journal = m_server->journal();
        QCOMPARE(journal.size(), status == 413 ? 0 : 1);
        if (status != 413)
            QCOMPARE(journal.first().bodySize, size);
    }

    // The program's own client gets the refusal as an answer, not as a broken connection.
    void clientSeesTheRefusal()
    {
        Tillora::Network::Http::HttpClient client;
        const Tillora::Models::ApiResponse result = client.post(m_server->url() + QStringLiteral("/api/v1/solds"),
                                                                QByteArray(2 << 20, 's'),
                                                                {QStringLiteral("Content-Type: application/json")});
        // No token was sent either; 413 rather than 401 shows that the size is judged first.
        QCOMPARE(result.statusCode, 413);
        QCOMPARE(result.message, QStringLiteral("Request body too large"));
    }

    void journalIsBounded()
    {
        const quint16 port = m_server->port();
        QList<int> statuses;
        whileServing([&] {
            for (int i = 0; i < Server::MaxJournalEntries + 5; ++i)
                statuses << exchange(port, "GET /api/v1/ping-" + QByteArray::number(i) + " HTTP/1.1\r\nHost: x\r\n\r\n", {});
        });
        QCOMPARE(statuses.count(404), Server::MaxJournalEntries + 5);
        QList<JournalEntry> journal = m_server->journal();
        QCOMPARE(journal.size(), Server::MaxJournalEntries);
        // Five requests more than the journal holds push out ping-0 to ping-4, so the oldest entry
        // left is ping-5.
        QCOMPARE(journal.first().path, QStringLiteral("/api/v1/ping-5"));

        const QByteArray large(100 * 1024, 'b');
        QCOMPARE(exchangeWhileServing(m_server->port(), postHead("/api/v1/solds", large.size()), large), 401);
        journal = m_server->journal();
        QCOMPARE(journal.size(), Server::MaxJournalEntries);
        QCOMPARE(journal.last().body.size(), Server::MaxJournalBodyBytes);
        QCOMPARE(journal.last().bodySize, large.size());

        // Switching the journal off also drops what it held, and the next request, though answered
        // as usual, leaves no entry.
        m_server->setJournalEnabled(false);
        QVERIFY(m_server->journal().isEmpty());
        QCOMPARE(exchangeWhileServing(m_server->port(), postHead("/api/v1/solds", 2), "{}"), 401);
        QVERIFY(m_server->journal().isEmpty());
    }

    // 2,000 unauthenticated 1 MiB posts: the memory they leave behind stops
    // growing once the journal is full.
    void loadLeavesMemoryFlat()
    {
        const QByteArray body(1 << 20, 'p');
        const QByteArray head = postHead("/api/v1/solds", body.size());
        const quint16 port = m_server->port();
        constexpr int total = 2000;
        int unauthorized = 0;
        qint64 half = 0;
        qint64 end = 0;
        whileServing([&] {
            for (int i = 0; i < total; ++i) {
                if (exchange(port, head, body) == 401)
                    ++unauthorized;
                if (i + 1 == total / 2)
                    half = ProcessMemory::residentKiB();
            }
            end = ProcessMemory::residentKiB();
        });
        qInfo("resident after 1000 requests %lld KiB, after 2000 %lld KiB", half, end);
        QCOMPARE(unauthorized, total);
        QCOMPARE(m_server->journal().size(), Server::MaxJournalEntries);
        // The limit is 32 MiB. Client and server share the process, and keeping just 32 of the
        // second 1000 bodies, at 1 MiB each, would reach it.
        QVERIFY2(end - half < 32 * 1024,
                 qPrintable(QStringLiteral("resident grew by %1 KiB over the second 1000 requests").arg(end - half)));
    }
};

QTEST_GUILESS_MAIN(TestRequestBounds)
#include "tst_requestbounds.moc"
