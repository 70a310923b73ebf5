// QuollaMessenger.exe: checks for another running copy and for a newer published version,
// then opens the main window.
#include "client/MessagesF.h"
#include "client/Splashf.h"
#include "client/TabsF.h"
#include "common/ProgramFiles.h"
#include "platform/os/SingleInstance.h"
#include "platform/os/StartProgram.h"
#include "platform/os/TerminationSignals.h"
#include "platform/widgets/GuardedApplication.h"
#include "platform/widgets/Theme.h"
#include "platform/widgets/Translation.h"
#include "update/TAtualizacaoFTP.h"

#include <QFileInfo>

#include <memory>

namespace {

const QString applicationName = "QuollaMessenger20";

// True when the update server publishes a newer client that the launcher has not failed to
// install within the last hour; the splash shows what was found. A failure of any kind counts
// as no newer version.
bool newerVersionPublished(TAtualizacaoFTP& update, int localNumber, TSplash& splash) {
    try {
        if (!update.ConectarAoServidorFTP())
            return false;
        const TAtualizacaoFTP::PublishedVersion published = update.publishedVersion();
        splash.appendVersionLine("Nova Versão " + published.text);
        return published.number > localNumber && !update.failedRecently(published.number);
    } catch (const std::exception&) {
        return false;
    }
}

class MessageBoxReports : public UpdateMessages {
    void report(const QString& text) override { showMessage(text); }
};

int runClient(GuardedApplication& app) {
    app.setApplicationName(applicationName);
    applyTheme(app);
    installQtTranslation(app);
    app.setWindowIcon(TMessages::programIcon());
    setApplicationTitle("Quolla Messenger - Ostrel");
    if (VerificarInstanciaAnterior(applicationName))
        return 0;
    onTerminationSignal(requestTermination);
    // Closing a dialog while the main window sits in the tray must not end the program.
    app.setQuitOnLastWindowClosed(false);

    auto tabs = std::make_unique<TTabs>();
    auto splash = std::make_unique<TSplash>();
    splash->show();
    splash->setStatus("Verificando atualizações...");

    // The update check of the start-up; the client never installs.
    MessageBoxReports reports;
    TAtualizacaoFTP update(reports);
    const int localNumber = update.ObterNumeroVersaoLocal();
    splash->setVersion("Versão Atualizador " + update.GetAppVersionStrCompleta(programfiles::launcher));
    splash->appendVersionLine("Versão Sistema " + update.GetAppVersionStrCompleta(programfiles::client));

    if (newerVersionPublished(update, localNumber, *splash)) {
        const QString launcherPath = update.ObterDiretorioDoExecutavel() + programfiles::launcher;
        splash->hide();
        tabs.reset();
        startProgram(launcherPath, QFileInfo(launcherPath).absolutePath());
        return 0;
    }

    TMessages messages(*tabs);
    splash->setVersion("Iniciando o Sistema");
    splash.reset();
    if (terminationRequested())
        return 0;
    messages.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    GuardedApplication app(argc, argv);
    int exitCode = 1;
    runShowingErrors([&] { exitCode = runClient(app); });
    return exitCode;
}
