#pragma once

#include <QString>

#include <memory>

// The launcher's database: SYSDBA over WIN1252, opened to prove that the database can be
// reached and to read the server's shared folder from the parameters row. The names given are
// whole database names ("host/port:file", or "host:folder" for the folder lookup).
class LauncherDatabase {
public:
    LauncherDatabase();
    ~LauncherDatabase();
    LauncherDatabase(const LauncherDatabase&) = delete;
    LauncherDatabase& operator=(const LauncherDatabase&) = delete;

    // Opens the database and closes it again. The failure's text, or an empty text on success.
    QString openAndClose(const QString& databaseName);
    // The server folder of the first parameters row the database returns. Throws on failure;
    // the database is closed again either way.
    QString serverFolder(const QString& databaseName);
    // Closes the database and forgets its name.
    void close();

private:
    struct Parts;
    void setDatabaseName(const QString& databaseName);

    std::unique_ptr<Parts> parts;
};
