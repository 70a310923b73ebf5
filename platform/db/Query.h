#pragma once

#include "platform/db/RowSource.h"
#include "platform/db/Transaction.h"
#include "platform/db/WriteBack.h"

#include <QDateTime>
#include <QMap>
#include <QObject>

#include <memory>

namespace db {

class PreparedStatements;

using UpdateStatements = WriteBack;

// A statement with its rows held in memory: open fetches them all. Rows are browsed
// with a current row, changed with append/edit/post/cancel through write-back
// statements, and fields are read by name.
class Query : public RowSource {
    Q_OBJECT

public:
    enum class State { Inactive, Browse, Edit, Insert };

    Query(Connection& connection, Transaction& transaction, const QString& name, QObject* parent = nullptr);
    ~Query() override;

    // Statement text, as lines.
    QStringList sql;
    UpdateStatements updateStatements;
    // The write-back statements run here; the query's own transaction when not set.
    Transaction* updateTransaction = nullptr;
    // When set, starting a new row runs this statement, which draws a generator's next value,
    // and puts its one value into generatorField at once.
    QStringList generatorSql;
    QString generatorField;
    // The key column: the write-back statements find a row by :OLD_ plus this name.
    static inline const QString keyField = "ID";

    Transaction& transaction() const { return queryTransaction; }
    void setParam(const QString& name, const QVariant& value);
    void clearParams() { params.clear(); }

    // Where the current row is once the rows are in.
    enum class OpenOn { First, Last };
    void open(OpenOn on = OpenOn::First);
    // The same in another transaction, so that the statements of one step can share one.
    void open(Transaction& transaction, OpenOn on = OpenOn::First);
    void execSql();
    // Runs a statement that gives rows of the query's own columns, in the given transaction, and
    // takes them in: a row whose key the query holds replaces it, any other goes where the sort
    // columns place it (ascending, nulls first), as the query's own statement orders its rows.
    // Views hear of it once; the current row becomes the last.
    void merge(const QStringList& text, Transaction& transaction, const QStringList& sortFields);
    void close();
    bool active() const { return currentState != State::Inactive; }
    State state() const { return currentState; }

    bool isEmpty() const { return rows.isEmpty(); }
    bool eof() const { return atEnd; }
    bool bof() const { return atBeginning; }
    int recNo() const override { return current; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row) override;
    bool canMove() const override { return currentState == State::Browse; }
    bool locate(const QString& field, const QVariant& value);

    const QVector<FieldInfo>& fields() const override { return fieldInfo; }
    const QVector<Row>& allRows() const override { return rows; }

    bool isNull(const QString& field) const { return value(field).isNull(); }
    qlonglong asLargeInt(const QString& field) const { return value(field).toLongLong(); }
    QDateTime asDateTime(const QString& field) const { return value(field).toDateTime(); }
    void setValue(const QString& field, const QVariant& value);

    void append();
    void edit();
    void post();
    void cancel();
    // Appends a row with these values and writes it back, standing on it; views hear of it once,
    // stored. On a failure the query is left as it was.
    void insert(const QMap<QString, QVariant>& values);

private:
    int requireField(const QString& field) const;
    // Gives whether the query was open before.
    bool runOwnStatement(bool writes, Transaction& transaction);
    void placeRow(Row row, int keyColumn, const QVector<int>& sortColumns);
    void clear();
    void addNewRow();
    StatementResult runStatement(const QStringList& text, Transaction& transaction, const ParamLookup& param,
                                 bool writes, const QVariant& insertedKey = {});
    QVariant writeBackParam(const QString& name) const;
    void applyReturned(const StatementResult& result);
    void setCurrent(int row);
    QVariant drawGenerator();

    Connection& conn;
    Transaction& queryTransaction;
    QString queryName;
    QMap<QString, QVariant> params;
    std::unique_ptr<PreparedStatements> statements;
    QVector<FieldInfo> fieldInfo;
    QVector<Row> rows;
    Row originalRow;
    State currentState = State::Inactive;
    int current = -1;
    bool atEnd = true;
    bool atBeginning = true;
};

} // namespace db
