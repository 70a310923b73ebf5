#include "update/DownloadProgress.h"

#include <cmath>

QString percentualBaixado(qint64 bytesRecebidos, qint32 tamanhoTotal) {
    const qint32 totalKiB = tamanhoTotal / 1024;
    if (totalKiB == 0) {
        return QStringLiteral("0%");
    }
    const double percentual = static_cast<double>(bytesRecebidos / 1024) * 100 / totalKiB;
    return QStringLiteral("%1%").arg(std::lround(percentual));
}
