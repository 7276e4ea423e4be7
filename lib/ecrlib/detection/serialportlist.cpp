#include "ecrlib/detection/serialportlist.h"

#include "ecrlib/serialportlister.h"

namespace EcrLib::Detection {

// One enumeration of the system's ports for the whole terminal side.
QStringList systemSerialPorts() { return SerialPortLister::names(); }

} // namespace EcrLib::Detection
