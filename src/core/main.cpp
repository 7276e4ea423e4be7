/*
 * Keeps the QApplication on the stack so that it outlives the runProgram call.
 */
#include "core/program.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return Tillora::Core::runProgram(app);
}
