#pragma once

#include "platform/base/AppError.h"
#include "update/UpdateLimits.h"

#include <QString>
#include <memory>
#include <vector>
#include <zip.h>

// The archive cannot be installed; message() says why, for the user.
class ArchiveRefused : public AppError {
public:
    using AppError::AppError;
};

// A ZIP archive open for reading.
class ZipArchive {
public:
    // Throws ArchiveRefused when the file is missing, damaged or cut short.
    ZipArchive(const QString& path, const UpdateLimits& limits);

    // Writes the entries under folder, creating folders and replacing files: all of them or,
    // when any cannot be written, none (every replaced file is put back). Before anything is
    // written, the archive is refused when it holds more entries or more bytes than the limits
    // allow or than the disk holds, a link or another special file, a folder in the place of
    // one of the two programs, or an entry in the place of the previous client's set-aside
    // copy. The programs are written executable; other files take their
    // stored mode without write permission for group and others, or 0644.
    // An entry whose path is absolute or leads out of folder is skipped.
    // Throws ArchiveRefused.
    void extractInto(const QString& folder) const;

private:
    struct ZipDiscard {
        void operator()(zip_t* archive) const { zip_discard(archive); }
    };
    struct Entry {
        zip_uint64_t index;
        QString name;
        QString relativePath;
        bool isFolder;
        qint64 size;
        int mode;
    };
    class Installation;

    std::vector<Entry> plannedEntries(const QString& folder) const;
    Entry describeEntry(zip_uint64_t index) const;
    void writeEntry(const Entry& entry, const QString& path) const;

    std::unique_ptr<zip_t, ZipDiscard> archive;
    UpdateLimits limits;
};
