#pragma once

#include <QString>

// The client's part of the settings file beside its executable.
namespace clientsettings {

constexpr int defaultPort = 3155;
constexpr int defaultAuxPort = 3156;

// The client's executable path with its extension replaced by ".INI".
QString filePath();
// The database server used when the settings file names none; also the value always written.
QString defaultHost();

// Writes the group of seven values that a login and an exit leave for the next start.
void writeSession(const QString& user, const QString& passwordDigest, int left, int top);

} // namespace clientsettings
