#include "config/configmanager.h"

#include "config/keys.h"
#include "config/qsettingsadapter.h"
#include "utils/constants.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>

namespace Tillora::Config {

ConfigManager *ConfigManager::s_instance = nullptr;

ConfigManager *ConfigManager::instance()
{
    if (!s_instance)
        s_instance = new ConfigManager();
    return s_instance;
}

void ConfigManager::destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

ConfigManager::ConfigManager()
    : m_settings(std::make_unique<QSettingsAdapter>())
{
    if (!m_settings->contains(Keys::BACKEND_URL))
        m_settings->setValue(Keys::BACKEND_URL, Core::DEFAULT_BACKEND_URL);
    if (!m_settings->contains(Keys::BACKEND_PORT))
        m_settings->setValue(Keys::BACKEND_PORT, 8000);
    m_settings->sync();
}

ConfigManager::~ConfigManager() = default;

Settings *ConfigManager::settings() const { return m_settings.get(); }

QString ConfigManager::getBackendUrl() const
{
    return m_settings->getValue(Keys::BACKEND_URL, Core::DEFAULT_BACKEND_URL).toString();
}

void ConfigManager::setBackendUrl(const QString &url)
{
    m_settings->setValue(Keys::BACKEND_URL, url);
    m_settings->sync();
}

int ConfigManager::getBackendPort() const
{
    return m_settings->getValue(Keys::BACKEND_PORT, 8000).toInt();
}

void ConfigManager::setBackendPort(int port)
{
    m_settings->setValue(Keys::BACKEND_PORT, port);
    m_settings->sync();
}

QString ConfigManager::getBackendAppId() const
{
    return m_settings->getValue(Keys::BACKEND_APP_ID, QString()).toString();
}

void ConfigManager::setBackendAppId(const QString &id)
{
    m_settings->setValue(Keys::BACKEND_APP_ID, id);
    m_settings->sync();
}

QString ConfigManager::getBackendApiKey() const
{
    return m_settings->getValue(Keys::BACKEND_API_KEY, QString()).toString();
}

void ConfigManager::setBackendApiKey(const QString &key)
{
    m_settings->setValue(Keys::BACKEND_API_KEY, key);
    m_settings->sync();
}

QString ConfigManager::getAccessToken() const { return m_accessToken; }

void ConfigManager::setAccessToken(const QString &token) { m_accessToken = token; }

void ConfigManager::clearAccessToken()
{
    m_accessToken.clear();
    m_settings->remove(Keys::AUTH_ACCESS_TOKEN);
    m_settings->remove(Keys::AUTH_REFRESH_TOKEN);
    m_settings->remove(Keys::AUTH_USER_ID);
    m_settings->remove(Keys::AUTH_USERNAME);
    m_settings->sync();
}

bool ConfigManager::isAuthenticated() const { return !m_accessToken.isEmpty(); }

// Terminal key material must not leave the machine with the dump. It is
// found by key name wherever it sits: in a parsed JSON text, in a stored
// list or map, and in a text that no longer parses (a truncated or
// hand-edited profile list), where the value after the name is masked.
namespace {

const QStringList &secretKeyNames()
{
    static const QStringList names = {QStringLiteral("api_key"), QStringLiteral("private_key_path")};
    return names;
}

bool isSecretKey(const QString &key)
{
    return secretKeyNames().contains(key, Qt::CaseInsensitive);
}

// Drops the secret keys at every depth; each leaf goes through leaf when given.
QJsonValue withoutSecrets(const QJsonValue &value, QJsonValue (*leaf)(const QJsonValue &) = nullptr)
{
    if (value.isObject()) {
        QJsonObject object;
        const QJsonObject in = value.toObject();
        for (auto it = in.constBegin(); it != in.constEnd(); ++it) {
            if (!isSecretKey(it.key()))
                object.insert(it.key(), withoutSecrets(it.value(), leaf));
        }
        return object;
    }
    if (value.isArray()) {
        QJsonArray array;
        const QJsonArray in = value.toArray();
        for (const QJsonValue &item : in)
            array.append(withoutSecrets(item, leaf));
        return array;
    }
    return leaf ? leaf(value) : value;
}

QString maskSecretsInText(const QString &text)
{
    // The name, bare or quoted (also escaped inside another JSON text), then
    // a quoted value that may be cut off, or a bare one.
    static const QRegularExpression pattern(
        QStringLiteral(R"re(((?:\\?")?(?:api_key|private_key_path)(?:\\?")?\s*[:=]\s*))re"
                       R"re((\\"(?:(?!\\").)*(?:\\"|$)|"(?:[^"\\]|\\.)*(?:"|$)|[^,;}\]\s]*))re"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString masked = text;
    masked.replace(pattern, QStringLiteral("\\1\"***\""));
    return masked;
}

// A user name and password written into a URL ("https://user:pass@host")
// travel with it: the user-info part is masked wherever a URL stands, also
// inside a JSON text. It ends at the last '@' before the path.
QString maskUrlUserInfo(const QString &text)
{
    if (!text.contains(QLatin1String("://")) || !text.contains(QLatin1Char('@')))
        return text;
    static const QRegularExpression pattern(
        QStringLiteral(R"re(([A-Za-z][A-Za-z0-9+.\-]*://)[^/?#\s"'\\]*@)re"));
    QString masked = text;
    masked.replace(pattern, QStringLiteral("\\1***@"));
    return masked;
}

QJsonValue redactedText(const QString &rawText)
{
    const QString text = maskUrlUserInfo(rawText);
    bool mentionsSecret = false;
    for (const QString &name : secretKeyNames())
        mentionsSecret = mentionsSecret || text.contains(name, Qt::CaseInsensitive);
    if (!mentionsSecret)
        return text;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (doc.isArray())
        return QString::fromUtf8(QJsonDocument(withoutSecrets(doc.array()).toArray()).toJson(QJsonDocument::Compact));
    if (doc.isObject())
        return QString::fromUtf8(QJsonDocument(withoutSecrets(doc.object()).toObject()).toJson(QJsonDocument::Compact));
    return maskSecretsInText(text);
}

QJsonValue redactedLeaf(const QJsonValue &value)
{
    return value.isString() ? redactedText(value.toString()) : value;
}

QJsonValue redacted(const QJsonValue &value)
{
    return withoutSecrets(value, redactedLeaf);
}

} // namespace

QJsonObject ConfigManager::dumpAllSettings() const
{
    static const QStringList protectedPrefixes = {
        QStringLiteral("auth/"), Keys::BACKEND_API_KEY, Keys::BACKEND_APP_ID,
        // the aside copy of an unreadable profile list is whatever was stored
        Keys::SETTINGS_EDC_PROFILES_UNREADABLE};

    QJsonObject dump;
    const QStringList keys = m_settings->allKeys();
    for (const QString &key : keys) {
        bool isProtected = false;
        for (const QString &prefix : protectedPrefixes) {
            if (key.startsWith(prefix, Qt::CaseInsensitive)) {
                isProtected = true;
                break;
            }
        }
        if (isProtected)
            continue;
        if (isSecretKey(key.section(QLatin1Char('/'), -1)))
            continue;
        dump.insert(key, redacted(QJsonValue::fromVariant(m_settings->getValue(key, QVariant()))));
    }
    return dump;
}

} // namespace Tillora::Config
