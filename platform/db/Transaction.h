#pragma once

#include "platform/db/Connection.h"

#include <memory>

namespace db {

// A read-committed transaction that starts by itself when a statement needs one. It starts
// read-only for a statement that only reads, which the server begins and ends at less cost, and
// gives way to a writing one at the first statement that writes.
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

    // Marks that the transaction holds changes that only a commit makes permanent.
    void noteWrite() { holdsWrites = true; }

private:
    friend class detail::Access;
    // The client library's handle of the transaction.
    struct Handle;

    void end(bool keep);

    Connection& conn;
    Ending ending;
    bool writable = false;
    std::unique_ptr<Handle> handle;
    unsigned generation = 0;
    bool holdsWrites = false;
};

} // namespace db
