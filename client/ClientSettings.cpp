#include "client/ClientSettings.h"

#include "common/IniFile.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace clientsettings {

QString filePath() {
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    return executable.absolutePath() + "/" + executable.completeBaseName() + ".INI";
}

QString defaultHost() {
    return QStringLiteral(QUOLLA_DEFAULT_DB_HOST);
}

void writeSession(const QString& user, const QString& passwordDigest, int left, int top) {
    IniFile settings(filePath());
    settings.writeString("Login", "User", user);
    settings.writeString("Login", "Psd", passwordDigest);
    settings.writeString("Server", "Host", defaultHost());
    settings.writeInteger("Server", "Port", defaultPort);
    settings.writeInteger("Server", "AuxPort", defaultAuxPort);
    settings.writeInteger("Layout", "Left", left);
    settings.writeInteger("Layout", "Top", top);
}

} // namespace clientsettings
