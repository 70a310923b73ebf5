#include "update/TAtualizacaoFTP.h"

#include "common/IniFile.h"
#include "platform/os/FileVersion.h"
#include "update/FtpClient.h"
#include "update/ZipArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    try {
        ftp->connect();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString TAtualizacaoFTP::ObterNumeroVersaoFTP(bool Formatada) {
    const QString destino = caminhoLocal(arquivoVersaoFTP);
    QFile::remove(destino);
    baixarArquivo(pastaRemota + arquivoVersaoFTP, destino, 0);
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
    } catch (const std::exception& erro) {
        abortarDownload(QString::fromUtf8(erro.what()));
    }
}

void TAtualizacaoFTP::baixarArquivoDeAtualizacao() {
    const QString destino = caminhoLocal(arquivoAtualizacao);
    QFile::remove(destino);
    const qint64 tamanho = ftp->remoteSize(pastaRemota + arquivoAtualizacao);
    tamanhoTotal = tamanho > 0 ? static_cast<qint32>(tamanho) : 0;
    baixarArquivo(pastaRemota + arquivoAtualizacao, destino, tamanho);
}

void TAtualizacaoFTP::abortarDownload(const QString& erro) {
    mensagens.mostrarMensagem(QStringLiteral("Erro ao baixar a atualização: ") + erro);
    throw SilentAbort();
}

void TAtualizacaoFTP::baixarArquivo(const QString& caminhoRemoto, const QString& destino,
                                    qint64 tamanhoEsperado) {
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
        ftp->download(caminhoRemoto, arquivo, tamanhoEsperado, IdFTP1Work);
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
        const ZipArchive arquivo(caminhoLocal(arquivoAtualizacao));
        arquivo.extractInto(ObterDiretorioDoExecutavel());
    } catch (...) {
        restaurarExecutavelAnterior();
        throw;
    }
    restaurarExecutavelAnterior();
}

// A rename that the file system refuses (the set-aside copy already exists) changes nothing:
// the unpacked executable then replaces the current one in place.
void TAtualizacaoFTP::separarExecutavelAnterior() {
    executarAvisandoErro(QStringLiteral("Erro ao tentar renomear arquivo anterior!"), [this] {
        QFile::rename(caminhoLocal(executavelCliente), caminhoLocal(executavelAnterior));
    });
}

void TAtualizacaoFTP::restaurarExecutavelAnterior() {
    executarAvisandoErro(QStringLiteral("Erro ao tentar restaurar arquivo anterior!"), [this] {
        if (!QFileInfo::exists(caminhoLocal(executavelCliente))) {
            QFile::rename(caminhoLocal(executavelAnterior), caminhoLocal(executavelCliente));
        }
    });
}

void TAtualizacaoFTP::executarAvisandoErro(const QString& aviso, const std::function<void()>& passo) {
    try {
        passo();
    } catch (const std::exception& erro) {
        mensagens.mostrarMensagem(aviso + QString::fromUtf8(erro.what()));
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
