/*
 * Presents a RowSource as a read-only table. shown holds the rows the views last heard of, and
 * reload compares the source's rows with it to send either a reset or remove, change and insert
 * notices. The cells read the source's live rows. followCurrentRow ties a view's current row to
 * the source's current row in both directions.
 */
#include "platform/widgets/QueryTableModel.h"

#include <QAbstractItemView>

#include <algorithm>

namespace {

QStringList fieldNames(const db::RowSource& rows) {
    QStringList names;
    for (const db::FieldInfo& field : rows.fields())
        names << field.name;
    return names;
}

} // namespace

QueryTableModel::QueryTableModel(db::RowSource& rows, QVector<QueryColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), source(rows), columns(std::move(columns)), shown(rows.allRows()),
      shownFields(fieldNames(rows)) {
    connect(&source, &db::RowSource::dataChanged, this, &QueryTableModel::reload);
    connect(&source, &db::RowSource::currentChanged, this, &QueryTableModel::reportCurrentRow);
}

void QueryTableModel::reload() {
    const QVector<db::Row>& now = source.allRows();
    const QStringList fields = fieldNames(source);
    // unchangedRows counts the leading rows equal in both lists: if shown has 5 rows, now has 7
    // and the first 3 match, it is 3.
    const auto firstChange = std::mismatch(shown.cbegin(), shown.cend(), now.cbegin(), now.cend());
    const int unchangedRows = int(firstChange.first - shown.cbegin());
    // A different first row means nothing carries over, so the model is reset. When shown is
    // empty, all the new rows arrive as an insertion instead.
    if (fields != shownFields || (unchangedRows == 0 && !shown.isEmpty())) {
        beginResetModel();
        shown = now;
        shownFields = fields;
        endResetModel();
    } else {
        tellChangesAfter(unchangedRows, now);
    }
    // The current row is sent after every reload, even one where nothing changed.
    emit currentRowChanged(source.recNo());
}

// With 5 rows before, 3 after and 2 unchanged, rows 3 to 4 are removed and row 2 is marked
// changed. With 3 before, 5 after and 3 unchanged, nothing is marked changed and rows 3 to 4 are
// inserted.
void QueryTableModel::tellChangesAfter(int unchangedRows, const QVector<db::Row>& now) {
    const int before = int(shown.size());
    const int after = int(now.size());
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        shown.resize(after);
        endRemoveRows();
    }
    const int kept = std::min(before, after);
    // Between notices shown is kept at the length the views have been told, so rowCount matches at
    // each signal.
    shown = now.mid(0, kept);
    if (unchangedRows < kept)
        emit dataChanged(index(unchangedRows, 0), index(kept - 1, columnCount() - 1));
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        shown = now;
        endInsertRows();
    }
}

void QueryTableModel::reportCurrentRow() {
    // A current row beyond the rows the views know is held back until reload reports it. -1 still
    // passes this check.
    if (source.recNo() < shown.size())
        emit currentRowChanged(source.recNo());
}

QVariant QueryTableModel::fieldValue(int row, const QString& field) const {
    const int column = source.fieldIndex(field);
    // Reads the source's rows, not shown, so the cells show pending changes too.
    if (column < 0 || row < 0 || row >= source.recordCount())
        return {};
    return source.allRows().at(row).at(column);
}

QVariant QueryTableModel::shownValue(const QueryColumn& column, int row) const {
    const QVariant value = fieldValue(row, column.field);
    const auto coded = std::find_if(column.captions.cbegin(), column.captions.cend(),
                                    [&value](const CodeCaption& entry) { return entry.code == value; });
    return coded == column.captions.cend() ? value : QVariant(coded->caption);
}

int QueryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shown.size());
}

int QueryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns.size());
}

QVariant QueryTableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const QueryColumn& column = columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return shownValue(column, index.row());
    case Qt::TextAlignmentRole:
        return column.alignment.toInt();
    default:
        return {};
    }
}

QVariant QueryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and out-of-range sections are left to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return columns.at(section).title;
    case Qt::TextAlignmentRole:
        return columns.at(section).titleAlignment.toInt();
    default:
        return {};
    }
}

Qt::ItemFlags QueryTableModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void followCurrentRow(QAbstractItemView& view, QueryTableModel& model) {
    view.setModel(&model);
    QObject::connect(&model, &QueryTableModel::currentRowChanged, &view, [&view, &model](int row) {
        // The view keeps its column, or column 0 if it has none. For row -1 the index is invalid,
        // so the view is left with no current row.
        view.setCurrentIndex(model.index(row, std::max(view.currentIndex().column(), 0)));
    });
    QObject::connect(view.selectionModel(), &QItemSelectionModel::currentRowChanged, &model,
                     [&model](const QModelIndex& current) {
                         db::RowSource& rows = model.rows();
                         // Moving only to a different row breaks the loop with the signal above. A
                         // source that cannot move is left as it is.
                         if (current.isValid() && current.row() != rows.recNo() && rows.canMove())
                             rows.moveTo(current.row());
                     });
}
