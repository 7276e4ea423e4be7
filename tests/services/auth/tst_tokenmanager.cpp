/*
 * Checks what a TokenManager keeps of a login by saving through one ConfigManager and reading it
 * back. Of the saved token just the access text survives: the type returns as "bearer" and the
 * expiry as null. The ConfigManager is a singleton shared by the tests, so cleanup clears the
 * access token and the next test can start by asserting that none is held.
 */
#include "config/configmanager.h"
#include "config/settings.h"
#include "services/auth/tokenmanager.h"
#include "support/testenvironment.h"

#include <QtTest>

using Tillora::Config::ConfigManager;
using Tillora::Models::Token;
using Tillora::Services::Auth::TokenManager;

class TestTokenManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Tillora::Test::useApplicationIdentity();
    }

    void cleanup()
    {
        ConfigManager::instance()->clearAccessToken();
    }

    void savedTokenReadsBackAsBearerWithoutExpiry()
    {
        TokenManager tokens(ConfigManager::instance());
        QVERIFY(!tokens.hasToken());
        QVERIFY(!tokens.isTokenValid());
        QVERIFY(tokens.getToken().accessToken.isEmpty());

        // Both extra values are picked to be noticed if stored: "mac" would show up as the type,
        // and an expiry one minute ago would stand in the way of isTokenValid.
        Token saved(QStringLiteral("tok-7f3e"), QStringLiteral("mac"));
        saved.expiresAt = QDateTime::currentDateTime().addSecs(-60); // already past: not kept
        tokens.saveToken(saved);

        const Token held = tokens.getToken();
        QCOMPARE(held.accessToken, QStringLiteral("tok-7f3e"));
        QCOMPARE(held.tokenType, QStringLiteral("bearer"));
        QVERIFY(held.expiresAt.isNull());
        QVERIFY(tokens.hasToken());
        QVERIFY(tokens.isTokenValid());
        // A second keeper over the same store sees the same login.
        QCOMPARE(TokenManager(ConfigManager::instance()).getToken().accessToken, QStringLiteral("tok-7f3e"));
        // The token must read back through the store without its plain text appearing in the
        // settings file.
        QVERIFY(!Tillora::Test::settingsFileText().contains("tok-7f3e"));
    }

    void clearRemovesOldLoginKeysToo()
    {
        ConfigManager *config = ConfigManager::instance();
        // Written straight into the settings and synced, so the key and its text really exist
        // before clearToken runs and the later absence checks mean something.
        config->settings()->setValue(QStringLiteral("auth/access_token"), QStringLiteral("from-an-older-version"));
        config->settings()->sync();
        TokenManager tokens(config);
        tokens.saveToken(Token(QStringLiteral("tok-1"), QStringLiteral("bearer")));
        tokens.clearToken();
        QVERIFY(!tokens.hasToken());
        QVERIFY(!config->settings()->contains(QStringLiteral("auth/access_token")));
        QVERIFY(!Tillora::Test::settingsFileText().contains("from-an-older-version"));
    }

    void withoutConfigHoldsNothing()
    {
        TokenManager tokens(nullptr);
        tokens.saveToken(Token(QStringLiteral("tok-2"), QStringLiteral("bearer")));
        QVERIFY(!tokens.hasToken());
        // Nothing follows to assert: with no config, clearing just has to return normally, as
        // saving did above.
        tokens.clearToken();
    }
};

QTEST_GUILESS_MAIN(TestTokenManager)
#include "tst_tokenmanager.moc"
