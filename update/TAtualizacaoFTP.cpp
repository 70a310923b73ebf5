/*
 * Checks for and installs program updates from an FTP server. It reads the published version from
 * a version ini on the server, downloads the update archive after checking its announced size
 * against the size limit and free disk space, and unpacks it while the current executable is set
 * aside and then restored if needed. ConectarAoServidorFTP starts the deadline that
 * versionFileLimits hands to every later version-file request. AtualizarNumeroVersao reads the ini
 * that ObterNumeroVersaoFTP downloaded, so it must run after it. Failed installations are recorded
 * with a UTC time so the same version is skipped for an hour.
 */
#include "update/TAtualizacaoFTP.h"

#include "common/IniFile.h"
#include "common/ProgramFiles.h"
#include "platform/os/FileVersion.h"
#include "update/FtpClient.h"
#include "update/RenameFile.h"
#include "update/ZipArchive.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

const QString ftpUser = QStringLiteral("fenwid");
const QString ftpPassword = QStringLiteral("Trombix##58");
const QString remoteFolder = QStringLiteral("Quolla/Messenger/Update/");

const QString ftpVersionFile = QStringLiteral("VersaoFTP.ini");
const QString localVersionFile = QStringLiteral("VersaoLocal.ini");
const QString refusedVersionFile = QStringLiteral("VersaoRecusada.ini");
const QString refusedVersionSection = QStringLiteral("VersaoRecusada");
// A version that failed is offered again after this long: the administrator may have mended it.
constexpr qint64 refusedVersionSeconds = 60 * 60;
const QString updateArchive = QStringLiteral("QuollaMessenger.zip");
const QString previousExecutable = QStringLiteral("QuollaMessengerAnt1_Copia.exe");
const QString updateFolder = QStringLiteral("Update");

// An empty environment variable counts as unset, so the built-in host is used.
QString updateServer() {
    const QString chosen = qEnvironmentVariable("QUOLLA_UPDATE_SERVER");
    return chosen.isEmpty() ? QStringLiteral(QUOLLA_UPDATE_HOST) : chosen;
}

// Example: "2.1.5" becomes "215".
QString withoutDots(QString version) {
    return version.remove(QLatin1Char('.'));
}

QString readNumber(const QString& file, const QString& section) {
    return IniFile(file).readString(section, QStringLiteral("Numero"), QString());
}

// Removes files only; subfolders and their contents stay.
void deleteFilesIn(const QString& folder) {
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        dir.remove(name);
    }
}

} // namespace

// Only builds the FTP client; no connection is made until ConectarAoServidorFTP.
TAtualizacaoFTP::TAtualizacaoFTP(UpdateMessages& messages)
    : messages(messages), ftp(std::make_unique<FtpClient>(updateServer(), ftpUser, ftpPassword)) {}

TAtualizacaoFTP::~TAtualizacaoFTP() = default;

QString TAtualizacaoFTP::ObterDiretorioDoExecutavel() const {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

QString TAtualizacaoFTP::GetAppVersionStrCompleta(const QString& Nome) const {
    return readFileVersion(localPath(Nome)).toString();
}

int TAtualizacaoFTP::ObterNumeroVersaoLocal() const {
    return versionNumberOf(localPath(programfiles::client));
}

int TAtualizacaoFTP::versionNumberOf(const QString& path) {
    bool ok = false;
    const int number = withoutDots(readFileVersion(path).toString()).toInt(&ok);
    return ok ? number : 0;
}

// The deadline started here bounds this login and every later version-file download, so they share
// one time budget. Any exception gives false.
bool TAtualizacaoFTP::ConectarAoServidorFTP() {
    versionCheckDeadline = QDeadlineTimer(updateLimits.versionCheckTime);
    try {
        ftp->connect(versionFileLimits());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The old copy is removed first so that a failed download can't leave a stale file to be read. A
// partial file is removed before the error is rethrown. Formatada true returns the number as
// stored, false without its dots.
QString TAtualizacaoFTP::ObterNumeroVersaoFTP(bool Formatada) {
    const QString destination = localPath(ftpVersionFile);
    QFile::remove(destination);
    try {
        downloadFile(remoteFolder + ftpVersionFile, destination, -1, versionFileLimits());
    } catch (...) {
        QFile::remove(destination);
        throw;
    }
    const QString number = readNumber(destination, QStringLiteral("VersaoFTP"));
    return Formatada ? number : withoutDots(number);
}

// Downloads the version file twice. The numeric form is parsed first, so a non-numeric number
// throws before the second download.
TAtualizacaoFTP::PublishedVersion TAtualizacaoFTP::publishedVersion() {
    const int number = parseVersionNumber(ObterNumeroVersaoFTP(false));
    return {number, ObterNumeroVersaoFTP(true)};
}

// An error whose closedBeforeEnd() is true is swallowed and the archive is kept as received. Every
// other error goes through abortDownload, which deletes the file and throws SilentAbort.
void TAtualizacaoFTP::BaixarAtualizacao() {
    try {
        downloadUpdateArchive();
    } catch (const FtpError& error) {
        // The server ended the connection in good order: the installation takes the file as received.
        if (!error.closedBeforeEnd()) {
            abortDownload(error.message());
        }
    } catch (const AppError& error) {
        abortDownload(error.message());
    } catch (const std::exception& error) {
        abortDownload(QString::fromUtf8(error.what()));
    }
}

void TAtualizacaoFTP::downloadUpdateArchive() {
    const QString destination = localPath(updateArchive);
    QFile::remove(destination);
    // -1 when the server reports no size.
    const qint64 size = ftp->remoteSize(remoteFolder + updateArchive, archiveLimits());
    // totalSize stays 0 when the size is unknown or over the limit. The over-limit case then
    // throws on the next line.
    totalSize = size > 0 && size <= updateLimits.archiveMaxBytes ? static_cast<qint32>(size) : 0;
    if (size > updateLimits.archiveMaxBytes) {
        throw AppError(QStringLiteral("O pacote tem %1 MB, mais do que o limite de %2 MB.")
                           .arg(megabytes(size), megabytes(updateLimits.archiveMaxBytes)));
    }
    const QStorageInfo disk(ObterDiretorioDoExecutavel());
    // An unknown size (-1) skips the free-space check.
    if (size > 0 && disk.isValid() && disk.bytesAvailable() < size) {
        throw AppError(
            QStringLiteral("Espaço em disco insuficiente: são necessários %1 MB e há %2 MB livres.")
                .arg(megabytes(size), megabytes(disk.bytesAvailable())));
    }
    // A server that sends more than it announced is not believed either.
    TransferLimits transfer = archiveLimits();
    // Example: if 5,000,000 bytes are announced, a 5,000,001st byte ends the download as too long.
    if (size > 0) {
        transfer.maxBytes = size;
    }
    downloadFile(remoteFolder + updateArchive, destination, size, transfer);
}

// A download that failed leaves nothing behind: an endless file could fill the disk otherwise.
void TAtualizacaoFTP::abortDownload(const QString& error) {
    QFile::remove(localPath(updateArchive));
    messages.report(QStringLiteral("Erro ao baixar a atualização: ") + error);
    throw SilentAbort();
}

// Every version-file request shares the deadline from the last ConectarAoServidorFTP, rather than
// getting a fresh timer.
TransferLimits TAtualizacaoFTP::versionFileLimits() const {
    TransferLimits limits;
    limits.deadline = versionCheckDeadline;
    limits.maxBytes = updateLimits.versionFileMaxBytes;
    return limits;
}

// No deadline: only the size bound and the slow-transfer bounds apply.
TransferLimits TAtualizacaoFTP::archiveLimits() const {
    TransferLimits limits;
    limits.maxBytes = updateLimits.archiveMaxBytes;
    limits.minimumBytesPerSecond = updateLimits.minimumBytesPerSecond;
    limits.slowSeconds = updateLimits.slowSeconds;
    return limits;
}

// The begin callback receives expectedSize (-1 when unknown), the end callback runs once whether
// the download succeeds or throws, and IdFTP1Work serves as the progress report. A partial file is
// not deleted here; callers remove it.
void TAtualizacaoFTP::downloadFile(const QString& remotePath, const QString& destination, qint64 expectedSize,
                                   const TransferLimits& transferLimits) {
    QFile file(destination);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw AppError(QStringLiteral("Não foi possível criar o arquivo \"%1\": %2")
                           .arg(destination, file.errorString()));
    }
    if (IdFTP1WorkBegin) {
        IdFTP1WorkBegin(expectedSize);
    }
    const auto reportEnd = [this] {
        if (IdFTP1WorkEnd) {
            IdFTP1WorkEnd();
        }
    };
    try {
        ftp->download(remotePath, file, expectedSize, IdFTP1Work, transferLimits);
        // A failed flush is an error, so data that never reached the file doesn't pass as
        // downloaded.
        if (!file.flush()) {
            throw AppError(file.errorString());
        }
    } catch (...) {
        reportEnd();
        throw;
    }
    reportEnd();
}

// If the folder holds a nested folder of the same name, that one is emptied and removed first. The
// outer folder's files are then deleted, and the folder is created when it doesn't exist. Other
// subfolders remain.
void TAtualizacaoFTP::ExcluirUpdate() {
    const QDir update(localPath(updateFolder));
    const QString nested = update.filePath(updateFolder);
    if (QFileInfo(nested).isDir()) {
        deleteFilesIn(nested);
        update.rmdir(updateFolder);
    }
    deleteFilesIn(update.path());
    if (!update.exists()) {
        QDir(ObterDiretorioDoExecutavel()).mkdir(updateFolder);
    }
}

// The executable is set aside before extraction so the unpacked one can take its name. Restoring
// runs on every path, but only puts the old file back when no regular file holds the client's
// name. ArchiveRefused is reported and ends in SilentAbort; other errors are rethrown.
void TAtualizacaoFTP::DescompactarAtualizacao() {
    setPreviousExecutableAside();
    try {
        const ZipArchive archive(localPath(updateArchive), updateLimits);
        archive.extractInto(ObterDiretorioDoExecutavel());
    } catch (const ArchiveRefused& refusal) {
        restorePreviousExecutable();
        messages.report(QStringLiteral("A atualização não foi instalada: ") + refusal.message());
        throw SilentAbort();
    } catch (...) {
        restorePreviousExecutable();
        throw;
    }
    restorePreviousExecutable();
}

// A set-aside copy from an earlier installation stays as it is: the unpacked executable then
// replaces the current one in place. Any other refusal is reported, and the installation goes on.
void TAtualizacaoFTP::setPreviousExecutableAside() {
    const QString client = localPath(programfiles::client);
    const QString previous = localPath(previousExecutable);
    // Skips when there is no regular client file, or when the set-aside name already exists, even
    // as a dangling link.
    if (!QFileInfo(client).isFile() || QFileInfo::exists(previous) || QFileInfo(previous).isSymLink()) {
        return;
    }
    const QString error = renameFile(client, previous);
    if (!error.isEmpty()) {
        messages.report(QStringLiteral("Erro ao tentar renomear arquivo anterior!") + error);
    }
}

// The client's name must end as a regular file: the new executable, or the old one put back.
void TAtualizacaoFTP::restorePreviousExecutable() {
    const QString client = localPath(programfiles::client);
    const QString previous = localPath(previousExecutable);
    const QFileInfo current(client);
    if (current.isFile() || !QFileInfo(previous).isFile()) {
        return;
    }
    // A directory at the client's name would block the rename. rmdir removes it only when it is
    // empty.
    if (current.isDir() && !current.isSymLink()) {
        QDir().rmdir(client);
    }
    const QString error = renameFile(previous, client);
    if (!error.isEmpty()) {
        messages.report(QStringLiteral("Erro ao tentar restaurar arquivo anterior!") + error);
    }
}

// Copies the number from the downloaded server version file into the local version ini.
void TAtualizacaoFTP::AtualizarNumeroVersao() {
    const QString number = readNumber(localPath(ftpVersionFile), QStringLiteral("VersaoFTP"));
    IniFile(localPath(localVersionFile))
        .writeString(QStringLiteral("VersaoLocal"), QStringLiteral("Numero"), number);
}

// Stores the number as given, with the current UTC time in ISO format, for failedRecently to read
// back.
void TAtualizacaoFTP::recordFailedInstallation(const QString& number) {
    IniFile record(localPath(refusedVersionFile));
    record.writeString(refusedVersionSection, QStringLiteral("Numero"), number);
    record.writeString(refusedVersionSection, QStringLiteral("Data"),
                       QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
}

void TAtualizacaoFTP::forgetFailedInstallation() {
    QFile::remove(localPath(refusedVersionFile));
}

// True only when the recorded number, with its dots removed, equals number and the recorded time
// lies within the last hour. A time in the future counts as not recent. Example: a version that
// failed at 10:00 is still skipped at 10:59 but not at 11:00.
bool TAtualizacaoFTP::failedRecently(int number) const {
    const QString record = localPath(refusedVersionFile);
    bool numeric = false;
    const int recorded = withoutDots(readNumber(record, refusedVersionSection)).toInt(&numeric);
    const QDateTime failedAt = QDateTime::fromString(
        IniFile(record).readString(refusedVersionSection, QStringLiteral("Data"), QString()), Qt::ISODate);
    if (!numeric || recorded != number || !failedAt.isValid()) {
        return false;
    }
    const qint64 elapsed = failedAt.secsTo(QDateTime::currentDateTimeUtc());
    return elapsed >= 0 && elapsed < refusedVersionSeconds;
}

// Throws AppError for text that isn't a plain integer; "2.1" is refused because of its dot.
int TAtualizacaoFTP::parseVersionNumber(const QString& number) {
    bool ok = false;
    const int converted = number.toInt(&ok);
    if (!ok) {
        throw AppError(QStringLiteral("\"%1\" não é um número de versão válido.").arg(number));
    }
    return converted;
}

// ObterDiretorioDoExecutavel already ends with a slash, so the name is appended directly.
QString TAtualizacaoFTP::localPath(const QString& name) const {
    return ObterDiretorioDoExecutavel() + name;
}
