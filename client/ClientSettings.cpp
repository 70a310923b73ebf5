/*
 * Derives the settings file from the running executable and writes the client's session group into
 * it through IniFile, one key at a time. It can also narrow the file's access. filePath is the
 * only place the name is built, so writeSession and restrictToOwner act on the same file.
 */
#include "client/ClientSettings.h"

#include "common/IniFile.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace clientsettings {

QString filePath() {
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    // completeBaseName drops only the last suffix: C:/App/Client.exe becomes C:/App/Client.INI.
    return executable.absolutePath() + "/" + executable.completeBaseName() + ".INI";
}

QString defaultHost() {
    return QStringLiteral(QUOLLA_DEFAULT_DB_HOST);
}

void writeSession(const QString& user, const QString& passwordDigest, const QString& host, int port, int left,
                  int top) {
    IniFile settings(filePath());
    settings.writeString("Login", "User", user);
    settings.writeString("Login", "Psd", passwordDigest);
    settings.writeString("Server", "Host", host);
    settings.writeInteger("Server", "Port", port);
    // AuxPort is always written as the built-in value, whatever the file held before.
    settings.writeInteger("Server", "AuxPort", defaultAuxPort);
    settings.writeInteger("Layout", "Left", left);
    settings.writeInteger("Layout", "Top", top);
}

void restrictToOwner() {
    IniFile(filePath()).restrictToOwner();
}

} // namespace clientsettings
