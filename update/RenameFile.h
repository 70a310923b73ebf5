#pragma once

#include <QFile>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstring>

// The system's text for an errno value.
inline QString systemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Renames within one file system, never by copying, replacing a file of the new name.
// Returns the system's reason when it fails, an empty text when it succeeds.
inline QString renameFile(const QString& from, const QString& to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
        return {};
    }
    return systemErrorText(errno);
}
