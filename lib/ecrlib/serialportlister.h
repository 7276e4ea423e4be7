#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace EcrLib {

// One serial port as the system lists it.
struct SerialPortListing
{
    QString name;           // without a directory, e.g. "ttyUSB0"
    QString description;    // as the system reports it; may be empty
    QString systemLocation; // where the name opens, e.g. "/dev/ttyUSB0"
};

// The system's serial-port list, the one seam through which the card-terminal
// side enumerates ports (profile editor, port watcher, discovery). Tests
// install a source that lists a name such as "ttyUSB0" with a pseudo-terminal
// as its location; the program never does.
class SerialPortLister final
{
public:
    using Source = std::function<QList<SerialPortListing>()>;

    SerialPortLister() = delete;

    // The ports present now, in the order the system (or the test source) gives them.
    static QList<SerialPortListing> ports();
    static QStringList names();
    // Where a listed name opens; empty when the name is not listed now.
    static QString systemLocation(const QString &name);

    // Replaces the system's list for the whole process; an empty function restores it.
    static void setSourceForTesting(Source source);
};

} // namespace EcrLib
