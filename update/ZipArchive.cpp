/*
 * Unpacks a ZIP archive into a folder in three passes, so that the folder ends with every file of
 * the archive or with none. plannedEntries describes each entry and refuses the whole archive
 * (count, unpacked size, free disk, links, special files, entries in a program's place) before
 * anything is written. writeEntry then writes each file's content into a staging folder.
 * Installation moves the staged files into place, keeping each file it replaces inside staging.
 * Unless complete() was called, its destructor undoes every placement and every folder it created,
 * in reverse order.
 */
#include "update/ZipArchive.h"

#include "common/ProgramFiles.h"
#include "update/RenameFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <cerrno>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The copy the client is set aside under during installation; refuseEntryInProgramsPlace refuses
// any entry whose first path part has this name.
const QString previousClientName = QStringLiteral("QuollaMessengerAnt1_Copia.exe");
// Owner read, write and run, everyone else read and run; defaultFileMode drops the run bits.
constexpr mode_t programMode = 0755;
constexpr mode_t defaultFileMode = 0644;
// Room kept free besides the unpacked files, for folders and the file system's own blocks.
constexpr qint64 diskSpaceMargin = 16 * 1024 * 1024;

// Closes the entry opened in writeEntry when its unique_ptr goes out of scope, also when a throw
// leaves the function.
struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The entry's path below the target folder, or an empty text when the entry must not be written
// there: an absolute path, or one whose ".." steps lead out of the folder. Archives made on
// Windows may separate folders with backslashes.
QString pathInsideFolder(const QString& entryName) {
    // Example: "a\\..\\..\\b" becomes "a/../../b", which cleans to "../b" and is refused; "bin/"
    // cleans to "bin", so folder entries keep their path without the slash.
    const QString cleaned = QDir::cleanPath(QString(entryName).replace(QLatin1Char('\\'), QLatin1Char('/')));
    // The prefix test uses "../" rather than "..", so a name such as "..config" stays inside the
    // folder.
    const bool leavesFolder = cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../"));
    if (cleaned.isEmpty() || cleaned == QLatin1String(".") || leavesFolder || QDir::isAbsolutePath(cleaned)) {
        return {};
    }
    return cleaned;
}

// describeEntry passes the 1-based entry number as the name when the entry could not be described.
ArchiveRefused damagedEntry(const QString& name, const QString& reason) {
    return ArchiveRefused(QStringLiteral("o item \"%1\" do pacote está danificado: %2").arg(name, reason));
}

// The two programs must always be startable. Other files keep the mode an archive made on Unix
// stored, but group and others never get write permission from an archive.
mode_t fileMode(const QString& relativePath, mode_t stored) {
    // Only the file name is compared, so a program's name in a subfolder also gets 0755.
    if (programfiles::programs.contains(QFileInfo(relativePath).fileName())) {
        return programMode;
    }
    // Example: a stored 0100775 gives 0755 and 0100664 gives 0644; archives not made on Unix store
    // 0 and get 0644.
    if (S_ISREG(stored) && (stored & 0777) != 0) {
        return stored & 0755;
    }
    return defaultFileMode;
}

// A folder in a program's place would leave the program folder without that program. The copy
// of the previous client is what the installation puts back when the archive brings no client,
// so the archive must not replace it either.
void refuseEntryInProgramsPlace(const QString& name, const QString& relativePath, bool isFolder) {
    // The caller skips empty paths, so split yields at least one part and first() and removeLast()
    // always have an element.
    QStringList folders = relativePath.split(QLatin1Char('/'));
    if (folders.first() == previousClientName) {
        throw ArchiveRefused(
            QStringLiteral("o item \"%1\" do pacote ocuparia o lugar da cópia do programa anterior.")
                .arg(name));
    }
    // A file may carry a program's own name, since that is how it replaces the program; only the
    // folders above it are checked. A folder entry checks every part, its own name included.
    if (!isFolder) {
        folders.removeLast();
    }
    for (const QString& folder : folders) {
        if (programfiles::programs.contains(folder)) {
            throw ArchiveRefused(
                QStringLiteral("o item \"%1\" do pacote poria uma pasta no lugar do programa \"%2\".")
                    .arg(name, folder));
        }
    }
}

} // namespace

// Moves the unpacked files into the program folder one by one, keeping each file it replaces,
// so that a failure at any point can put the folder back as it was.
class ZipArchive::Installation {
public:
    explicit Installation(const QString& folder)
        : folder(folder),
          staging(QDir(folder).filePath(QStringLiteral(".QuollaMessenger-instalacao-XXXXXX"))) {
        if (!staging.isValid()) {
            throw ArchiveRefused(QStringLiteral("não foi possível criar uma pasta temporária em \"%1\": %2")
                                     .arg(folder, staging.errorString()));
        }
    }
    // This runs before the members are destroyed, so the replaced files are moved back out of
    // staging before QTemporaryDir deletes it.
    ~Installation() {
        if (!completed) {
            rollBack();
        }
    }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    // Staged files are named by archive index, so two entries never share a staged file, even
    // entries with the same path.
    QString stagedFile(const Entry& entry) const { return staging.filePath(QString::number(entry.index)); }

    void makeFolder(const QString& relativePath) {
        // Creates each missing prefix in turn ("a", then "a/b"). Only folders created here are
        // recorded, so rollBack never removes a folder that already existed.
        QString path;
        for (const QString& part : relativePath.split(QLatin1Char('/'))) {
            path = path.isEmpty() ? part : path + QLatin1Char('/') + part;
            const QString absolute = QDir(folder).filePath(path);
            const QFileInfo existing(absolute);
            if (existing.isDir()) {
                continue;
            }
            // A link whose target is missing reports exists() as false, so isSymLink is needed to
            // refuse it as well.
            if (existing.exists() || existing.isSymLink()) {
                throw ArchiveRefused(
                    QStringLiteral(
                        "não foi possível criar a pasta \"%1\": já existe um arquivo com esse nome.")
                        .arg(path));
            }
            if (::mkdir(QFile::encodeName(absolute).constData(), 0755) != 0) {
                throw ArchiveRefused(QStringLiteral("não foi possível criar a pasta \"%1\": %2")
                                         .arg(path, systemErrorText(errno)));
            }
            createdFolders.append(absolute);
        }
    }

    void place(const Entry& entry) {
        const QString parent = QFileInfo(entry.relativePath).path();
        if (parent != QLatin1String(".")) {
            makeFolder(parent);
        }
        Placed placed{QDir(folder).filePath(entry.relativePath), QString()};
        const QFileInfo existing(placed.target);
        // A real folder in the file's place is refused. A link is moved aside like any other file.
        if (existing.isDir() && !existing.isSymLink()) {
            throw ArchiveRefused(QStringLiteral("o arquivo \"%1\" do pacote ocuparia o lugar de uma pasta.")
                                     .arg(entry.relativePath));
        }
        if (existing.exists() || existing.isSymLink()) {
            // The index-based name keeps each replaced file apart from the others.
            placed.replaced = staging.filePath(QStringLiteral("anterior-%1").arg(entry.index));
            const QString error = renameFile(placed.target, placed.replaced);
            if (!error.isEmpty()) {
                throw ArchiveRefused(
                    QStringLiteral("não foi possível substituir \"%1\": %2").arg(entry.relativePath, error));
            }
        }
        const QString error = renameFile(stagedFile(entry), placed.target);
        if (!error.isEmpty()) {
            // This placement is not yet in done, so rollBack would not restore it; the previous
            // file is put back here before the throw.
            if (!placed.replaced.isEmpty()) {
                renameFile(placed.replaced, placed.target);
            }
            throw ArchiveRefused(
                QStringLiteral("não foi possível gravar \"%1\": %2").arg(entry.relativePath, error));
        }
        done.push_back(placed);
    }

    // The replaced files go with the staging folder.
    void complete() { completed = true; }

private:
    struct Placed {
        QString target;
        QString replaced; // empty when nothing was there before
    };

    void rollBack() noexcept {
        // Reverse order handles two entries with the same path. The second placement's replaced
        // file is the first one's result, so undoing the second first restores the original last.
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            QFile::remove(it->target);
            if (!it->replaced.isEmpty()) {
                renameFile(it->replaced, it->target);
            }
        }
        for (auto it = createdFolders.crbegin(); it != createdFolders.crend(); ++it) {
            // rmdir only removes empty folders. Reverse order removes children before the parents
            // created before them.
            QDir().rmdir(*it);
        }
    }

    QString folder;
    QTemporaryDir staging;
    std::vector<Placed> done;
    QStringList createdFolders;
    bool completed = false;
};

ZipArchive::ZipArchive(const QString& path, const UpdateLimits& limits) : limits(limits) {
    int errorCode = 0;
    archive.reset(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &errorCode));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw ArchiveRefused(QStringLiteral("não foi possível abrir o pacote \"%1\": %2")
                                 .arg(QFileInfo(path).fileName(), reason));
    }
}

void ZipArchive::extractInto(const QString& folder) const {
    // The checks run before the Installation exists, so a refused archive never creates a staging
    // folder.
    const std::vector<Entry> entries = plannedEntries(folder);
    Installation installation(folder);
    // All content is written and verified in staging before the first placement, so a damaged
    // entry is found while the target folder is still untouched.
    for (const Entry& entry : entries) {
        if (!entry.isFolder) {
            writeEntry(entry, installation.stagedFile(entry));
        }
    }
    for (const Entry& entry : entries) {
        if (entry.isFolder) {
            installation.makeFolder(entry.relativePath);
        } else {
            installation.place(entry);
        }
    }
    installation.complete();
}

// Every entry to write, in archive order, once the archive as a whole passed the checks.
std::vector<ZipArchive::Entry> ZipArchive::plannedEntries(const QString& folder) const {
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count > limits.archiveMaxEntries) {
        throw ArchiveRefused(QStringLiteral("o pacote tem %1 itens, mais do que o limite de %2.")
                                 .arg(count)
                                 .arg(limits.archiveMaxEntries));
    }
    std::vector<Entry> entries;
    qint64 total = 0;
    for (zip_int64_t index = 0; index < count; ++index) {
        const Entry entry = describeEntry(static_cast<zip_uint64_t>(index));
        if (entry.relativePath.isEmpty()) {
            continue;
        }
        refuseEntryInProgramsPlace(entry.name, entry.relativePath, entry.isFolder);
        // The comparison is written as a subtraction so the sum cannot overflow; total never
        // exceeds the limit. Example: limit 1024 MB and 1000 MB so far, so an entry of 30 MB is
        // over the 24 MB left and is refused.
        if (entry.size > limits.archiveMaxBytes - total) {
            throw ArchiveRefused(QStringLiteral("o pacote descompactado passaria de %1 MB.")
                                     .arg(megabytes(limits.archiveMaxBytes)));
        }
        total += entry.size;
        entries.push_back(entry);
    }
    const QStorageInfo disk(folder);
    // When the storage cannot be queried, the disk check is skipped. Example: 100 MB of files
    // needs 116 MB free.
    if (disk.isValid() && disk.bytesAvailable() < total + diskSpaceMargin) {
        throw ArchiveRefused(
            QStringLiteral("espaço em disco insuficiente: são necessários %1 MB e há %2 MB livres.")
                .arg(megabytes(total + diskSpaceMargin), megabytes(disk.bytesAvailable())));
    }
    return entries;
}

ZipArchive::Entry ZipArchive::describeEntry(zip_uint64_t index) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    const bool described = zip_stat_index(archive.get(), index, ZIP_FL_ENC_GUESS, &stat) == 0 &&
                           (stat.valid & ZIP_STAT_NAME) && (stat.valid & ZIP_STAT_SIZE);
    if (!described) {
        throw damagedEntry(QString::number(index + 1), QString::fromUtf8(zip_strerror(archive.get())));
    }
    const QString name = QString::fromUtf8(stat.name);
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(archive.get(), index, 0, &system, &attributes);
    // The upper 16 bits of the external attributes hold the Unix mode only in archives made on
    // Unix. Otherwise the type is 0, and the entry counts as a file unless its name ends with a
    // separator.
    const mode_t stored = system == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attributes >> 16) : 0;
    const mode_t type = stored & S_IFMT;
    if (S_ISLNK(stored)) {
        throw ArchiveRefused(
            QStringLiteral("o pacote contém o atalho \"%1\", que não é instalado.").arg(name));
    }
    if (type != 0 && type != S_IFREG && type != S_IFDIR) {
        throw ArchiveRefused(
            QStringLiteral("o item \"%1\" do pacote não é um arquivo nem uma pasta.").arg(name));
    }
    const bool isFolder =
        name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')) || type == S_IFDIR;
    const QString relativePath = pathInsideFolder(name);
    // Clamped so the size stays non-negative. A huge declared size then fails the limit check in
    // plannedEntries.
    const auto size =
        static_cast<qint64>(std::min<zip_uint64_t>(stat.size, std::numeric_limits<qint64>::max()));
    return Entry{index,
                 name,
                 relativePath,
                 isFolder,
                 isFolder ? 0 : size,
                 static_cast<int>(fileMode(relativePath, stored))};
}

// Writes the entry's content to path, which nothing else uses, with the entry's mode. The
// content must match the size the archive declares; libzip checks it against the stored checksum.
void ZipArchive::writeEntry(const Entry& entry, const QString& path) const {
    const std::unique_ptr<zip_file_t, ZipFileClose> content(zip_fopen_index(archive.get(), entry.index, 0));
    if (!content) {
        throw damagedEntry(entry.name, QString::fromUtf8(zip_strerror(archive.get())));
    }
    QFile output(path);
    const auto writeFailure = [&] {
        return ArchiveRefused(QStringLiteral("não foi possível gravar \"%1\": %2")
                                  .arg(entry.relativePath, output.errorString()));
    };
    // NewOnly refuses to open a path that already exists, so nothing already in staging is
    // overwritten.
    if (!output.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw writeFailure();
    }
    QByteArray block(64 * 1024, Qt::Uninitialized);
    qint64 written = 0;
    for (;;) {
        const zip_int64_t length =
            zip_fread(content.get(), block.data(), static_cast<zip_uint64_t>(block.size()));
        if (length < 0) {
            throw damagedEntry(entry.name, QString::fromUtf8(zip_file_strerror(content.get())));
        }
        if (length == 0) {
            break;
        }
        written += length;
        // Checked before the write, so no more than the declared size ever reaches the disk.
        if (written > entry.size) {
            throw damagedEntry(entry.name, QStringLiteral("o conteúdo passa do tamanho declarado."));
        }
        if (output.write(block.constData(), length) != length) {
            throw writeFailure();
        }
    }
    if (written != entry.size) {
        throw damagedEntry(entry.name, QStringLiteral("o conteúdo é menor que o tamanho declarado."));
    }
    // Mode and fsync are applied on the open handle, so the content is on disk with its mode
    // before place() renames it into the folder.
    if (!output.flush() || ::fchmod(output.handle(), static_cast<mode_t>(entry.mode)) != 0 ||
        ::fsync(output.handle()) != 0) {
        throw writeFailure();
    }
}
