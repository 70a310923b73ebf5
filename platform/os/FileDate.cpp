/*
 * fileModified reads a file's local modification time without milliseconds, and fileDate steps odd
 * seconds down by one.
 */
#include "platform/os/FileDate.h"

#include <QFileInfo>

QDateTime fileModified(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return {};
    }
    const QDateTime modified = info.lastModified().toLocalTime();
    // 10:15:07.480 becomes 10:15:07.000.
    return modified.addMSecs(-modified.time().msec());
}

QDateTime fileDate(const QString& path) {
    const QDateTime modified = fileModified(path);
    // 10:15:07 becomes 10:15:06.
    if (modified.isValid() && modified.time().second() % 2 != 0) {
        return modified.addSecs(-1);
    }
    return modified;
}
