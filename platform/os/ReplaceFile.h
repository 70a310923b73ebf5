#pragma once

#include <QString>

// Copies source over target without ever leaving a partial target: the copy is written to a
// temporary file in the target's folder and renamed over the target once it is whole. The copy
// keeps the source's modification time and is executable. Throws AppError with the reason.
void replaceFileWithCopy(const QString& source, const QString& target);
