// Which refusals of the middleware mean the login is no longer taken, and that
// the watch passes every call through unchanged.
#include "services/auth/loginrefusalwatch.h"

#include <QSignalSpy>
#include <QtTest>

using Tillora::Models::ApiResponse;
using Tillora::Services::Auth::LoginRefusalWatch;

namespace {

// Answers every call with the one response.
class FixedClient final : public Tillora::Network::Http::IHttpClient
{
public:
    // Set before the calls are made; each call returns a copy of it.
    ApiResponse answer;
    // One counter for all four request methods, so it gives the total and not which method was
    // used.
    int calls = 0;
    // The comma operator counts the call first and then yields the answer.
    ApiResponse get(const QString &, const QStringList &) override { return ++calls, answer; }
    ApiResponse post(const QString &, const QByteArray &, const QStringList &) override { return ++calls, answer; }
    ApiResponse postForm(const QString &, const QVariantMap &, const QStringList &) override
    {
        return ++calls, answer;
    }
    ApiResponse deleteResource(const QString &, const QStringList &) override { return ++calls, answer; }
    void setTimeout(int) override {}
};

// Success and status are set independently, so a caller has to keep them consistent.
ApiResponse reply(int status, const QString &message, bool success = false)
{
    ApiResponse response(success, message);
    response.statusCode = status;
    return response;
}

} // namespace

class TestLoginRefusalWatch : public QObject
{
    Q_OBJECT
private slots:
    // The rows expect 401 to be a refusal whatever its text, while 400 and 403 depend on the
    // message, matched without regard to case. With 404, 422 or 500 the same kind of wording does
    // not count.
    void refusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("refused");
        QTest::newRow("401 forgotten login") << 401 << "Could not validate credentials" << true;
        QTest::newRow("401 any text") << 401 << "Unauthorized" << true;
        QTest::newRow("403 no bearer header") << 403 << "Not authenticated" << true;
        QTest::newRow("403 token expired") << 403 << "Token has EXPIRED" << true;
        QTest::newRow("400 invalid token") << 400 << "Invalid token" << true;
        QTest::newRow("422 expired voucher") << 422 << "Voucher expired" << false;
        QTest::newRow("404 expired message") << 404 << "expired" << false;
        // Same status as the two refused 403 rows; only the text keeps an unfinished login step
        // from being taken for a lost login.
        QTest::newRow("403 two-factor step") << 403 << "Two-factor authentication required" << false;
        QTest::newRow("500 with the words") << 500 << "Could not validate credentials" << false;
        QTest::newRow("no reply") << 0 << "Request timeout" << false;
        QTest::newRow("success") << 200 << "OK" << false;
    }
    void refusals()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(bool, refused);
        FixedClient inner;
        inner.answer = reply(status, message, status == 200);
        LoginRefusalWatch watch(&inner);
        QSignalSpy spy(&watch, &LoginRefusalWatch::loginRefused);
        QCOMPARE(LoginRefusalWatch::isLoginRefusal(inner.answer), refused);
        // Elements of a braced list are evaluated left to right, so all five calls are finished
        // before the first check.
        const ApiResponse through[] = {watch.get({}, {}), watch.post({}, {}, {}), watch.postForBody({}, {}, {}),
                                       watch.postForm({}, {}, {}), watch.deleteResource({}, {})};
        for (const ApiResponse &response : through) {
            QCOMPARE(response.statusCode, status);
            QCOMPARE(response.message, message);
        }
        // FixedClient does not override postForBody, so a total of 5 shows that this call too ends
        // in one of the counted methods.
        QCOMPARE(inner.calls, 5);
        // Signals are not merged: a 401 row makes five calls and expects five signals, a 404 row
        // expects none.
        QCOMPARE(spy.count(), refused ? 5 : 0);
        if (refused)
            QCOMPARE(spy.first().first().toString(), message);
    }
};

QTEST_GUILESS_MAIN(TestLoginRefusalWatch)
#include "tst_loginrefusalwatch.moc"
