/*
 * Keeps one Firebird transaction handle for a Connection and starts it only when a statement asks
 * through detail::Access::use: read-only for reads, writing for writes. Each handle is stamped
 * with the connection's generation, so a handle from before a reconnect counts as gone. In
 * AfterStatement mode, finishStatement commits after every statement. commit and rollback both go
 * through end inside detail::Access::run, and holdsWrites lets end report a commit that a dropped
 * connection lost. The destructor rolls back whatever is still active.
 */
#include "platform/db/Transaction.h"

#include "platform/db/Access_p.h"

#include <ibase.h>

#include <array>

namespace db {
namespace {

using Firebird::IAttachment;
using Firebird::ITransaction;
using Firebird::ThrowStatusWrapper;

// Both blocks ask for read committed with record versions and waiting on lock conflicts; they
// differ only in read versus write access.
constexpr std::array<unsigned char, 5> readCommittedWrite = {
    isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
constexpr std::array<unsigned char, 5> readCommittedRead = {
    isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};

} // namespace

struct Transaction::Handle {
    FbHandle<ITransaction> transaction;
};

Transaction::Transaction(Connection& connection, Ending ending)
    : conn(connection), ending(ending), handle(std::make_unique<Handle>()) {}

Transaction::~Transaction() {
    if (active()) {
        try {
            rollback();
        } catch (const std::exception&) {
            // A rollback that throws a std::exception does not escape the destructor; the handle
            // is dropped instead.
            handle->transaction.reset();
        }
    }
}

bool Transaction::active() const {
    // A handle taken before a reconnect belongs to a session the server has already ended, so the
    // generation must match as well.
    return handle->transaction && generation == conn.generation() && conn.connected();
}

ITransaction* detail::Access::use(Transaction& transaction, ThrowStatusWrapper* status,
                                  IAttachment* attachment, Need need) {
    FbHandle<ITransaction>& handle = transaction.handle->transaction;
    const bool writes = need == Need::Write;
    // A stale handle skips this branch and is replaced by the reset below.
    if (handle && transaction.generation == transaction.conn.generation()) {
        // A read-only handle serves a Need::Read statement as it is; a Need::Write statement first
        // commits it and then starts a writing one.
        if (transaction.writable || !writes)
            return handle.get();
        // A read-only transaction has nothing to keep: under read committed, ending it before
        // the writing one starts changes nothing that its statements saw.
        handle->commit(status);
        handle.forget();
    }
    const auto& parameters = writes ? readCommittedWrite : readCommittedRead;
    handle.reset(attachment->startTransaction(status, parameters.size(), parameters.data()));
    // end and active compare against this stamp to notice a reconnect.
    transaction.generation = transaction.conn.generation();
    transaction.writable = writes;
    // A fresh transaction holds no changes until noteWrite marks one.
    transaction.holdsWrites = false;
    return handle.get();
}

void detail::Access::finishStatement(Transaction& transaction, ThrowStatusWrapper* status) {
    FbHandle<ITransaction>& handle = transaction.handle->transaction;
    // Explicit transactions and calls with no open handle are left alone. Otherwise the commit
    // makes the next statement start a new transaction through use.
    if (transaction.ending != Transaction::Ending::AfterStatement || !handle)
        return;
    handle->commit(status);
    handle.forget();
    transaction.holdsWrites = false;
}

// Opens a writing transaction at once instead of waiting for the first statement.
void Transaction::start() {
    detail::Access::run(conn, nullptr, [this](ThrowStatusWrapper* status, IAttachment* attachment) {
        detail::Access::use(*this, status, attachment, detail::Access::Need::Write);
    });
}

void Transaction::commit() {
    end(true);
}

void Transaction::rollback() {
    end(false);
}

void Transaction::end(bool keep) {
    FbHandle<ITransaction>& transaction = handle->transaction;
    if (!transaction)
        return;
    detail::Access::run(conn, nullptr, [this, &transaction, keep](ThrowStatusWrapper* status, IAttachment*) {
        if (!transaction)
            return;
        if (generation != conn.generation()) {
            // The connection dropped under this transaction: the server has undone it.
            transaction.reset();
            // Only a requested commit of held writes is an error; a rollback, or a commit with
            // nothing written, ends quietly because the server's undo gives the same result.
            const bool lostWrites = holdsWrites && keep;
            holdsWrites = false;
            if (lostWrites)
                throw UnconfirmedCommit(
                    "A conexão com o banco de dados caiu antes da gravação ser confirmada; "
                    "as alterações não foram gravadas.");
            return;
        }
        if (keep)
            transaction->commit(status);
        else
            transaction->rollback(status);
        transaction.forget();
        holdsWrites = false;
    });
}

} // namespace db
