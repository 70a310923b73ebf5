#pragma once

#include "platform/db/DbError.h"

#include <firebird/Interface.h>

namespace db::detail {

// The failure that a status vector of the client library reports.
DbError errorFromStatus(const Firebird::IStatus* status);

} // namespace db::detail
