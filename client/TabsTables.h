#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

class TTabs;

// The data module's connection, transactions and queries, set up with the client's
// write-back statements and generators. Only the data module works on them; the tests and
// benchmarks that check the database layer beneath its operations reach them through tablesOf.
struct TabsTables {
    explicit TabsTables(QObject* owner);

    db::Connection ConQuolla;
    db::Transaction TrTbUsuarios;
    db::Transaction TrTbMessages;
    db::Transaction TrTbParGlobais;
    db::Transaction TrTbAux1;
    db::Query TbUsuarios;
    db::Query TbMessages;
    db::Query TbParGlobais;
    db::Query TbAux1;
};

TabsTables& tablesOf(TTabs& tabs);
