/*
 * Holds a statement's whole result in memory together with a current row and an edit state.
 * runStatement is the one route to the server: it takes a Statement from the query's cache,
 * freezes the parameter values and runs through detail::Access::run; open, execSql, merge,
 * drawGenerator and post all go through it. A change runs append or edit, then setValue, then post
 * or cancel; originalRow holds the row as it was, for the OLD_ parameters and for cancel. Moves
 * emit currentChanged and afterScroll, and row changes emit dataChanged.
 */
#include "platform/db/Query.h"

#include "platform/db/Access_p.h"
#include "platform/db/Statement_p.h"

#include <algorithm>

namespace db {
namespace {

using Firebird::IAttachment;
using Firebird::ITransaction;
using Firebird::ThrowStatusWrapper;
using Need = detail::Access::Need;

// A statement that only reads runs in a read-only transaction; preparing it tells which it is.
ITransaction* transactionFor(Statement& statement, bool writes, Transaction& transaction,
                             ThrowStatusWrapper* status, IAttachment* attachment, unsigned generation) {
    // Only a prepared statement can tell whether it only reads, so a reading statement is prepared
    // first in a read transaction; a writing one skips this and always asks for a write
    // transaction.
    if (!writes && !statement.isPrepared(generation))
        statement.prepare(status, attachment,
                          detail::Access::use(transaction, status, attachment, Need::Read), generation);
    // A SELECT that only reads gets Need::Read; a statement run with writes false that the server
    // does not class as read-only still gets Need::Write.
    const bool reads = !writes && statement.onlyReads();
    return detail::Access::use(transaction, status, attachment, reads ? Need::Read : Need::Write);
}

// Ascending with nulls first, as the server sorts.
bool sortsBefore(const Row& left, const Row& right, const QVector<int>& columns) {
    for (const int column : columns) {
        const QVariant& a = left[column];
        const QVariant& b = right[column];
        // Both null counts as equal on this column and the next one decides; one null sorts that
        // row first.
        if (a.isNull() || b.isNull()) {
            if (a.isNull() != b.isNull())
                return a.isNull();
            continue;
        }
        const QPartialOrdering order = QVariant::compare(a, b);
        // Values that cannot be compared give Unordered, which ends the comparison with "not
        // before".
        if (order != QPartialOrdering::Equivalent)
            return order == QPartialOrdering::Less;
    }
    // Rows equal on every sort column give false, so upper_bound puts a merged row after its
    // equals.
    return false;
}

} // namespace

Query::Query(Connection& connection, Transaction& transaction, const QString& name, QObject* parent)
    : RowSource(parent), conn(connection), queryTransaction(transaction), queryName(name),
      statements(std::make_unique<PreparedStatements>()) {
    // RowSource::value names the query by its objectName in its error messages.
    setObjectName(name);
}

Query::~Query() = default;

void Query::setParam(const QString& name, const QVariant& value) {
    // Names are kept upper-case, as parseNamedParameters upper-cases the names it finds:
    // setParam("id", …) is found by :Id.
    params.insert(name.toUpper(), value);
}

StatementResult Query::runStatement(const QStringList& text, Transaction& transaction,
                                    const ParamLookup& param, bool writes, const QVariant& insertedKey) {
    Statement& statement = statements->forText(text.join('\n'));
    // A repeat after a reconnection binds exactly the values of the attempt that failed, whatever
    // became of the rows while the connection was down.
    QMap<QString, QVariant> bound;
    // Each name is looked up once per runStatement call and the same value is reused on every
    // attempt, since bound lives outside the attempts.
    const ParamLookup frozen = [&](const QString& name) {
        auto value = bound.find(name);
        if (value == bound.end())
            value = bound.insert(name, param(name));
        return *value;
    };
    StatementResult result;
    detail::Access::DoneCheck alreadyStored;
    // The stored-row check exists only for an insert with a key and a single-row re-read;
    // otherwise alreadyStored stays empty.
    if (!insertedKey.isNull() && !updateStatements.fetchRowSql.isEmpty()) {
        // The new row as the database holds it, through the single-row re-read.
        alreadyStored = [&](ThrowStatusWrapper* status, IAttachment* attachment) {
            Statement& fetch = statements->forText(updateStatements.fetchRowSql.join('\n'));
            auto* handle = transactionFor(fetch, false, transaction, status, attachment, conn.generation());
            detail::Access::countStatement(conn);
            StatementResult stored =
                fetch.execute(status, attachment, handle, conn.generation(), [&](const QString& name) {
                    // The re-read binds only OLD_ plus the key field, to the new key; every other
                    // parameter reads as null.
                    return name == "OLD_" + keyField ? insertedKey : QVariant();
                });
            detail::Access::finishStatement(transaction, status);
            // No row means the insert did not reach the database; a found row becomes the result,
            // as the insert's own result would have been.
            if (stored.rows.isEmpty())
                return false;
            result = std::move(stored);
            return true;
        };
    }
    detail::Access::run(
        conn, this,
        [&](ThrowStatusWrapper* status, IAttachment* attachment) {
            auto* handle =
                transactionFor(statement, writes, transaction, status, attachment, conn.generation());
            detail::Access::countStatement(conn);
            result = statement.execute(status, attachment, handle, conn.generation(), frozen);
            // Any statement run as a write, or that is not a select, marks the transaction as
            // written to.
            if (writes || !statement.isSelect())
                transaction.noteWrite();
            detail::Access::finishStatement(transaction, status);
        },
        Connection::OnLoss::Ask, alreadyStored);
    return result;
}

// The rows read so far stay until the new ones are in, so that views change once; a failed
// statement leaves the query closed.
bool Query::runOwnStatement(bool writes, Transaction& transaction) {
    const auto lookup = [this](const QString& name) { return params.value(name); };
    StatementResult result;
    try {
        result = runStatement(sql, transaction, lookup, writes);
    } catch (...) {
        // A failed statement clears the rows and fields and emits dataChanged if the query was
        // open, then passes the error on.
        close();
        throw;
    }
    // Taken before clear, so the caller knows whether views held rows: execSql emits dataChanged
    // only then, while open always emits it.
    const bool wasActive = active();
    clear();
    fieldInfo = std::move(result.fields);
    rows = std::move(result.rows);
    return wasActive;
}

void Query::open(OpenOn on) {
    open(queryTransaction, on);
}

void Query::open(Transaction& transaction, OpenOn on) {
    runOwnStatement(false, transaction);
    currentState = State::Browse;
    emit dataChanged();
    if (on == OpenOn::Last)
        last();
    else
        first();
}

void Query::execSql() {
    if (runOwnStatement(true, queryTransaction))
        emit dataChanged();
}

void Query::merge(const QStringList& text, Transaction& transaction, const QStringList& sortFields) {
    // Only Browse is accepted, so a row pending in Edit or Insert is never overwritten by merged
    // rows.
    if (currentState != State::Browse)
        throw DbError(QString("%1: a tabela não está aberta para leitura").arg(queryName));
    const auto lookup = [this](const QString& name) { return params.value(name); };
    const StatementResult result = runStatement(text, transaction, lookup, false);
    QVector<int> resultColumns;
    for (const FieldInfo& field : fieldInfo) {
        const auto found = std::find_if(result.fields.begin(), result.fields.end(),
                                        [&](const FieldInfo& other) { return other.name == field.name; });
        // Maps each query column to the result column of the same exact name, or -1: query fields
        // ID, NAME, CITY against a result of NAME, ID give [1, 0, -1], and CITY stays null in
        // merged rows.
        resultColumns.append(found == result.fields.end() ? -1 : int(found - result.fields.begin()));
    }
    QVector<int> sortColumns;
    for (const QString& field : sortFields)
        sortColumns.append(requireField(field));
    // A missing sort field or key field throws here, after the statement ran but before any row is
    // placed.
    const int keyColumn = requireField(keyField);
    for (const Row& fetched : result.rows) {
        Row row(fieldInfo.size());
        for (int column = 0; column < row.size(); ++column) {
            if (resultColumns[column] >= 0)
                row[column] = fetched.value(resultColumns[column]);
        }
        placeRow(std::move(row), keyColumn, sortColumns);
    }
    emit dataChanged();
    // The current row becomes the last row held, which need not be a merged one.
    last();
}

void Query::placeRow(Row row, int keyColumn, const QVector<int>& sortColumns) {
    // The held version is removed first, so the new one is placed by its own, possibly changed,
    // sort values.
    const auto held = std::find_if(rows.begin(), rows.end(),
                                   [&](const Row& other) { return other[keyColumn] == row[keyColumn]; });
    if (held != rows.end())
        rows.erase(held);
    // upper_bound assumes the rows are already ordered by the sort columns, as the query's
    // statement returned them.
    const auto place = std::upper_bound(rows.begin(), rows.end(), row, [&](const Row& a, const Row& b) {
        return sortsBefore(a, b, sortColumns);
    });
    rows.insert(place, std::move(row));
}

void Query::close() {
    const bool wasActive = active();
    clear();
    if (wasActive)
        emit dataChanged();
}

// Emits nothing; each caller decides whether views must hear of it.
void Query::clear() {
    rows.clear();
    fieldInfo.clear();
    originalRow.clear();
    currentState = State::Inactive;
    current = -1;
    atEnd = atBeginning = true;
}

void Query::setCurrent(int row) {
    current = row;
    // Both flags become true only with no rows; first and last set their own flag again
    // afterwards.
    atEnd = rows.isEmpty();
    atBeginning = rows.isEmpty();
    emit currentChanged();
    emit afterScroll();
}

void Query::first() {
    setCurrent(rows.isEmpty() ? -1 : 0);
    // setCurrent has just cleared this flag for a non-empty query, so it is set again here.
    atBeginning = true;
}

void Query::last() {
    setCurrent(int(rows.size()) - 1);
    atEnd = true;
}

void Query::next() {
    // On the last row, next only sets eof and emits nothing: with 3 rows and current 2, 3 >= 3
    // leaves current at 2.
    if (current + 1 >= rows.size()) {
        atEnd = true;
        return;
    }
    setCurrent(current + 1);
}

void Query::prior() {
    // Likewise on the first row, or with no current row at all, only bof is set.
    if (current <= 0) {
        atBeginning = true;
        return;
    }
    setCurrent(current - 1);
}

void Query::moveTo(int row) {
    // A row outside 0..size-1 is ignored without a signal.
    if (row >= 0 && row < rows.size())
        setCurrent(row);
}

bool Query::locate(const QString& field, const QVariant& value) {
    const int column = requireField(field);
    for (int row = 0; row < rows.size(); ++row) {
        // The first row whose value equals the given one under QVariant's == becomes current.
        if (rows[row][column] == value) {
            setCurrent(row);
            return true;
        }
    }
    return false;
}

int Query::requireField(const QString& field) const {
    const int index = fieldIndex(field);
    if (index < 0)
        throw DbError(QString("%1: campo '%2' não encontrado").arg(queryName, field));
    return index;
}

void Query::setValue(const QString& field, const QVariant& value) {
    if (currentState != State::Edit && currentState != State::Insert)
        throw DbError(QString("%1: a tabela não está em edição").arg(queryName));
    // The current row changes in place; views hear of it only on post or cancel.
    rows[current][requireField(field)] = value;
}

QVariant Query::drawGenerator() {
    // The generator runs in the update transaction when one is set, as the write-back statements
    // do.
    Transaction& transaction = updateTransaction ? *updateTransaction : queryTransaction;
    const StatementResult result = runStatement(generatorSql, transaction, {}, false);
    // The first column of the first row; a statement that gives no row gives null.
    return result.rows.isEmpty() ? QVariant() : result.rows.first().first();
}

// A new row at the end, in insert state and current, with the generator's value drawn; the
// views are not told yet.
void Query::addNewRow() {
    if (!active())
        throw DbError(QString("%1: a tabela não está aberta").arg(queryName));
    Row row(fieldInfo.size());
    // The generator is drawn before the row is added, so a failure here leaves the rows untouched.
    if (!generatorSql.isEmpty())
        row[requireField(generatorField)] = drawGenerator();
    rows.append(row);
    // A new row has an all-null original, so every OLD_ parameter of the insert reads null.
    originalRow = Row(fieldInfo.size());
    currentState = State::Insert;
    // The current row is set without signals; append signals afterwards, and insert only after the
    // row is stored.
    current = int(rows.size()) - 1;
}

void Query::append() {
    addNewRow();
    setCurrent(current);
    emit dataChanged();
}

void Query::insert(const QMap<QString, QVariant>& values) {
    const int before = current;
    addNewRow();
    try {
        for (auto value = values.begin(); value != values.end(); ++value)
            setValue(value.key(), value.value());
        post();
    } catch (...) {
        // The state is still Insert when post did not complete: the added row goes and current
        // returns to where it was, clamped to the rows left, or -1 when there was none.
        if (currentState == State::Insert) {
            rows.removeAt(current);
            originalRow.clear();
            currentState = State::Browse;
            current = std::min(before, int(rows.size()) - 1);
        }
        throw;
    }
    // Views hear of the move once, with the row already stored.
    setCurrent(current);
}

void Query::edit() {
    if (current < 0)
        throw DbError(QString("%1: não há registro para alterar").arg(queryName));
    // The snapshot feeds the OLD_ parameters of the modify statement and is what cancel restores.
    originalRow = rows[current];
    currentState = State::Edit;
}

QVariant Query::writeBackParam(const QString& name) const {
    const bool isNew = name.startsWith("NEW_");
    const bool isOld = name.startsWith("OLD_");
    if (!isNew && !isOld)
        return params.value(name);
    // The prefix is cut off to find the column: NEW_NAME reads column NAME; a name matching no
    // column reads null.
    const int column = fieldIndex(name.mid(4));
    if (column < 0)
        return {};
    // originalRow.value gives null for a column it lacks, as when no snapshot was taken.
    return isNew ? rows[current][column] : originalRow.value(column);
}

void Query::applyReturned(const StatementResult& result) {
    if (result.rows.isEmpty())
        return;
    // Only the first returned row is used, copied into the current row by column name; returned
    // columns the query lacks are dropped.
    for (int i = 0; i < result.fields.size(); ++i) {
        const int column = fieldIndex(result.fields[i].name);
        if (column >= 0)
            rows[current][column] = result.rows.first()[i];
    }
}

void Query::post() {
    if (currentState != State::Edit && currentState != State::Insert)
        return;
    const QStringList& text =
        currentState == State::Insert ? updateStatements.insertSql : updateStatements.modifySql;
    Transaction& transaction = updateTransaction ? *updateTransaction : queryTransaction;
    const auto lookup = [this](const QString& name) { return writeBackParam(name); };
    // A new row's key is drawn before the insert: if the link fails after the server stored the
    // row, the repeat finds it stored and does not insert it twice.
    const QVariant insertedKey =
        currentState == State::Insert ? writeBackParam("NEW_" + keyField) : QVariant();
    applyReturned(runStatement(text, transaction, lookup, true, insertedKey));
    // Reached only when the write succeeded; on a throw the state stays Edit or Insert and the
    // changes are kept.
    currentState = State::Browse;
    originalRow.clear();
    emit dataChanged();
}

void Query::cancel() {
    if (currentState == State::Insert) {
        // The new row goes and current is clamped: removing the last of 3 rows at index 2 leaves
        // current at 1, and removing the only row leaves -1.
        rows.removeAt(current);
        currentState = State::Browse;
        setCurrent(std::min(current, int(rows.size()) - 1));
    } else if (currentState == State::Edit) {
        // The snapshot taken by edit puts back every field of the row.
        rows[current] = originalRow;
        currentState = State::Browse;
    }
    originalRow.clear();
    emit dataChanged();
}

} // namespace db
