/*
 * A single connection holds one transaction and one query. Each public call replaces the
 * connection's parameters with the given name, opens it, and closes it through a scope guard, so
 * the connection is closed after every call, whether it returns or throws.
 */
#include "launcher/LauncherDatabase.h"

#include "common/DatabaseAccount.h"
#include "common/Schema.h"
#include "platform/base/AppError.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QScopeGuard>

// DbQuolla must stay first: the transaction and the query are built from it, and members are
// initialised in declaration order.
struct LauncherDatabase::Parts {
    db::Connection DbQuolla;
    db::Transaction Tr1{DbQuolla, db::Transaction::Ending::AfterStatement};
    db::Query TbAux1{DbQuolla, Tr1, QStringLiteral("TbAux1")};
};

LauncherDatabase::LauncherDatabase() : parts(std::make_unique<Parts>()) {}

LauncherDatabase::~LauncherDatabase() {
    parts->DbQuolla.close();
}

void LauncherDatabase::setDatabaseName(const QString& databaseName) {
    // The connection is closed before its parameters are cleared and refilled, so a new name never
    // applies to an open connection.
    db::Connection& connection = parts->DbQuolla;
    connection.close();
    db::ConnectionParams& params = connection.params();
    params.clear();
    params.add("User_name", databaseaccount::user);
    params.add("Password", databaseaccount::password);
    params.add("CharacterSet", databaseaccount::characterSet);
    // The whole name goes to the client library as it stands: no separate server entry.
    params.add("Database", databaseName);
}

void LauncherDatabase::close() {
    setDatabaseName(QString());
}

// The guard also closes after a failed open. An error with an empty message is reported as "?", so
// an empty result always means success. Other exception types are not caught.
QString LauncherDatabase::openAndClose(const QString& databaseName) {
    setDatabaseName(databaseName);
    const auto closed = qScopeGuard([this] { parts->DbQuolla.close(); });
    try {
        parts->DbQuolla.open();
        parts->DbQuolla.close();
        return {};
    } catch (const AppError& error) {
        return error.message().isEmpty() ? QStringLiteral("?") : error.message();
    } catch (const std::exception& error) {
        const QString text = QString::fromLocal8Bit(error.what());
        return text.isEmpty() ? QStringLiteral("?") : text;
    }
}

// Errors propagate to the caller. The guard closes the query before the connection.
QString LauncherDatabase::serverFolder(const QString& databaseName) {
    setDatabaseName(databaseName);
    const auto closed = qScopeGuard([this] {
        parts->TbAux1.close();
        parts->DbQuolla.close();
    });
    parts->DbQuolla.open();
    parts->TbAux1.sql = schema::serverFolder();
    parts->TbAux1.open();
    return parts->TbAux1.asString(QStringLiteral("CaminhoServidor"));
}
