#pragma once

#include "common/AppError.h"
#include "update/UpdateMessages.h"

#include <QString>
#include <functional>
#include <memory>

class FtpClient;

// The self-update of the client: version check against the update FTP server, download of the
// archive with progress, and its installation into the program folder.
//
// The server is the build's QUOLLA_UPDATE_HOST unless the environment variable
// QUOLLA_UPDATE_SERVER ("host" or "host:port") names another. One FTP connection is kept
// for the life of the component.
class TAtualizacaoFTP {
public:
    explicit TAtualizacaoFTP(UpdateMessages& mensagens);
    ~TAtualizacaoFTP();
    TAtualizacaoFTP(const TAtualizacaoFTP&) = delete;
    TAtualizacaoFTP& operator=(const TAtualizacaoFTP&) = delete;

    // Called at the begin, during and at the end of every file transfer; WorkEnd also after a
    // failed one. Work receives the bytes received so far, starting with 0.
    std::function<void(qint64 tamanhoEsperado)> IdFTP1WorkBegin;
    std::function<void(qint64 bytesTransferidos)> IdFTP1Work;
    std::function<void()> IdFTP1WorkEnd;

    // Expected size of the archive of the latest BaixarAtualizacao; 0 before it and when the
    // server reports none.
    qint32 FnTamanhoTotal() const { return tamanhoTotal; }

    // The folder of the running program, ending with "/".
    QString ObterDiretorioDoExecutavel() const;
    // The file version ("2.0.0.11") of the file Nome in the program folder. Throws AppError.
    QString GetAppVersionStrCompleta(const QString& Nome) const;
    // The installed client's version number; 0 when its digits are not a 32-bit integer.
    // Throws AppError when the client carries no version.
    int ObterNumeroVersaoLocal() const;
    // A fresh login on the update server; false on any failure.
    bool ConectarAoServidorFTP();
    // Fetches the published version anew: dotted, or with the dots removed. Throws on failure.
    QString ObterNumeroVersaoFTP(bool Formatada);
    // Downloads the archive into the program folder. A failure is shown through the messages
    // and then ends the update with SilentAbort.
    void BaixarAtualizacao();

    // Empties the folder Update (and removes Update/Update), creating it when missing.
    void ExcluirUpdate();
    // Unpacks the downloaded archive into the working folder, setting the client executable
    // aside while it does and putting it back when the archive brought none. Throws when the
    // archive cannot be opened, after putting the executable back.
    void DescompactarAtualizacao();
    // Records the version just installed in VersaoLocal.ini.
    void AtualizarNumeroVersao();

    // A version number without dots as a signed 32-bit integer. Throws AppError when it is not one.
    static int ConverterNumeroVersao(const QString& numero);

private:
    void baixarArquivo(const QString& caminhoRemoto, const QString& destino, qint64 tamanhoEsperado);
    void baixarArquivoDeAtualizacao();
    [[noreturn]] void abortarDownload(const QString& erro);
    void separarExecutavelAnterior();
    void restaurarExecutavelAnterior();
    void executarAvisandoErro(const QString& aviso, const std::function<void()>& passo);
    QString caminhoLocal(const QString& nome) const;

    UpdateMessages& mensagens;
    std::unique_ptr<FtpClient> ftp;
    qint32 tamanhoTotal = 0;
};
