#pragma once

#include "platform/db/FbHandle_p.h"
#include "platform/db/StatementData.h"

#include <QStringList>

namespace db {

// Statement text with ":NAME" parameters, turned into what the server understands.
struct ParsedSql {
    QString text;           // with every parameter replaced by "?"
    QStringList paramNames; // upper case, in order of appearance, repeated where repeated
};
ParsedSql parseNamedParameters(const QString& sql);

// A statement prepared once per attachment and run with bound values.
class Statement {
public:
    void setSql(const QString& sql);
    const QStringList& paramNames() const { return parsed.paramNames; }

    // Runs inside detail::Access::run. A select fetches every row; other statements give
    // the row of their RETURNING clause, if any.
    StatementResult execute(Firebird::ThrowStatusWrapper* status, Firebird::IAttachment* attachment,
                            Firebird::ITransaction* transaction, unsigned generation,
                            const ParamLookup& param);
    void prepare(Firebird::ThrowStatusWrapper* status, Firebird::IAttachment* attachment,
                 Firebird::ITransaction* transaction, unsigned generation);
    bool isPrepared(unsigned generation) const { return statement && preparedGeneration == generation; }
    bool isSelect() const { return selectStatement; }
    // A select without a lock: it can run in a read-only transaction.
    bool onlyReads() const { return selectStatement && !locksRows; }

private:
    QString sqlText;
    ParsedSql parsed;
    FbHandle<Firebird::IStatement> statement;
    unsigned preparedGeneration = 0;
    bool selectStatement = false;
    bool locksRows = false;
};

} // namespace db
