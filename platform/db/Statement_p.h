#pragma once

#include "platform/db/FbHandle_p.h"
#include "platform/db/StatementData.h"

#include <QStringList>

#include <deque>
#include <memory>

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
    const QString& sql() const { return sqlText; }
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

// The last few statements a query ran, kept prepared: the scratch query goes back and forth
// between a handful of texts, and each new preparation costs the server a parse and a round trip.
class PreparedStatements {
public:
    // The statement for this text, most recently used first; the least recently used one goes
    // when a new text comes in and all places are taken.
    Statement& forText(const QString& text);

private:
    static constexpr std::size_t kept = 8;
    std::deque<std::unique_ptr<Statement>> recent;
};

} // namespace db
