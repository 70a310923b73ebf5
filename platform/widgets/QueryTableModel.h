#pragma once

#include "platform/db/RowSource.h"

#include <QAbstractTableModel>
#include <QVector>

class QAbstractItemView;

// A code stored in a column and the caption under which the user sees it.
struct CodeCaption {
    QVariant code;
    QString caption;
};
using CodeCaptions = QVector<CodeCaption>;

// One grid column over a field of the query.
struct QueryColumn {
    QString field;
    QString title;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::Alignment titleAlignment = Qt::AlignCenter;
    // A value listed here is shown by its caption; any other value is shown as it is.
    CodeCaptions captions = {};
};

// The rows of a query or an in-memory table as a read-only table, and it reports the current
// row so that a view can follow it. When the rows change, the views hear of the rows that
// changed, came or went after the rows that stayed the same; rows with nothing in common with
// the ones shown (another statement, another conversation) reset the model.
class QueryTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    QueryTableModel(db::RowSource& rows, QVector<QueryColumn> columns, QObject* parent = nullptr);

    db::RowSource& rows() const { return source; }
    // The field's value in a row of the query; null outside its rows or for an unknown field.
    QVariant fieldValue(int row, const QString& field) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The query's current row, or -1 when it has none.
    void currentRowChanged(int row);

private:
    void reload();
    void tellChangesAfter(int unchangedRows, const QVector<db::Row>& now);
    void reportCurrentRow();
    QVariant shownValue(const QueryColumn& column, int row) const;

    db::RowSource& source;
    QVector<QueryColumn> columns;
    // The rows and fields the views were last told about, to find what changed; the query may
    // already hold other rows while it announces its new current row, before it reports the
    // change of its rows. The cells show the query's rows as they are, pending changes included.
    QVector<db::Row> shown;
    QStringList shownFields;
};

// Keeps the view's current row and the query's current row the same, in both directions.
// Rows holding a pending new or changed row are not moved by the view.
void followCurrentRow(QAbstractItemView& view, QueryTableModel& model);
