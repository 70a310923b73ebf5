#include "launcher/PrincipalF.h"

#include "common/IniFile.h"
#include "common/ProgramFiles.h"
#include "launcher/ConfigAtF.h"
#include "launcher/LauncherDatabase.h"
#include "launcher/LauncherPaths.h"
#include "platform/os/FileDate.h"
#include "platform/os/Paths.h"
#include "platform/os/ReplaceFile.h"
#include "platform/os/StartProgram.h"
#include "platform/widgets/Fonts.h"
#include "platform/widgets/GuardedApplication.h"
#include "platform/widgets/LabelText.h"
#include "platform/widgets/PaintNow.h"
#include "update/DownloadProgress.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr QSize windowSize(845, 492);
constexpr std::chrono::milliseconds stepPause(1000);
// A copy that the file system refuses is tried again for about three seconds.
constexpr int copyAttempts = 10;
constexpr std::chrono::milliseconds copyRetry(300);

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

// The server's name for the lookup: "Name", which the lookup itself writes, or "Host" when
// the file has no "Name" yet (a file written by hand or by the location dialog).
QString serverName(const IniFile& settings) {
    const QString name = settings.readString(serverSection, QStringLiteral("Name"), QString());
    return name.isEmpty() ? settings.readString(serverSection, QStringLiteral("Host"), QString()) : name;
}

// A program file's version number; -1, below every version, when it carries none.
int versionNumberOrLowest(const QString& path) {
    try {
        return TAtualizacaoFTP::versionNumberOf(path);
    } catch (const AppError&) {
        return -1;
    }
}

} // namespace

void showError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Erro"), text, QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setWindowModality(Qt::ApplicationModal);
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    box.exec();
}

TFrmPrincipal::TFrmPrincipal(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), updater(*this) {
    setObjectName(QStringLiteral("FrmPrincipal"));
    setWindowTitle(applicationTitle());
    setFixedSize(windowSize);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("TFrmPrincipal { background: white; }"));
    createControls();
    connectProgress();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFrmPrincipal::~TFrmPrincipal() = default;

void TFrmPrincipal::createControls() {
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

void TFrmPrincipal::connectProgress() {
    updater.IdFTP1WorkBegin = [this](qint64) {
        if (updater.FnTamanhoTotal() == 0)
            return;
        showStatus(QStringLiteral("Baixando atualizações..."));
        Pb1->setVisible(true);
        LbPercAt->setVisible(true);
        Pb1->setRange(0, updater.FnTamanhoTotal() / 1024);
    };
    // The transfer itself keeps the window painted (the update component processes pending
    // events while it waits on the server).
    updater.IdFTP1Work = [this](qint64 transferred) {
        if (updater.FnTamanhoTotal() == 0)
            return;
        setLabelText(*LbPercAt, downloadedPercent(transferred, updater.FnTamanhoTotal()));
        Pb1->setValue(static_cast<int>(transferred / 1024));
    };
    updater.IdFTP1WorkEnd = [this] {
        Pb1->setVisible(false);
        LbPercAt->setVisible(false);
        showStatus(QStringLiteral("Instalando atualizações..."));
    };
}

void TFrmPrincipal::report(const QString& text) {
    showMessage(text);
}

void TFrmPrincipal::showStatus(const QString& text) {
    setLabelText(*LbSplash, text);
}

void TFrmPrincipal::appendVersionLine(const QString& text) {
    setLabelText(*LbVersao, LbVersao->text().isEmpty() ? text : LbVersao->text() + u'\n' + text);
}

void TFrmPrincipal::paintNow() {
    ::paintNow(*this);
}

// The run takes no user input: the window closes when the run is over.
void TFrmPrincipal::closeEvent(QCloseEvent* event) {
    event->ignore();
}

QString TFrmPrincipal::statusText() const {
    return LbSplash->text();
}

QString TFrmPrincipal::versionText() const {
    return LbVersao->text();
}

QString TFrmPrincipal::programFolder() const {
    return updater.ObterDiretorioDoExecutavel();
}

QString TFrmPrincipal::settingsFile() const {
    return joinFolder(programFolder(), programfiles::launcherSettings);
}

void TFrmPrincipal::run() {
    show();
    showStatus(QStringLiteral("Abrindo base de dados..."));
    paintNow();
    if (!openDatabase())
        return;

    showStatus(QStringLiteral("Verificando atualizações..."));
    paintNow();
    if (!QFileInfo::exists(QDir::current().filePath(programfiles::client))) {
        showError(clientMissing);
        return;
    }
    checkForUpdate();
    keepPaintingFor(stepPause);
    paintNow();

    copyClient();

    showStatus(QStringLiteral("Iniciando o sistema..."));
    keepPaintingFor(stepPause);
    paintNow();
    startClient();
}

// Each pass reads the settings file afresh; a failed open offers TConfigAt.
// False when the user declines it: the launcher then ends.
bool TFrmPrincipal::openDatabase() {
    for (;;) {
        show();
        paintNow();
        DbQuolla.close();
        host.clear();
        databaseFolder.clear();
        sharedFolder.clear();
        if (QFileInfo::exists(IniFile(settingsFile()).fileName()))
            readSettings();
        sharedFolder = launcherpaths::completeServerFolder(sharedFolder, host);

        const QString error = tryOpenDatabase();
        if (error.isEmpty())
            return true;
        hide();
        if (!askToConfigure(error))
            return false;
        TConfigAt dialog(DbQuolla, programFolder());
        dialog.exec();
    }
}

QString TFrmPrincipal::tryOpenDatabase() {
    return DbQuolla.openAndClose(launcherpaths::databaseName(host, port, databaseFolder));
}

void TFrmPrincipal::readSettings() {
    const IniFile settings(settingsFile());
    host = settings.readString(serverSection, QStringLiteral("Host"), QString());
    port = settings.readString(serverSection, QStringLiteral("Port"), QString());
    databaseFolder = defaultDatabaseFolder;
    sharedFolder = settings.readString(serverSection, QStringLiteral("Share"), defaultShare);
    if (sharedFolder.isEmpty())
        fetchSharedFolder();
}

// The server folder comes from the global parameters; the settings file is then written anew
// with what the launcher needs. On any failure the file is set aside under the backup name.
void TFrmPrincipal::fetchSharedFolder() {
    IniFile settings(settingsFile());
    const bool found = runReportingErrors(
        [&] {
            const QString folder =
                DbQuolla.serverFolder(launcherpaths::databaseName(host, port, databaseFolder));
            const auto hostAndPort = launcherpaths::splitHostAndPort(
                serverName(settings), settings.readString(serverSection, QStringLiteral("Port"), QString()));
            host = hostAndPort.host;
            port = hostAndPort.port;
            sharedFolder = folder;
            settings.deleteFile();
            settings.writeString(serverSection, QStringLiteral("Name"), host);
            settings.writeString(serverSection, QStringLiteral("Host"), host);
            settings.writeString(serverSection, QStringLiteral("Port"), port);
            settings.writeString(serverSection, QStringLiteral("Path"), databaseFolder);
            settings.writeString(serverSection, QStringLiteral("Share"), sharedFolder);
        },
        [](const QString&) {});
    if (found)
        return;
    settings.renameWithoutReplacing(settingsBackupName);
    host.clear();
    port.clear();
    databaseFolder.clear();
    sharedFolder.clear();
}

bool TFrmPrincipal::askToConfigure(const QString& error) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Pergunta"),
                    QStringLiteral("Não foi possível abrir a base de dados do servidor!\n\nErro: ") + error +
                        QStringLiteral("\n\nDeseja abrir a configuração para ajustar o caminho do servidor e "
                                       "banco de dados?"),
                    QMessageBox::Yes | QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// The versions shown here are read outside the guard: a program file without a readable
// version ends the launcher. Everything that talks to the update server fails silently.
void TFrmPrincipal::checkForUpdate() {
    localVersion = updater.ObterNumeroVersaoLocal();
    LbVersao->clear();
    appendVersionLine(QStringLiteral("Versão Atualizador ") +
                      updater.GetAppVersionStrCompleta(programfiles::launcher));
    appendVersionLine(QStringLiteral("Versão Sistema ") +
                      updater.GetAppVersionStrCompleta(programfiles::client));
    QString published;
    try {
        if (!updater.ConectarAoServidorFTP())
            return;
        const TAtualizacaoFTP::PublishedVersion version = updater.publishedVersion();
        remoteVersion = version.number;
        published = version.text;
        appendVersionLine(QStringLiteral("Nova Versão ") + published);
        LbVersao->setVisible(true);
    } catch (const std::exception&) {
        // A failed check counts as no newer version.
        return;
    }
    if (localVersion < remoteVersion)
        installPublishedVersion(published);
}

// Whatever stops the installation, the client that is there stays. A version that did not end
// installed is recorded, so that the client does not hand over to the launcher for it again at
// every start.
void TFrmPrincipal::installPublishedVersion(const QString& published) {
    try {
        updater.BaixarAtualizacao();
        updater.ExcluirUpdate();
        updater.DescompactarAtualizacao();
        updater.AtualizarNumeroVersao();
    } catch (const std::exception&) {
        // Told by the update component where the user must know; the client stays as it was.
    }
    if (versionNumberOrLowest(joinFolder(programFolder(), programfiles::client)) < remoteVersion)
        updater.recordFailedInstallation(published);
    else
        updater.forgetFailedInstallation();
}

void TFrmPrincipal::copyClient() {
    if (sharedFolder.isEmpty())
        return;
    const QString programFiles = qEnvironmentVariable("ProgramFiles");
    const QString localFolder = launcherpaths::adjustProgramFiles(programFolder(), programFiles);
    const QString serverFolder = toLocalPath(launcherpaths::adjustProgramFiles(sharedFolder, programFiles));
    const QString destination = joinFolder(localFolder, programfiles::client);
    const QDateTime localDate = fileDate(destination);
    const Source source = chooseSource(serverFolder, localFolder);
    const bool newer = source.date.isValid() && (!localDate.isValid() || source.date > localDate);
    // An older client never replaces a newer one, whatever the dates say: the newer one may have
    // just come from the update server, and the client would hand over for it again.
    const bool notOlder = versionNumberOrLowest(source.path) >= versionNumberOrLowest(destination);
    if ((newer || localVersion < remoteVersion) && notOlder)
        copySource(source, destination);
}

TFrmPrincipal::Source TFrmPrincipal::chooseSource(const QString& serverFolder,
                                                  const QString& localFolder) const {
    const QString updatePath = QStringLiteral("Update/") + programfiles::client;
    const QList<Source> candidates = {
        {joinFolder(serverFolder, updatePath), {}, QStringLiteral("3")},
        {joinFolder(localFolder, updatePath), {}, QStringLiteral("4")},
    };
    for (Source candidate : candidates) {
        candidate.date = fileDate(candidate.path);
        if (candidate.date.isValid())
            return candidate;
    }
    const QString serverCopy = joinFolder(serverFolder, programfiles::client);
    return {serverCopy, fileDate(serverCopy), QStringLiteral("6")};
}

// The copy lands whole or not at all (replaceFileWithCopy). A source that is missing copies
// nothing and shows nothing; a copy still refused after the retries shows its reason.
void TFrmPrincipal::copySource(const Source& source, const QString& target) {
    paintNow();
    if (!QFileInfo::exists(source.path))
        return;
    QString reason;
    for (int attempt = 0; attempt < copyAttempts; ++attempt) {
        if (attempt > 0)
            keepPaintingFor(copyRetry);
        if (runReportingErrors([&] { replaceFileWithCopy(source.path, target); },
                               [&](const QString& text) { reason = text; }))
            return;
    }
    showError(QStringLiteral("Erro ao tentar atualizar o sistema! (%1)\n\n%2").arg(source.errorBox, reason));
}

void TFrmPrincipal::startClient() {
    const QString client = joinFolder(programFolder(), programfiles::client);
    if (!QFileInfo::exists(client)) {
        showError(clientMissing);
        return;
    }
    DbQuolla.close();
    startProgram(client, programFolder());
}
