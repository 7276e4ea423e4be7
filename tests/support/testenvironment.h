#pragma once

// Set-up steps most tests share: the application identity the settings and
// log paths derive from, the backend settings pointed at a loopback
// development middleware, and reading back what the log and settings wrote.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace Tillora::DevMiddleware {
class Server;
}

namespace Tillora::Services::Cashier {
struct EdcProfile;
}

namespace Tillora::Test {

// Organization "Corvan", application "Tillora": the names settings and logs live under.
void useApplicationIdentity();

// Backend url http://127.0.0.1 on the given port in the ConfigManager.
void pointConfigAt(quint16 port);

// Starts the middleware on a free loopback port and points the ConfigManager at it.
bool startMiddleware(DevMiddleware::Server &server);

// Issues a token for the user and makes it the ConfigManager's access token.
QString logInAs(DevMiddleware::Server &server, int userId);

// The sales the middleware stored under a receipt number: how many, and the first one.
int storedSales(DevMiddleware::Server &server, const QString &number);
QJsonObject storedSale(DevMiddleware::Server &server, const QString &number);

// A cashier tab's pending-sale file as the program left it on disk (empty when there is none),
// and the normal lines of such a sale as "<barcode> x<qty>".
QJsonObject pendingSaleFile(int tabId);
QStringList scannedLines(const QJsonObject &sale);

// Today's application log file, empty if there is none yet.
QString todaysLog();

// A text file's lines (UTF-8, no trailing empty line); empty when it cannot be read.
QStringList fileLines(const QString &path);

// Everything the application log has written so far, all days.
QByteArray logText();

// Every file under a folder, recursively, hidden ones included.
QStringList filesUnder(const QString &folder);

// Where the settings file lives, and its text as stored on disk.
QString settingsFilePath();
QByteArray settingsFileText();

// Drops the ConfigManager and deletes the settings file: the next instance starts empty.
void resetSettings();

// Stores card-terminal profiles reached over TCP on loopback (one per bank
// tag and port, ids made up) and switches terminal payments on, as the
// store's IT person would in the settings.
void storeTcpTerminals(const QList<QPair<QString, quint16>> &bankAndPort);
// Stores these card-terminal profiles as they are, terminal payments on.
void storeTerminals(const QList<Services::Cashier::EdcProfile> &profiles);

} // namespace Tillora::Test
