#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace Tillora::Services::Print {

// Two lines of 20 characters on a customer pole display behind a serial port
// (9600 8N1, no flow control, write-only). Every call opens and closes the
// port and blocks until the bytes are out; the layout is fixed.
class CustomerDisplayService : public QObject
{
    Q_OBJECT
public:
    static constexpr int LineWidth = 20;
    // Pending bytes that make no progress for this long fail the write.
    static constexpr int WriteStallMs = 1000;

    explicit CustomerDisplayService(QObject *parent = nullptr);

    // Every serial port the system reports, unfiltered.
    QStringList getAvailableDevices() const;

    // Shows both lines; emits displayCompleted or, after the sending step's
    // own displayFailed, displayFailed("Failed to send data to display").
    void displayText(const QString &portName, const QString &line1, const QString &line2);
    // "DISPLAY TEST" over the local time (hh:mm:ss).
    void testDisplay(const QString &portName);
    void displayWelcome(const QString &portName, const QString &line1, const QString &line2);
    // Sends the single clear byte.
    void clearDisplay(const QString &portName);

    // 0C 0B, line 1, 0A 0D, line 2: each line its first 20 characters padded
    // with spaces, as Latin-1 ("?" for what Latin-1 cannot carry). 44 bytes.
    static QByteArray formatDisplayCommand(const QString &line1, const QString &line2);

    // The sending step; true when every byte went out.
    bool sendToDisplay(const QString &portName, const QByteArray &data);

    // Called with the port name while the port is open and set up, before
    // anything is written (tests look at the line then; empty: none).
    using OpenedHook = std::function<void(const QString &portName)>;
    static void setOpenedHookForTesting(OpenedHook hook);

signals:
    void displayCompleted();
    void displayFailed(const QString &error);
    void displayProgress(const QString &message);
};

} // namespace Tillora::Services::Print
