#include "launcher/PrincipalF.h"

#include "common/IniFile.h"
#include "common/Schema.h"
#include "launcher/ConfigAtF.h"
#include "launcher/LauncherDatabase.h"
#include "launcher/LauncherPaths.h"
#include "platform/os/FileDate.h"
#include "platform/os/Paths.h"
#include "platform/os/ReplaceFile.h"
#include "platform/os/StartProgram.h"
#include "platform/widgets/Fonts.h"
#include "platform/widgets/GuardedApplication.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr QSize windowSize(845, 492);
constexpr int pauseMs = 1000;
// A copy that the file system refuses is tried again for about three seconds.
constexpr int copyAttempts = 10;
constexpr int copyRetryMs = 300;

const QString clientFileName = QStringLiteral("QuollaMessenger.exe");
const QString launcherFileName = QStringLiteral("QuollaMessengerAt.exe");
const QString settingsFileName = QStringLiteral("QuollaMessenger.ini");
const QString settingsBackupName = QStringLiteral("QuollaMessenger_Anterior.ini");
const QString serverSection = QStringLiteral("Server");
const QString defaultDatabaseFolder = QStringLiteral("C:\\Quolla\\Messenger\\");
const QString defaultShare = QStringLiteral("Quolla\\Relatorios\\");

const QString clientMissing =
    QStringLiteral("Executável Principal (QuollaMessenger.exe) não encontrado na pasta do sistema. "
                   "Informe o erro ao suporte técnico!");

QLabel* label(const QString& text, const QFont& font, Qt::Alignment alignment, const QString& style) {
    auto* result = new QLabel(text);
    result->setFont(font);
    result->setAlignment(alignment);
    result->setStyleSheet(style);
    return result;
}

// The picture of the upper part: the product's name on a band of its colours.
QLabel* picture() {
    auto* result =
        label(QStringLiteral("Quolla Messenger\nAtualizador"), pixelFont("Arial", 48, true), Qt::AlignCenter,
              "color: #f3e6c8; background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
              "stop:0 #6b4b22, stop:1 #21180f);");
    result->setAccessibleName(QStringLiteral("Quolla Messenger"));
    return result;
}

QString joinFolder(const QString& folder, const QString& name) {
    return QDir(folder).filePath(name);
}

} // namespace

void mostrarErro(const QString& texto) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Erro"), texto, QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setWindowModality(Qt::ApplicationModal);
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    box.exec();
}

TFrmPrincipal::TFrmPrincipal(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      Tr1(DbQuolla, db::Transaction::Ending::AfterStatement), TbAux1(DbQuolla, Tr1, QStringLiteral("TbAux1")),
      Atualizacao(*this) {
    setObjectName(QStringLiteral("FrmPrincipal"));
    setWindowTitle(applicationTitle());
    setFixedSize(windowSize);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("TFrmPrincipal { background: white; }"));
    criarControles();
    ligarProgresso();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFrmPrincipal::~TFrmPrincipal() {
    DbQuolla.close();
}

void TFrmPrincipal::criarControles() {
    LbVersao = label(QStringLiteral("At. 3.0"), pixelFont("Arial", 12, true),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("color: black;"));
    LbVersao->setObjectName(QStringLiteral("LbVersao"));
    LbVersao->setAccessibleName(QStringLiteral("Versão"));

    LbPercAt = label(QStringLiteral("0%"), pixelFont("Arial", 12, true), Qt::AlignCenter,
                     QStringLiteral("color: black;"));
    LbPercAt->setObjectName(QStringLiteral("LbPercAt"));
    LbPercAt->setAccessibleName(QStringLiteral("Percentual"));

    Pb1 = new QProgressBar;
    Pb1->setObjectName(QStringLiteral("Pb1"));
    Pb1->setAccessibleName(QStringLiteral("Progresso"));
    Pb1->setTextVisible(false);
    Pb1->setVisible(false);

    LbSplash = label(QStringLiteral("Verificando Atualizações..."), pixelFont("Arial", 11, true),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("color: red;"));
    LbSplash->setObjectName(QStringLiteral("LbSplash"));
    LbSplash->setAccessibleName(QStringLiteral("Status"));

    auto* logo = label(QStringLiteral("OSTREL"), pixelFont("Arial", 26, true), Qt::AlignCenter,
                       QStringLiteral("color: #5a4020;"));
    auto* site = label(QStringLiteral("www.ostrel.com.br"), pixelFont("Arial", 18, false), Qt::AlignCenter,
                       QStringLiteral("color: blue;"));

    auto* band = new QHBoxLayout;
    band->addWidget(logo);
    band->addWidget(site, 1);
    band->addWidget(LbVersao);

    auto* progress = new QHBoxLayout;
    progress->addWidget(Pb1, 1);
    progress->addWidget(LbPercAt);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 4, 2);
    layout->addWidget(picture(), 1);
    layout->addLayout(band);
    layout->addLayout(progress);
    layout->addWidget(LbSplash);
}

void TFrmPrincipal::ligarProgresso() {
    Atualizacao.IdFTP1WorkBegin = [this](qint64) {
        if (Atualizacao.FnTamanhoTotal() == 0)
            return;
        LbSplash->setText(QStringLiteral("Baixando atualizações..."));
        Pb1->setVisible(true);
        LbPercAt->setVisible(true);
        Pb1->setRange(0, Atualizacao.FnTamanhoTotal() / 1024);
    };
    Atualizacao.IdFTP1Work = [this](qint64 transferidos) {
        if (Atualizacao.FnTamanhoTotal() == 0)
            return;
        QApplication::processEvents();
        const qint64 kibTotal = Atualizacao.FnTamanhoTotal() / 1024;
        const qint64 kibRecebidos = transferidos / 1024;
        // An archive under 1 KiB has no whole KiB to count: it shows as complete.
        const double percentual = kibTotal == 0 ? 100.0 : kibRecebidos * 100.0 / kibTotal;
        LbPercAt->setText(QStringLiteral("%1%").arg(qRound(percentual)));
        Pb1->setValue(static_cast<int>(kibRecebidos));
    };
    Atualizacao.IdFTP1WorkEnd = [this] {
        Pb1->setVisible(false);
        LbPercAt->setVisible(false);
        LbSplash->setText(QStringLiteral("Instalando atualizações..."));
    };
}

void TFrmPrincipal::mostrarMensagem(const QString& texto) {
    showMessage(texto);
}

void TFrmPrincipal::mostrarStatus(const QString& texto) {
    LbSplash->setText(texto);
}

void TFrmPrincipal::pintar() {
    if (isVisible())
        repaint();
    QApplication::sendPostedEvents();
}

QString TFrmPrincipal::statusText() const {
    return LbSplash->text();
}

QString TFrmPrincipal::versionText() const {
    return LbVersao->text();
}

QString TFrmPrincipal::pastaDoPrograma() const {
    return Atualizacao.ObterDiretorioDoExecutavel();
}

QString TFrmPrincipal::arquivoDeConfiguracao() const {
    return joinFolder(pastaDoPrograma(), settingsFileName);
}

void TFrmPrincipal::Executar() {
    show();
    mostrarStatus(QStringLiteral("Abrindo base de dados..."));
    pintar();
    if (!AbrirBaseDeDados())
        return;

    mostrarStatus(QStringLiteral("Verificando atualizações..."));
    pintar();
    if (!QFileInfo::exists(QDir::current().filePath(clientFileName))) {
        mostrarErro(clientMissing);
        return;
    }
    VerificarAtualizacao();
    QThread::msleep(pauseMs);
    pintar();

    CopiarExecutavel();

    mostrarStatus(QStringLiteral("Iniciando o sistema..."));
    QThread::msleep(pauseMs);
    pintar();
    IniciarSistema();
}

// Each pass reads the settings file afresh; a failed open offers TConfigAt.
// False when the user declines it: the launcher then ends.
bool TFrmPrincipal::AbrirBaseDeDados() {
    for (;;) {
        show();
        pintar();
        launcherdb::setDatabaseName(DbQuolla, QString());
        host.clear();
        pastaDoBanco.clear();
        pastaDoServidor.clear();
        if (QFileInfo::exists(IniFile(arquivoDeConfiguracao()).fileName()))
            lerConfiguracao();
        pastaDoServidor = launcherpaths::completeServerFolder(pastaDoServidor, host);

        const QString erro = tentarAbrirBase();
        if (erro.isEmpty())
            return true;
        hide();
        if (!perguntarConfiguracao(erro))
            return false;
        TConfigAt dialog(DbQuolla, pastaDoPrograma());
        dialog.exec();
    }
}

QString TFrmPrincipal::tentarAbrirBase() {
    launcherdb::setDatabaseName(DbQuolla, launcherpaths::databaseName(host, port, pastaDoBanco));
    return launcherdb::openAndClose(DbQuolla);
}

void TFrmPrincipal::lerConfiguracao() {
    const IniFile configuracao(arquivoDeConfiguracao());
    host = configuracao.readString(serverSection, QStringLiteral("Host"), QString());
    port = configuracao.readString(serverSection, QStringLiteral("Port"), QString());
    pastaDoBanco = defaultDatabaseFolder;
    pastaDoServidor = configuracao.readString(serverSection, QStringLiteral("Share"), defaultShare);
    if (pastaDoServidor.isEmpty())
        BuscarPastaDoServidor();
}

// The server folder comes from the global parameters; the settings file is then written anew
// with what the launcher needs. On any failure the file is set aside under the backup name.
void TFrmPrincipal::BuscarPastaDoServidor() {
    IniFile configuracao(arquivoDeConfiguracao());
    const bool encontrada = runReportingErrors(
        [&] {
            launcherdb::setDatabaseName(DbQuolla, launcherpaths::databaseName(host, port, pastaDoBanco));
            DbQuolla.open();
            TbAux1.sql = schema::serverFolder();
            TbAux1.open();
            const auto nome = launcherpaths::splitHostAndPort(
                configuracao.readString(serverSection, QStringLiteral("Name"), QString()),
                configuracao.readString(serverSection, QStringLiteral("Port"), QString()));
            host = nome.host;
            port = nome.port;
            pastaDoServidor = TbAux1.asString(QStringLiteral("CaminhoServidor"));
            TbAux1.close();
            DbQuolla.close();
            configuracao.deleteFile();
            configuracao.writeString(serverSection, QStringLiteral("Name"), host);
            configuracao.writeString(serverSection, QStringLiteral("Port"), port);
            configuracao.writeString(serverSection, QStringLiteral("Path"), pastaDoBanco);
            configuracao.writeString(serverSection, QStringLiteral("Share"), pastaDoServidor);
        },
        [](const QString&) {});
    TbAux1.close();
    DbQuolla.close();
    if (encontrada)
        return;
    configuracao.renameWithoutReplacing(settingsBackupName);
    host.clear();
    port.clear();
    pastaDoBanco.clear();
    pastaDoServidor.clear();
}

bool TFrmPrincipal::perguntarConfiguracao(const QString& erro) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Pergunta"),
                    QStringLiteral("Não foi possível abrir a base de dados do servidor!\n\nErro: ") + erro +
                        QStringLiteral("\n\nDeseja abrir a configuração para ajustar o caminho do servidor e "
                                       "banco de dados?"),
                    QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Sim"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&Não"));
    return box.exec() == QMessageBox::Yes;
}

// The versions shown here are read outside the guard: a program file without a readable
// version ends the launcher. Everything that talks to the update server fails silently.
void TFrmPrincipal::VerificarAtualizacao() {
    numeroLocal = Atualizacao.ObterNumeroVersaoLocal();
    LbVersao->setText(QStringLiteral("Versão Atualizador ") +
                      Atualizacao.GetAppVersionStrCompleta(launcherFileName));
    LbVersao->setText(LbVersao->text() + QStringLiteral("\nVersão Sistema ") +
                      Atualizacao.GetAppVersionStrCompleta(clientFileName));
    try {
        if (!Atualizacao.ConectarAoServidorFTP())
            return;
        numeroRemoto = TAtualizacaoFTP::ConverterNumeroVersao(Atualizacao.ObterNumeroVersaoFTP(false));
        LbVersao->setText(LbVersao->text() + QStringLiteral("\nNova Versão ") +
                          Atualizacao.ObterNumeroVersaoFTP(true));
        LbVersao->setVisible(true);
        if (numeroLocal < numeroRemoto) {
            Atualizacao.BaixarAtualizacao();
            Atualizacao.ExcluirUpdate();
            Atualizacao.DescompactarAtualizacao();
            Atualizacao.AtualizarNumeroVersao();
        }
    } catch (const std::exception&) {
        // A failed check counts as no newer version.
    }
}

void TFrmPrincipal::CopiarExecutavel() {
    if (pastaDoServidor.isEmpty())
        return;
    const QString programFiles = qEnvironmentVariable("ProgramFiles");
    const QString pastaLocal = launcherpaths::adjustProgramFiles(pastaDoPrograma(), programFiles);
    const QString pastaServidor =
        toLocalPath(launcherpaths::adjustProgramFiles(pastaDoServidor, programFiles));
    const QString destino = joinFolder(pastaLocal, clientFileName);
    const QDateTime dataLocal = fileDate(destino);
    const Source fonte = escolherFonte(pastaServidor, pastaLocal);
    const bool maisNova = fonte.date.isValid() && (!dataLocal.isValid() || fonte.date > dataLocal);
    if (maisNova || numeroLocal < numeroRemoto)
        copiarFonte(fonte, destino);
}

TFrmPrincipal::Source TFrmPrincipal::escolherFonte(const QString& pastaServidor,
                                                   const QString& pastaLocal) const {
    const QString atualizacao = QStringLiteral("Update/") + clientFileName;
    const QList<Source> candidatas = {
        {joinFolder(pastaServidor, atualizacao), {}, QStringLiteral("3")},
        {joinFolder(pastaLocal, atualizacao), {}, QStringLiteral("4")},
    };
    for (Source candidata : candidatas) {
        candidata.date = fileDate(candidata.path);
        if (candidata.date.isValid())
            return candidata;
    }
    const QString copiaDoServidor = joinFolder(pastaServidor, clientFileName);
    return {copiaDoServidor, fileDate(copiaDoServidor), QStringLiteral("6")};
}

// The copy lands whole or not at all (replaceFileWithCopy). A source that is missing copies
// nothing and shows nothing; a copy still refused after the retries shows its reason.
void TFrmPrincipal::copiarFonte(const Source& source, const QString& target) {
    QApplication::processEvents();
    if (!QFileInfo::exists(source.path))
        return;
    QString motivo;
    for (int tentativa = 0; tentativa < copyAttempts; ++tentativa) {
        if (tentativa > 0)
            QThread::msleep(copyRetryMs);
        if (runReportingErrors([&] { replaceFileWithCopy(source.path, target); },
                               [&](const QString& texto) { motivo = texto; }))
            return;
    }
    mostrarErro(
        QStringLiteral("Erro ao tentar atualizar o sistema! (%1)\n\n%2").arg(source.errorBox, motivo));
}

void TFrmPrincipal::IniciarSistema() {
    const QString cliente = joinFolder(pastaDoPrograma(), clientFileName);
    if (!QFileInfo::exists(cliente)) {
        mostrarErro(clientMissing);
        return;
    }
    DbQuolla.close();
    startProgram(cliente, pastaDoPrograma());
}
