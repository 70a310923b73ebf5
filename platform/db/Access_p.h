#pragma once

// The client library's side of the public classes, for the code of this folder only: their
// headers keep it out of sight, so nothing outside platform/db compiles against fbclient.

#include "platform/db/Connection.h"
#include "platform/db/FbHandle_p.h"
#include "platform/db/Transaction.h"

#include <functional>
#include <memory>

namespace db::detail {

class Access {
public:
    using Operation = std::function<void(Firebird::ThrowStatusWrapper*, Firebird::IAttachment*)>;
    // Asked before an operation is repeated after a reconnection: true when the failed attempt
    // took effect after all (its reply was lost with the link), so it must not run again.
    using DoneCheck = std::function<bool(Firebird::ThrowStatusWrapper*, Firebird::IAttachment*)>;

    // Runs an operation on the connection's attachment, recovering from a lost connection as
    // Connection describes.
    static void run(Connection& connection, QObject* initiator, const Operation& operation,
                    Connection::OnLoss onLoss = Connection::OnLoss::Ask, const DoneCheck& alreadyDone = {});

    // Runs a call into the client library on the connection's thread and waits for it. A call
    // still running after Connection::answerBound has its attachment cut, and fails as a lost
    // connection.
    using Attached = std::shared_ptr<Connection::Attachment>;
    static void runOnLane(Connection& connection,
                          const std::function<void(Firebird::ThrowStatusWrapper*)>& call,
                          const Attached& attached);

    // For code running inside run: the transaction's handle, started when needed, able to
    // write when the statement writes.
    enum class Need { Read, Write };
    static Firebird::ITransaction* use(Transaction& transaction, Firebird::ThrowStatusWrapper* status,
                                       Firebird::IAttachment* attachment, Need need);
    // Notes one statement sent to the server, for Connection::statementsRun.
    static void countStatement(Connection& connection) { ++connection.statementCount; }
    // Ends an AfterStatement transaction inside the operation that used it.
    static void finishStatement(Transaction& transaction, Firebird::ThrowStatusWrapper* status);
};

} // namespace db::detail
