#pragma once

#include <QString>

// The texts from which the launcher builds its database name and its folders.
namespace launcherpaths {

// The database file in a folder on the server: "C:\Quolla\Messenger\" gives
// "C:\Quolla\Messenger\QuollaMessenger.fdb" (one separator, as the server's alias expects);
// a folder given as a native path ("/srv/quolla") is joined with "/".
QString databaseFile(const QString& databaseFolder);

// "host/port:file", or "host:file" when the port is empty.
QString databaseName(const QString& host, const QString& port, const QString& databaseFolder);

// A share name ("SISTEMA") becomes "\\host\SISTEMA\Relatorios"; a text that is already a
// path, and an empty one, stay as they are.
QString completeServerFolder(const QString& serverFolder, const QString& host);

// Replaces the program-files folder name in a folder text by the one of this machine
// (programFiles: the value of the environment variable "ProgramFiles"). Nothing changes when
// programFiles is empty.
QString adjustProgramFiles(const QString& folder, const QString& programFiles);

// "host/port" split at its first "/"; a host without "/" keeps the port given.
struct HostAndPort {
    QString host;
    QString port;
};
HostAndPort splitHostAndPort(const QString& host, const QString& port);

} // namespace launcherpaths
