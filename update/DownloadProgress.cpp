/*
 * Formats download progress as a whole-number percent, computed from whole KiB received against
 * whole KiB expected.
 */
#include "update/DownloadProgress.h"

#include <cmath>

QString downloadedPercent(qint64 bytesReceived, qint32 totalSize) {
    const qint32 totalKiB = totalSize / 1024;
    if (totalKiB == 0) {
        return QStringLiteral("0%");
    }
    // Example: 1536 bytes received of 3072 gives 1 KiB × 100 / 3 KiB = 33.3, shown as "33%".
    const double percent = static_cast<double>(bytesReceived / 1024) * 100 / totalKiB;
    return QStringLiteral("%1%").arg(std::lround(percent));
}
