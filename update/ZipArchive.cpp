#include "update/ZipArchive.h"

#include "common/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sys/stat.h>

namespace {

struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The entry's path below the target folder, or an empty text when the entry must not be written
// there: an absolute path, or one whose ".." steps lead out of the folder. Archives made on
// Windows may separate folders with backslashes.
QString pathInsideFolder(const QString& entryName) {
    const QString cleaned = QDir::cleanPath(QString(entryName).replace(QLatin1Char('\\'), QLatin1Char('/')));
    const bool leavesFolder = cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../"));
    if (cleaned.isEmpty() || cleaned == QLatin1String(".") || leavesFolder || QDir::isAbsolutePath(cleaned)) {
        return {};
    }
    return cleaned;
}

} // namespace

ZipArchive::ZipArchive(const QString& path) {
    int errorCode = 0;
    archive.reset(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &errorCode));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw AppError(QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2").arg(path, reason));
    }
}

void ZipArchive::extractInto(const QString& folder) const {
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        if (!extractEntry(static_cast<zip_uint64_t>(index), folder)) {
            return;
        }
    }
}

bool ZipArchive::extractEntry(zip_uint64_t index, const QString& folder) const {
    const char* name = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
    if (!name) {
        return false;
    }
    const QString relativePath = pathInsideFolder(QString::fromUtf8(name));
    if (relativePath.isEmpty()) {
        return true;
    }
    const QDir target(folder);
    if (QString::fromUtf8(name).endsWith(QLatin1Char('/'))) {
        return target.mkpath(relativePath);
    }
    const QString path = target.filePath(relativePath);
    return QDir().mkpath(QFileInfo(path).path()) && writeFile(index, path);
}

bool ZipArchive::writeFile(zip_uint64_t index, const QString& path) const {
    const std::unique_ptr<zip_file_t, ZipFileClose> entry(zip_fopen_index(archive.get(), index, 0));
    if (!entry) {
        return false;
    }
    // The new file takes the old one's place only once it is complete, so a program
    // that is being replaced is never seen half written.
    QSaveFile output(path);
    if (!output.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray block(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const zip_int64_t length =
            zip_fread(entry.get(), block.data(), static_cast<zip_uint64_t>(block.size()));
        if (length < 0 || output.write(block.constData(), length) != length) {
            return false;
        }
        if (length == 0) {
            break;
        }
    }
    if (!output.commit()) {
        return false;
    }
    applyStoredPermissions(index, path);
    return true;
}

// Archives made on Unix keep each file's mode, which is how a program stays executable.
// Group and others never get write permission from an archive.
void ZipArchive::applyStoredPermissions(zip_uint64_t index, const QString& path) const {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive.get(), index, 0, &system, &attributes) != 0 ||
        system != ZIP_OPSYS_UNIX) {
        return;
    }
    const mode_t mode = attributes >> 16;
    if (S_ISREG(mode) && (mode & 0777) != 0) {
        ::chmod(QFile::encodeName(path).constData(), mode & 0755);
    }
}
