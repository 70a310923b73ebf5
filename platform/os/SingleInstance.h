#pragma once

#include <QString>

// True when another process of this user already holds the name: this copy must end.
// The first copy keeps the name for its whole life; the kernel frees it when the process
// ends, even after a crash.
bool VerificarInstanciaAnterior(const QString& name);
