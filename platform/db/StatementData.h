#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

namespace db {

struct FieldInfo {
    QString name;
    unsigned sqlType = 0;
    int subType = 0;
};

using Row = QVector<QVariant>;

struct StatementResult {
    QVector<FieldInfo> fields;
    QVector<Row> rows;
};

// The value bound to a statement's ":NAME" parameter, by its upper-case name.
// Values are QVariant: null, int, qlonglong, double, bool, QString, QByteArray, QDate, QTime, QDateTime.
using ParamLookup = std::function<QVariant(const QString& name)>;

} // namespace db
