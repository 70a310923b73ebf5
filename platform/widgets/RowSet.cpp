/*
 * Holds fields and rows copied from another row source, plus a current row index. Every move goes
 * through setCurrent, which emits currentChanged and, while no pause is open, afterScroll.
 */
#include "platform/widgets/RowSet.h"

RowSet::RowSet(const QString& name, QObject* parent) : RowSource(parent) {
    setObjectName(name);
}

void RowSet::loadFrom(const db::RowSource& source) {
    fieldInfo = source.fields();
    rows = source.allRows();
    isActive = true;
    // The current row is cleared before dataChanged, so listeners never see an old row number
    // against new rows; first then stands on row 0 if there is one.
    current = -1;
    emit dataChanged();
    first();
}

void RowSet::close() {
    fieldInfo.clear();
    rows.clear();
    isActive = false;
    current = -1;
    emit dataChanged();
}

void RowSet::setCurrent(int row) {
    current = row;
    emit currentChanged();
    if (pauses == 0)
        emit afterScroll();
}

void RowSet::moveTo(int row) {
    // A row out of range, or the row already current, sends no signals.
    if (row >= 0 && row < rows.size() && row != current)
        setCurrent(row);
}

void RowSet::first() {
    if (!rows.isEmpty())
        setCurrent(0);
}

bool RowSet::locate(const QString& field, const QVariant& value) {
    const int column = fieldIndex(field);
    // An unknown field, index -1, ends the loop at once; otherwise the first matching row becomes
    // current.
    for (int row = 0; column >= 0 && row < rows.size(); ++row) {
        if (rows[row][column] == value) {
            setCurrent(row);
            return true;
        }
    }
    return false;
}
