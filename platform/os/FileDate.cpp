#include "platform/os/FileDate.h"

#include <QFileInfo>

QDateTime fileDate(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return {};
    }
    QDateTime modified = info.lastModified().toLocalTime();
    modified = modified.addMSecs(-modified.time().msec());
    if (modified.time().second() % 2 != 0) {
        modified = modified.addSecs(-1);
    }
    return modified;
}
