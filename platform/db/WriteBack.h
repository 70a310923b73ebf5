#pragma once

#include <QStringList>

namespace db {

// The statements that write a query's rows back: :NEW_x for the new values, :OLD_ID for the
// key as read. The fetch statement reads one row again by :OLD_ID.
struct WriteBack {
    QStringList insertSql;
    QStringList modifySql;
    QStringList deleteSql;
    QStringList fetchRowSql;
};

} // namespace db
