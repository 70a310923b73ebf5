#pragma once

#include "platform/db/StatementData.h"

#include <QObject>

namespace db {

// Rows with named fields and a current row: a query, or an in-memory table loaded from one.
// Grids show any of them.
class RowSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual const QVector<FieldInfo>& fields() const = 0;
    virtual const QVector<Row>& allRows() const = 0;
    virtual int recNo() const = 0;
    virtual void moveTo(int row) = 0;
    // False while the current row holds changes that moving away would leave pending.
    virtual bool canMove() const = 0;

    int recordCount() const { return int(allRows().size()); }
    int fieldIndex(const QString& name) const;
    // The field of the current row; null when there is no current row.
    QVariant value(const QString& field) const;
    // An integer read from no row or a null gives 0.
    int asInteger(const QString& field) const { return value(field).toInt(); }
    QString asString(const QString& field) const { return value(field).toString(); }

signals:
    // The current row moved; grids follow it.
    void currentChanged();
    // The current row moved, for the code that reacts to a new selection (a row set can
    // hold this one back while it reloads).
    void afterScroll();
    void dataChanged();
};

} // namespace db
