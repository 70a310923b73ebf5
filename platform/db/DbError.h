#pragma once

#include "platform/base/AppError.h"

#include <vector>

namespace db {

// A failure reported by the database or the client library.
class DbError : public AppError {
public:
    DbError(const QString& message, std::vector<long> errorCodes = {});

    const std::vector<long>& codes() const { return errorCodes; }
    // True when the failure means that the connection to the server is gone.
    bool connectionLost() const;

private:
    std::vector<long> errorCodes;
};

// A commit whose connection dropped before the server confirmed it: the writes may be stored or
// not, and only a look at the rows tells.
class UnconfirmedCommit : public DbError {
public:
    using DbError::DbError;
};

} // namespace db
