#include "platform/db/RowSource.h"

#include "platform/db/DbError.h"

namespace db {

int RowSource::fieldIndex(const QString& name) const {
    const QVector<FieldInfo>& all = fields();
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant RowSource::value(const QString& field) const {
    // Rows never loaded have no fields yet: they read as no row at all.
    if (fields().isEmpty())
        return {};
    const int column = fieldIndex(field);
    if (column < 0)
        throw DbError(QString("%1: campo '%2' não encontrado").arg(objectName(), field));
    const int row = recNo();
    if (row < 0 || row >= recordCount())
        return {};
    return allRows()[row][column];
}

} // namespace db
