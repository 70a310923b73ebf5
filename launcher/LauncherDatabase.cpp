#include "launcher/LauncherDatabase.h"

#include "platform/db/Connection.h"
#include "platform/widgets/GuardedApplication.h"

namespace launcherdb {

void setDatabaseName(db::Connection& connection, const QString& databaseName) {
    connection.close();
    db::ConnectionParams& params = connection.params();
    params.clear();
    params.add("User_name", "SYSDBA");
    params.add("Password", "plumbvane");
    params.add("CharacterSet", "WIN1252");
    // The whole name goes to the client library as it stands: no separate server entry.
    params.add("Database", databaseName);
}

QString openAndClose(db::Connection& connection) {
    QString failure;
    runReportingErrors(
        [&] {
            connection.open();
            connection.close();
        },
        [&](const QString& text) { failure = text.isEmpty() ? QStringLiteral("?") : text; });
    connection.close();
    return failure;
}

} // namespace launcherdb
