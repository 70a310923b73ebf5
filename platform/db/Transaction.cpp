#include "platform/db/Transaction.h"

#include <ibase.h>

#include <array>

namespace db {
namespace {

using Firebird::IAttachment;
using Firebird::ITransaction;
using Firebird::ThrowStatusWrapper;

constexpr std::array<unsigned char, 5> readCommitted = {
    isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};

} // namespace

Transaction::Transaction(Connection& connection, Ending ending) : conn(connection), ending(ending) {}

Transaction::~Transaction() {
    if (active()) {
        try {
            rollback();
        } catch (const std::exception&) {
            handle.reset();
        }
    }
}

bool Transaction::active() const {
    return handle && generation == conn.generation() && conn.connected();
}

ITransaction* Transaction::use(ThrowStatusWrapper* status, IAttachment* attachment) {
    if (handle && generation == conn.generation())
        return handle.get();
    handle.reset(attachment->startTransaction(status, readCommitted.size(), readCommitted.data()));
    generation = conn.generation();
    holdsWrites = false;
    return handle.get();
}

void Transaction::finishStatement(ThrowStatusWrapper* status) {
    if (ending != Ending::AfterStatement || !handle)
        return;
    handle->commit(status);
    handle.forget();
    holdsWrites = false;
}

void Transaction::start() {
    conn.run(nullptr,
             [this](ThrowStatusWrapper* status, IAttachment* attachment) { use(status, attachment); });
}

void Transaction::commit() {
    end(true);
}

void Transaction::rollback() {
    end(false);
}

void Transaction::end(bool keep) {
    if (!handle)
        return;
    conn.run(nullptr, [this, keep](ThrowStatusWrapper* status, IAttachment*) {
        if (!handle)
            return;
        if (generation != conn.generation()) {
            // The connection dropped under this transaction: the server has undone it.
            handle.reset();
            const bool lostWrites = holdsWrites && keep;
            holdsWrites = false;
            if (lostWrites)
                throw DbError("A conexão com o banco de dados caiu antes da gravação ser confirmada; "
                              "as alterações não foram gravadas.");
            return;
        }
        if (keep)
            handle->commit(status);
        else
            handle->rollback(status);
        handle.forget();
        holdsWrites = false;
    });
}

} // namespace db
