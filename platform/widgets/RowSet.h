#pragma once

#include "platform/db/Query.h"
#include "platform/db/RowSource.h"

#include <functional>

// A window's own copy of a query's rows: loaded from the query when asked, with a current
// row, a filter and an after-scroll notification that can be paused.
class RowSet : public db::RowSource {
    Q_OBJECT

public:
    using Filter = std::function<bool(const db::Row& row, const RowSet& rows)>;

    explicit RowSet(const QString& name, QObject* parent = nullptr);

    bool active() const { return isActive; }
    // Copies the query's rows, applies the filter and stands on the first row.
    void loadFrom(const db::Query& query);
    void close();

    // The expression names the filter: setting another one while the filter is on moves
    // to the first row.
    void setFilter(const QString& expression, Filter filter);
    const QString& filterExpression() const { return expression; }
    void setFiltered(bool on);

    const QVector<db::FieldInfo>& fields() const override { return fieldInfo; }
    const QVector<db::Row>& allRows() const override { return shown; }
    int recNo() const override { return current; }
    void moveTo(int row) override;
    bool canMove() const override { return true; }
    void first();
    void last();
    bool locate(const QString& field, const QVariant& value);

    void pauseScrollNotification() { ++pauses; }
    void resumeScrollNotification() { --pauses; }

private:
    void applyFilter();
    void setCurrent(int row);

    QVector<db::FieldInfo> fieldInfo;
    QVector<db::Row> loaded;
    QVector<db::Row> shown;
    int current = -1;
    bool isActive = false;
    bool filtered = false;
    QString expression;
    Filter filter;
    int pauses = 0;
};

// Pauses a row set's after-scroll notification for a scope, and resumes it however the
// scope ends.
class ScrollNotificationPause {
public:
    explicit ScrollNotificationPause(RowSet& rows) : rows(rows) { rows.pauseScrollNotification(); }
    ScrollNotificationPause(const ScrollNotificationPause&) = delete;
    ScrollNotificationPause& operator=(const ScrollNotificationPause&) = delete;
    ~ScrollNotificationPause() { rows.resumeScrollNotification(); }

private:
    RowSet& rows;
};
