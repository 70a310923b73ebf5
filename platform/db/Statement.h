#pragma once

#include "platform/db/FbHandle.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

namespace db {

struct FieldInfo {
    QString name;
    unsigned sqlType = 0;
    int subType = 0;
};

using Row = QVector<QVariant>;

struct StatementResult {
    QVector<FieldInfo> fields;
    QVector<Row> rows;
};

// Statement text with ":NAME" parameters, turned into what the server understands.
struct ParsedSql {
    QString text;           // with every parameter replaced by "?"
    QStringList paramNames; // upper case, in order of appearance, repeated where repeated
};
ParsedSql parseNamedParameters(const QString& sql);

// A statement prepared once per attachment and run with bound values.
// Values are QVariant: null, int, qlonglong, double, bool, QString, QByteArray, QDate, QTime, QDateTime.
class Statement {
public:
    using ParamLookup = std::function<QVariant(const QString& name)>;

    void setSql(const QString& sql);
    const QStringList& paramNames() const { return parsed.paramNames; }

    // Runs inside Connection::run. A select fetches every row; other statements give
    // the row of their RETURNING clause, if any.
    StatementResult execute(Firebird::ThrowStatusWrapper* status, Firebird::IAttachment* attachment,
                            Firebird::ITransaction* transaction, unsigned generation,
                            const ParamLookup& param);
    bool isSelect() const { return selectStatement; }

private:
    void prepare(Firebird::ThrowStatusWrapper* status, Firebird::IAttachment* attachment,
                 Firebird::ITransaction* transaction, unsigned generation);

    QString sqlText;
    ParsedSql parsed;
    FbHandle<Firebird::IStatement> statement;
    unsigned preparedGeneration = 0;
    bool selectStatement = false;
};

} // namespace db
