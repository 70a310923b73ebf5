#pragma once

#include "launcher/LauncherDatabase.h"
#include "update/TAtualizacaoFTP.h"
#include "update/UpdateMessages.h"

#include <QDateTime>
#include <QWidget>

class QLabel;
class QProgressBar;

// The launcher's window and its whole run: it proves that the database can be reached
// (offering TConfigAt when it cannot), installs a newer client from the update server,
// copies a newer client from the server's shared folder and starts the client.
//
// The run is one sequence on the main thread with no event loop of its own: the window is
// painted at fixed points and kept painted while the run waits (pauses, the update server),
// taking no user input; only the boxes and TConfigAt run modally.
class TFrmPrincipal : public QWidget, private UpdateMessages {
    Q_OBJECT

public:
    explicit TFrmPrincipal(QWidget* parent = nullptr);
    ~TFrmPrincipal() override;

    // From the database check to the start of the client. Throws when a program file carries
    // no readable version.
    void run();

    QString statusText() const;
    QString versionText() const;

    TAtualizacaoFTP updater;

private:
    struct Source {
        QString path;
        QDateTime date;
        QString errorBox;
    };

    void report(const QString& text) override;
    void closeEvent(QCloseEvent* event) override;

    void createControls();
    void connectProgress();
    void showStatus(const QString& text);
    void appendVersionLine(const QString& text);
    void paintNow();

    bool openDatabase();
    QString tryOpenDatabase();
    void readSettings();
    void fetchSharedFolder();
    bool askToConfigure(const QString& error);
    void checkForUpdate();
    void installPublishedVersion(const QString& published);
    void copyClient();
    Source chooseSource(const QString& serverFolder, const QString& localFolder) const;
    void copySource(const Source& source, const QString& target);
    void startClient();

    QString programFolder() const;
    QString settingsFile() const;

    QLabel* LbSplash = nullptr;
    QLabel* LbVersao = nullptr;
    QLabel* LbPercAt = nullptr;
    QProgressBar* Pb1 = nullptr;

    LauncherDatabase DbQuolla;

    QString host;
    QString port;
    QString databaseFolder;
    QString sharedFolder;
    int localVersion = 0;
    int remoteVersion = 0;
};

// The error boxes of the launcher: caption "Erro", on top of every window and activated.
void showError(const QString& text);
