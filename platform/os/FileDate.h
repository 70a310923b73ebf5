#pragma once

#include <QDateTime>
#include <QString>

// The modification time of a file in local time, to the whole second.
// Invalid when the file does not exist.
QDateTime fileModified(const QString& path);

// The modification time rounded down to an even second, so that dates compare alike
// whichever file system holds the copies. Invalid when the file does not exist.
QDateTime fileDate(const QString& path);
