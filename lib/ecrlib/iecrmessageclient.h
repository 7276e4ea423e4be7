#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

namespace EcrLib {

// A JSON message link to a terminal vendor's service: open it, send typed
// messages, get typed messages back. Nothing here knows banks or amounts.
class IEcrMessageClient : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~IEcrMessageClient() override = default;

    // Starts connecting; false (and errorOccurred) when the attempt was refused.
    virtual bool open(const QString &url, const QString &apiKey, const QByteArray &privateKeyPem) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The uid of the message sent; empty when nothing was sent (the reason
    // went out through errorOccurred).
    virtual QString sendMessage(const QString &type, const QJsonObject &data) = 0;

signals:
    void messageReceived(const QString &uid, const QString &type, const QJsonObject &data);
    void connected();
    void disconnected();
    void errorOccurred(const QString &error);
};

} // namespace EcrLib
