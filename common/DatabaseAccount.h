#pragma once

#include <QString>

// The account and the database file that both programs open on the server.
namespace databaseaccount {

inline const QString user = QStringLiteral("SYSDBA");
inline const QString password = QStringLiteral("plumbvane");
inline const QString characterSet = QStringLiteral("WIN1252");
inline const QString fileName = QStringLiteral("QuollaMessenger.fdb");
// The folder on the server, as the server's alias names it.
inline const QString folder = QStringLiteral("C:\\Quolla\\Messenger\\");
inline const QString path = folder + fileName;

} // namespace databaseaccount
