#pragma once

#include "platform/db/Connection.h"

namespace db {

// A read-committed transaction that starts by itself when a statement needs one.
class Transaction {
public:
    enum class Ending {
        Explicit,       // stays open until the code commits or rolls back
        AfterStatement, // commits by itself when the statement that started it has finished
    };

    Transaction(Connection& connection, Ending ending);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    Connection& connection() const { return conn; }
    bool endsAfterStatement() const { return ending == Ending::AfterStatement; }
    bool active() const;
    void start();
    void commit();
    void rollback();

    // For code running inside Connection::run: the transaction handle, started when needed.
    Firebird::ITransaction* use(Firebird::ThrowStatusWrapper* status, Firebird::IAttachment* attachment);
    // Marks that the transaction holds changes that only a commit makes permanent.
    void noteWrite() { holdsWrites = true; }
    // Ends an AfterStatement transaction inside the operation that used it.
    void finishStatement(Firebird::ThrowStatusWrapper* status);

private:
    void end(bool keep);

    Connection& conn;
    Ending ending;
    FbHandle<Firebird::ITransaction> handle;
    unsigned generation = 0;
    bool holdsWrites = false;
};

} // namespace db
