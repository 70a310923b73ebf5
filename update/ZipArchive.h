#pragma once

#include <QString>
#include <memory>
#include <zip.h>

// A ZIP archive open for reading.
class ZipArchive {
public:
    // Throws AppError when the file is missing, damaged or cut short.
    explicit ZipArchive(const QString& path);

    // Writes the entries in archive order under folder, creating folders and replacing files.
    // An entry whose path is absolute or leads out of folder is skipped. The first entry that
    // cannot be written ends the extraction; the entries after it are not written.
    void extractInto(const QString& folder) const;

private:
    struct ZipDiscard {
        void operator()(zip_t* archive) const { zip_discard(archive); }
    };

    bool extractEntry(zip_uint64_t index, const QString& folder) const;
    bool writeFile(zip_uint64_t index, const QString& path) const;
    void applyStoredPermissions(zip_uint64_t index, const QString& path) const;

    std::unique_ptr<zip_t, ZipDiscard> archive;
};
