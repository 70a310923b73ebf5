#pragma once

#include "platform/db/RowSource.h"

// A window's own copy of a query's rows: loaded from the query when asked, with a current
// row and an after-scroll notification that can be paused.
class RowSet : public db::RowSource {
    Q_OBJECT

public:
    explicit RowSet(const QString& name, QObject* parent = nullptr);

    bool active() const { return isActive; }
    // Copies the rows and stands on the first row.
    void loadFrom(const db::RowSource& source);
    void close();

    const QVector<db::FieldInfo>& fields() const override { return fieldInfo; }
    const QVector<db::Row>& allRows() const override { return rows; }
    int recNo() const override { return current; }
    void moveTo(int row) override;
    bool canMove() const override { return true; }
    void first();
    bool locate(const QString& field, const QVariant& value);

    void pauseScrollNotification() { ++pauses; }
    void resumeScrollNotification() { --pauses; }

private:
    void setCurrent(int row);

    QVector<db::FieldInfo> fieldInfo;
    QVector<db::Row> rows;
    int current = -1;
    bool isActive = false;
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
