#include "update/TAtualizacaoFTP.h"

#include "common/IniFile.h"
#include "platform/os/FileVersion.h"
#include "update/FtpClient.h"
#include "update/RenameFile.h"
#include "update/ZipArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

const QString usuarioFTP = QStringLiteral("fenwid");
const QString senhaFTP = QStringLiteral("Trombix##58");
const QString pastaRemota = QStringLiteral("Quolla/Messenger/Update/");

const QString arquivoVersaoFTP = QStringLiteral("VersaoFTP.ini");
const QString arquivoVersaoLocal = QStringLiteral("VersaoLocal.ini");
const QString arquivoAtualizacao = QStringLiteral("QuollaMessenger.zip");
const QString executavelCliente = QStringLiteral("QuollaMessenger.exe");
const QString executavelAnterior = QStringLiteral("QuollaMessengerAnt1_Copia.exe");
const QString pastaUpdate = QStringLiteral("Update");

QString servidorDeAtualizacao() {
    const QString escolhido = qEnvironmentVariable("QUOLLA_UPDATE_SERVER");
    return escolhido.isEmpty() ? QStringLiteral(QUOLLA_UPDATE_HOST) : escolhido;
}

QString semPontos(QString versao) {
    return versao.remove(QLatin1Char('.'));
}

QString lerNumero(const QString& arquivo, const QString& secao) {
    return IniFile(arquivo).readString(secao, QStringLiteral("Numero"), QString());
}

void excluirArquivosDaPasta(const QString& pasta) {
    QDir dir(pasta);
    for (const QString& nome : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        dir.remove(nome);
    }
}

} // namespace

TAtualizacaoFTP::TAtualizacaoFTP(UpdateMessages& mensagens)
    : mensagens(mensagens), ftp(std::make_unique<FtpClient>(servidorDeAtualizacao(), usuarioFTP, senhaFTP)) {}

TAtualizacaoFTP::~TAtualizacaoFTP() = default;

QString TAtualizacaoFTP::ObterDiretorioDoExecutavel() const {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

QString TAtualizacaoFTP::GetAppVersionStrCompleta(const QString& Nome) const {
    return readFileVersion(caminhoLocal(Nome)).toString();
}

int TAtualizacaoFTP::ObterNumeroVersaoLocal() const {
    bool valido = false;
    const int numero = semPontos(GetAppVersionStrCompleta(executavelCliente)).toInt(&valido);
    return valido ? numero : 0;
}

bool TAtualizacaoFTP::ConectarAoServidorFTP() {
    prazoDaVerificacao = QDeadlineTimer(limites.versionCheckTime);
    try {
        ftp->connect(versionFileLimits());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString TAtualizacaoFTP::ObterNumeroVersaoFTP(bool Formatada) {
    const QString destino = caminhoLocal(arquivoVersaoFTP);
    QFile::remove(destino);
    try {
        baixarArquivo(pastaRemota + arquivoVersaoFTP, destino, -1, versionFileLimits());
    } catch (...) {
        QFile::remove(destino);
        throw;
    }
    const QString numero = lerNumero(destino, QStringLiteral("VersaoFTP"));
    return Formatada ? numero : semPontos(numero);
}

void TAtualizacaoFTP::BaixarAtualizacao() {
    try {
        baixarArquivoDeAtualizacao();
    } catch (const FtpError& erro) {
        // The server ended the connection in good order: the installation takes the file as received.
        if (!erro.closedBeforeEnd()) {
            abortarDownload(erro.message());
        }
    } catch (const AppError& erro) {
        abortarDownload(erro.message());
    } catch (const std::exception& erro) {
        abortarDownload(QString::fromUtf8(erro.what()));
    }
}

void TAtualizacaoFTP::baixarArquivoDeAtualizacao() {
    const QString destino = caminhoLocal(arquivoAtualizacao);
    QFile::remove(destino);
    const qint64 tamanho = ftp->remoteSize(pastaRemota + arquivoAtualizacao, archiveLimits());
    tamanhoTotal = tamanho > 0 && tamanho <= limites.archiveMaxBytes ? static_cast<qint32>(tamanho) : 0;
    if (tamanho > limites.archiveMaxBytes) {
        throw AppError(QStringLiteral("O pacote tem %1 MB, mais do que o limite de %2 MB.")
                           .arg(megabytes(tamanho), megabytes(limites.archiveMaxBytes)));
    }
    const QStorageInfo disco(ObterDiretorioDoExecutavel());
    if (tamanho > 0 && disco.isValid() && disco.bytesAvailable() < tamanho) {
        throw AppError(
            QStringLiteral("Espaço em disco insuficiente: são necessários %1 MB e há %2 MB livres.")
                .arg(megabytes(tamanho), megabytes(disco.bytesAvailable())));
    }
    // A server that sends more than it announced is not believed either.
    TransferLimits transferencia = archiveLimits();
    if (tamanho > 0) {
        transferencia.maxBytes = tamanho;
    }
    baixarArquivo(pastaRemota + arquivoAtualizacao, destino, tamanho, transferencia);
}

// A download that failed leaves nothing behind: an endless file could fill the disk otherwise.
void TAtualizacaoFTP::abortarDownload(const QString& erro) {
    QFile::remove(caminhoLocal(arquivoAtualizacao));
    mensagens.mostrarMensagem(QStringLiteral("Erro ao baixar a atualização: ") + erro);
    throw SilentAbort();
}

TransferLimits TAtualizacaoFTP::versionFileLimits() const {
    TransferLimits limits;
    limits.deadline = prazoDaVerificacao;
    limits.maxBytes = limites.versionFileMaxBytes;
    return limits;
}

TransferLimits TAtualizacaoFTP::archiveLimits() const {
    TransferLimits limits;
    limits.maxBytes = limites.archiveMaxBytes;
    limits.minimumBytesPerSecond = limites.minimumBytesPerSecond;
    limits.slowSeconds = limites.slowSeconds;
    return limits;
}

void TAtualizacaoFTP::baixarArquivo(const QString& caminhoRemoto, const QString& destino,
                                    qint64 tamanhoEsperado, const TransferLimits& limitesDaTransferencia) {
    QFile arquivo(destino);
    if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw AppError(QStringLiteral("Não foi possível criar o arquivo \"%1\": %2")
                           .arg(destino, arquivo.errorString()));
    }
    if (IdFTP1WorkBegin) {
        IdFTP1WorkBegin(tamanhoEsperado);
    }
    const auto avisarFim = [this] {
        if (IdFTP1WorkEnd) {
            IdFTP1WorkEnd();
        }
    };
    try {
        ftp->download(caminhoRemoto, arquivo, tamanhoEsperado, IdFTP1Work, limitesDaTransferencia);
        if (!arquivo.flush()) {
            throw AppError(arquivo.errorString());
        }
    } catch (...) {
        avisarFim();
        throw;
    }
    avisarFim();
}

void TAtualizacaoFTP::ExcluirUpdate() {
    const QDir update(caminhoLocal(pastaUpdate));
    const QString aninhada = update.filePath(pastaUpdate);
    if (QFileInfo(aninhada).isDir()) {
        excluirArquivosDaPasta(aninhada);
        update.rmdir(pastaUpdate);
    }
    excluirArquivosDaPasta(update.path());
    if (!update.exists()) {
        QDir(ObterDiretorioDoExecutavel()).mkdir(pastaUpdate);
    }
}

void TAtualizacaoFTP::DescompactarAtualizacao() {
    separarExecutavelAnterior();
    try {
        const ZipArchive arquivo(caminhoLocal(arquivoAtualizacao), limites);
        arquivo.extractInto(ObterDiretorioDoExecutavel());
    } catch (const ArchiveRefused& recusa) {
        restaurarExecutavelAnterior();
        mensagens.mostrarMensagem(QStringLiteral("A atualização não foi instalada: ") + recusa.message());
        throw SilentAbort();
    } catch (...) {
        restaurarExecutavelAnterior();
        throw;
    }
    restaurarExecutavelAnterior();
}

// A set-aside copy from an earlier installation stays as it is: the unpacked executable then
// replaces the current one in place. Any other refusal is reported, and the installation goes on.
void TAtualizacaoFTP::separarExecutavelAnterior() {
    const QString cliente = caminhoLocal(executavelCliente);
    const QString anterior = caminhoLocal(executavelAnterior);
    if (!QFileInfo(cliente).isFile() || QFileInfo::exists(anterior) || QFileInfo(anterior).isSymLink()) {
        return;
    }
    const QString erro = renameFile(cliente, anterior);
    if (!erro.isEmpty()) {
        mensagens.mostrarMensagem(QStringLiteral("Erro ao tentar renomear arquivo anterior!") + erro);
    }
}

// The client's name must end as a regular file: the new executable, or the old one put back.
void TAtualizacaoFTP::restaurarExecutavelAnterior() {
    const QString cliente = caminhoLocal(executavelCliente);
    const QString anterior = caminhoLocal(executavelAnterior);
    const QFileInfo atual(cliente);
    if (atual.isFile() || !QFileInfo(anterior).isFile()) {
        return;
    }
    if (atual.isDir() && !atual.isSymLink()) {
        QDir().rmdir(cliente);
    }
    const QString erro = renameFile(anterior, cliente);
    if (!erro.isEmpty()) {
        mensagens.mostrarMensagem(QStringLiteral("Erro ao tentar restaurar arquivo anterior!") + erro);
    }
}

void TAtualizacaoFTP::AtualizarNumeroVersao() {
    const QString numero = lerNumero(caminhoLocal(arquivoVersaoFTP), QStringLiteral("VersaoFTP"));
    IniFile(caminhoLocal(arquivoVersaoLocal))
        .writeString(QStringLiteral("VersaoLocal"), QStringLiteral("Numero"), numero);
}

int TAtualizacaoFTP::ConverterNumeroVersao(const QString& numero) {
    bool valido = false;
    const int convertido = numero.toInt(&valido);
    if (!valido) {
        throw AppError(QStringLiteral("\"%1\" não é um número de versão válido.").arg(numero));
    }
    return convertido;
}

QString TAtualizacaoFTP::caminhoLocal(const QString& nome) const {
    return ObterDiretorioDoExecutavel() + nome;
}
