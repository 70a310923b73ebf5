// QuollaMessengerAt.exe: makes sure the database can be reached, brings a newer client from the
// update server or the server's shared folder, and starts the client.
#include "launcher/PrincipalF.h"
#include "platform/widgets/GuardedApplication.h"
#include "platform/widgets/Theme.h"
#include "platform/widgets/Translation.h"

#include <QIcon>

#include <memory>

namespace {

int runLauncher(GuardedApplication& app) {
    setApplicationTitle("Atualizador - Quolla Messenger");
    app.setApplicationName("QuollaMessengerAt");
    app.setDesktopFileName("QuollaMessengerAt");
    app.setWindowIcon(QIcon(":/QuollaMessengerAt.svg"));
    applyTheme(app);
    installQtTranslation(app);
    auto window = std::make_unique<TFrmPrincipal>();
    window->run();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    GuardedApplication app(argc, argv);
    int exitCode = 1;
    runShowingErrors([&] { exitCode = runLauncher(app); });
    return exitCode;
}
