/*
 * Starts a program detached through QProcess, passing no arguments.
 */
#include "platform/os/StartProgram.h"

#include <QProcess>

bool startProgram(const QString& program, const QString& workingDirectory) {
    return QProcess::startDetached(program, {}, workingDirectory);
}
