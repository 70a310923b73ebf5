#pragma once

#include <QString>

namespace db {
class Connection;
}

// The launcher's database connection: SYSDBA over WIN1252, opened only to prove that the
// database can be reached.
namespace launcherdb {

// Closes the connection and gives it the database name ("host/port:file"); an empty name clears it.
void setDatabaseName(db::Connection& connection, const QString& databaseName);

// Opens the connection and closes it again. The failure's text, or an empty text on success.
QString openAndClose(db::Connection& connection);

} // namespace launcherdb
