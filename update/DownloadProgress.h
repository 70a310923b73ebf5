#pragma once

#include <QString>

// The percentage shown while the archive downloads, as "50%": whole KiB received against whole KiB
// expected, rounded to a whole number. "0%" while the expected size is under one KiB.
QString downloadedPercent(qint64 bytesReceived, qint32 totalSize);
