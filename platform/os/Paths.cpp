/*
 * Turns folder texts kept in Windows form into local paths, and finds files whose names differ
 * from a given one only in case. toLocalPath builds on uncRoot and withForwardSlashes, and none of
 * the functions keeps state between calls.
 */
#include "platform/os/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString uncPrefix = QStringLiteral("\\\\");

QString uncRoot() {
    QString root = qEnvironmentVariable("QUOLLA_UNC_ROOT");
    if (root.isEmpty())
        root = QStringLiteral("/mnt");
    // Trailing slashes are cut so that joining with "/" gives no doubled slash: "/mnt/" becomes
    // "/mnt".
    while (root.endsWith(u'/'))
        root.chop(1);
    return root;
}

QString withForwardSlashes(QString text) {
    return text.replace(u'\\', u'/');
}

} // namespace

QString resolveFileNameIgnoringCase(const QString& path) {
    const QFileInfo info(path);
    if (info.exists())
        return path;
    const QDir folder = info.dir();
    // The list is sorted by name, so among several case variants the first in that order wins; a
    // missing folder gives an empty list, and path comes back unchanged.
    const QStringList files = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : files) {
        if (name.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return folder.filePath(name);
    }
    return path;
}

QString toLocalPath(const QString& folderText) {
    if (folderText.startsWith(uncPrefix))
        return uncRoot() + u'/' + withForwardSlashes(folderText.mid(uncPrefix.size()));
    if (folderText.startsWith(u'/'))
        return folderText;
    return withForwardSlashes(folderText);
}

bool looksLikePath(const QString& text) {
    return text.contains(u':') || text.contains(uncPrefix) || text.startsWith(u'/');
}
