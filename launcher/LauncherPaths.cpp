/*
 * Pure text functions that build the database name, the shared folder and host/port pairs from the
 * settings values; none touch the file system or the database.
 */
#include "launcher/LauncherPaths.h"

#include "platform/os/Paths.h"

namespace launcherpaths {

namespace {

const QString databaseFileName = QStringLiteral("QuollaMessenger.fdb");

// Strips every trailing separator: "C:\Dados\\" gives "C:\Dados".
QString withoutTrailing(QString text, QChar separator) {
    while (text.endsWith(separator))
        text.chop(1);
    return text;
}

} // namespace

QString databaseFile(const QString& databaseFolder) {
    if (databaseFolder.startsWith(u'/'))
        return withoutTrailing(databaseFolder, u'/') + u'/' + databaseFileName;
    return withoutTrailing(databaseFolder, u'\\') + u'\\' + databaseFileName;
}

QString databaseName(const QString& host, const QString& port, const QString& databaseFolder) {
    // ("SRV", "3051", "C:\Dados\") gives "SRV/3051:C:\Dados\QuollaMessenger.fdb"; with an empty
    // port, "SRV:C:\Dados\QuollaMessenger.fdb".
    const QString server = port.isEmpty() ? host : host + u'/' + port;
    return server + u':' + databaseFile(databaseFolder);
}

QString completeServerFolder(const QString& serverFolder, const QString& host) {
    if (serverFolder.isEmpty() || looksLikePath(serverFolder))
        return serverFolder;
    return QStringLiteral("\\\\") + host + u'\\' + serverFolder + QStringLiteral("\\Relatorios");
}

QString adjustProgramFiles(const QString& folder, const QString& programFiles) {
    if (programFiles.isEmpty())
        return folder;
    // Skips the first three characters (the "C:\" of "C:\Program Files") and keeps at most 50.
    // "C:\Program Files" gives "PROGRAM FILES". The replacement below ignores case and hits every
    // occurrence.
    QString replacement = programFiles.mid(3, 50);
    while (!replacement.isEmpty() && replacement.back().isSpace())
        replacement.chop(1);
    replacement = replacement.toUpper();
    const QString localName = QStringLiteral("ARQUIVOS DE PROGRAMAS");
    const QString name = folder.toUpper().contains(localName) ? localName : QStringLiteral("PROGRAM FILES");
    return QString(folder).replace(name, replacement, Qt::CaseInsensitive);
}

HostAndPort splitHostAndPort(const QString& host, const QString& port) {
    // "SRV/" gives port "", replacing the given port; "SRV/3051/x" gives port "3051/x".
    const qsizetype slash = host.indexOf(u'/');
    if (slash < 0)
        return {host, port};
    return {host.left(slash), host.mid(slash + 1)};
}

} // namespace launcherpaths
