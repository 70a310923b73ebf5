#pragma once

#include <QString>

// The client's part of the settings file beside its executable.
namespace clientsettings {

constexpr int defaultPort = 3155;
constexpr int defaultAuxPort = 3156;

// The client's executable path with its extension replaced by ".INI".
QString filePath();
// The database server used when the settings file names none.
QString defaultHost();

// Writes the group of seven values that a login and an exit leave for the next start. Host and
// port are those the client read at its start (the built-in defaults where the file had none),
// so a workstation pointed at a server keeps it.
void writeSession(const QString& user, const QString& passwordDigest, const QString& host, int port, int left,
                  int top);

// A settings file that others may read (a copy an administrator left) is narrowed to its owner:
// it holds the login digest, which alone logs its user in. A file that cannot be narrowed is left
// for the next write, which replaces it with a file of the owner's own.
void restrictToOwner();

} // namespace clientsettings
