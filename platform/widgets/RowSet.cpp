#include "platform/widgets/RowSet.h"

RowSet::RowSet(const QString& name, QObject* parent) : RowSource(parent) {
    setObjectName(name);
}

void RowSet::loadFrom(const db::Query& query) {
    fieldInfo = query.fields();
    loaded = query.allRows();
    isActive = true;
    applyFilter();
}

void RowSet::close() {
    fieldInfo.clear();
    loaded.clear();
    shown.clear();
    isActive = false;
    current = -1;
    emit dataChanged();
}

void RowSet::setFilter(const QString& newExpression, Filter newFilter) {
    const bool changed = newExpression != expression;
    expression = newExpression;
    filter = std::move(newFilter);
    if (filtered && changed)
        applyFilter();
}

void RowSet::setFiltered(bool on) {
    if (on == filtered)
        return;
    filtered = on;
    applyFilter();
}

void RowSet::applyFilter() {
    if (!filtered || !filter) {
        shown = loaded;
    } else {
        shown.clear();
        for (const db::Row& row : std::as_const(loaded)) {
            if (filter(row, *this))
                shown.append(row);
        }
    }
    current = -1;
    emit dataChanged();
    first();
}

void RowSet::setCurrent(int row) {
    current = row;
    emit currentChanged();
    if (pauses == 0)
        emit afterScroll();
}

void RowSet::moveTo(int row) {
    if (row >= 0 && row < shown.size() && row != current)
        setCurrent(row);
}

void RowSet::first() {
    if (!shown.isEmpty())
        setCurrent(0);
}

void RowSet::last() {
    if (!shown.isEmpty())
        setCurrent(int(shown.size()) - 1);
}

bool RowSet::locate(const QString& field, const QVariant& value) {
    const int column = fieldIndex(field);
    for (int row = 0; column >= 0 && row < shown.size(); ++row) {
        if (shown[row][column] == value) {
            setCurrent(row);
            return true;
        }
    }
    return false;
}
