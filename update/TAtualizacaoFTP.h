#pragma once

#include "platform/base/AppError.h"
#include "update/UpdateLimits.h"
#include "update/UpdateMessages.h"

#include <QDeadlineTimer>
#include <QString>
#include <functional>
#include <memory>

class FtpClient;
struct TransferLimits;

// The self-update of the client: version check against the update FTP server, download of the
// archive with progress, and its installation into the program folder.
//
// The server is the build's QUOLLA_UPDATE_HOST unless the environment variable
// QUOLLA_UPDATE_SERVER ("host" or "host:port") names another. One FTP connection is kept
// for the life of the component. What the server and the archive may cost is bounded by
// UpdateLimits: a bound broken ends that step as its failure, and the installed client stays.
class TAtualizacaoFTP {
public:
    explicit TAtualizacaoFTP(UpdateMessages& messages);
    ~TAtualizacaoFTP();
    TAtualizacaoFTP(const TAtualizacaoFTP&) = delete;
    TAtualizacaoFTP& operator=(const TAtualizacaoFTP&) = delete;

    // Called at the begin, during and at the end of every file transfer; WorkEnd also after a
    // failed one. Work receives the bytes received so far, starting with 0. WorkBegin receives
    // the expected size, -1 when the server reports none (progress is then indeterminate).
    std::function<void(qint64 expectedSize)> IdFTP1WorkBegin;
    std::function<void(qint64 bytesTransferred)> IdFTP1Work;
    std::function<void()> IdFTP1WorkEnd;

    // Expected size of the archive of the latest BaixarAtualizacao; 0 before it and when the
    // server reports none.
    qint32 FnTamanhoTotal() const { return totalSize; }

    const UpdateLimits& limits() const { return updateLimits; }
    void setLimits(const UpdateLimits& limits) { updateLimits = limits; }

    // The folder of the running program, ending with "/".
    QString ObterDiretorioDoExecutavel() const;
    // The file version ("2.0.0.11") of the file Nome in the program folder. Throws AppError.
    QString GetAppVersionStrCompleta(const QString& Nome) const;
    // The installed client's version number; 0 when its digits are not a 32-bit integer.
    // Throws AppError when the client carries no version.
    int ObterNumeroVersaoLocal() const;
    // A fresh login on the update server; false on any failure. Starts the version check:
    // the login and the version fetches after it share UpdateLimits::versionCheckTime.
    bool ConectarAoServidorFTP();
    // Fetches the published version anew: dotted, or with the dots removed. Throws on failure,
    // also when the version file is too long or the check runs out of time.
    QString ObterNumeroVersaoFTP(bool Formatada);
    // The published version as a number (dots removed) and as its dotted text, for the check
    // that follows ConectarAoServidorFTP. Throws as ObterNumeroVersaoFTP does, and when the
    // number is not a 32-bit integer.
    struct PublishedVersion {
        int number = 0;
        QString text;
    };
    PublishedVersion publishedVersion();
    // Downloads the archive into the program folder, with or without a size reported by the
    // server. A failure is shown through the messages and then ends the update with SilentAbort.
    void BaixarAtualizacao();

    // Empties the folder Update (and removes Update/Update), creating it when missing.
    void ExcluirUpdate();
    // Unpacks the downloaded archive into the program folder, setting the client executable
    // aside while it does and putting it back when the archive brought none. The archive's
    // files are written all or none: an archive refused (limits, links, damaged entries,
    // a file that cannot be written, an archive that cannot be opened or read) is reported
    // through the messages, nothing of it stays, and the update ends with SilentAbort.
    // Either way the client executable is back under its name.
    void DescompactarAtualizacao();
    // Records the version just installed in VersaoLocal.ini.
    void AtualizarNumeroVersao();

    // A published version that could not be installed, with the time of the failure, kept in
    // VersaoRecusada.ini beside VersaoLocal.ini. The client does not hand over to the launcher for
    // that version again until an hour has passed, so a version that cannot be installed does not
    // send the workstation round between the two programs. Number: the dotted version text.
    void recordFailedInstallation(const QString& number);
    void forgetFailedInstallation();
    // Whether installing this published number (dots removed) failed within the last hour.
    bool failedRecently(int number) const;

    // A version number without dots as a signed 32-bit integer. Throws AppError when it is not one.
    static int parseVersionNumber(const QString& number);
    // The version number of a program file, dots removed; 0 when its digits are not a 32-bit
    // integer. Throws AppError when the file carries no version.
    static int versionNumberOf(const QString& path);

private:
    TransferLimits versionFileLimits() const;
    TransferLimits archiveLimits() const;
    void downloadFile(const QString& remotePath, const QString& destination, qint64 expectedSize,
                      const TransferLimits& transferLimits);
    void downloadUpdateArchive();
    [[noreturn]] void abortDownload(const QString& error);
    void setPreviousExecutableAside();
    void restorePreviousExecutable();
    QString localPath(const QString& name) const;

    UpdateMessages& messages;
    std::unique_ptr<FtpClient> ftp;
    qint32 totalSize = 0;
    UpdateLimits updateLimits;
    // The end of the version check that ConectarAoServidorFTP started.
    QDeadlineTimer versionCheckDeadline;
};
