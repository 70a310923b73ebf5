#pragma once

#include <QString>

// Starts a program as a separate process, with no arguments and the given working folder,
// without waiting for it. False when it could not be started.
bool startProgram(const QString& program, const QString& workingDirectory);
