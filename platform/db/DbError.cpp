/*
 * Builds DbError values from a Firebird status, with the formatted text as message and the gds
 * codes pulled from its error vector. connectionLost then checks those codes against a fixed list
 * of network and shutdown codes.
 */
#include "platform/db/DbError.h"

#include "platform/db/FbHandle_p.h"
#include "platform/db/StatusError_p.h"

#include <firebird/Interface.h>
#include <iberror.h>

#include <algorithm>
#include <array>

namespace db {
namespace {

// Refused, rejected, unreachable, unknown for the moment, timed out or broken: the server could not be
// reached, which the recovery rules treat alike.
constexpr std::array lostConnectionCodes = {
    isc_network_error,        isc_net_read_err,        isc_net_write_err,
    isc_lost_db_connection,   isc_conn_lost,           isc_shutdown,
    isc_att_shutdown,         isc_shutinprog,          isc_net_connect_err,
    isc_net_init_error,       isc_bad_db_handle,       isc_net_event_connect_err,
    isc_net_event_listen_err, isc_connect_reject,      isc_unavailable,
    isc_net_lookup_err,       isc_net_server_shutdown, isc_net_event_connect_timeout};

// Each entry is a kind followed by its arguments. Only isc_arg_gds values are kept, and a null
// vector yields no codes.
std::vector<long> gdsCodes(const intptr_t* vector) {
    std::vector<long> codes;
    while (vector && *vector != isc_arg_end) {
        const intptr_t kind = vector[0];
        if (kind == isc_arg_gds)
            codes.push_back(static_cast<long>(vector[1]));
        // A cstring argument takes two slots (length, then pointer), so it skips three; every
        // other kind skips two.
        vector += (kind == isc_arg_cstring) ? 3 : 2;
    }
    return codes;
}

QString formatted(const Firebird::IStatus* status) {
    std::array<char, 2048> buffer{};
    // One byte less than the zero-filled buffer, so the text stays terminated even when cut.
    util()->formatStatus(buffer.data(), buffer.size() - 1, const_cast<Firebird::IStatus*>(status));
    return QString::fromLocal8Bit(buffer.data()).trimmed();
}

} // namespace

DbError::DbError(const QString& message, std::vector<long> codes)
    : AppError(message), errorCodes(std::move(codes)) {}

// False when no codes were recorded.
bool DbError::connectionLost() const {
    return std::any_of(errorCodes.begin(), errorCodes.end(), [](long code) {
        return std::find(lostConnectionCodes.begin(), lostConnectionCodes.end(), code) !=
               lostConnectionCodes.end();
    });
}

namespace detail {

DbError errorFromStatus(const Firebird::IStatus* status) {
    return DbError(formatted(status), gdsCodes(const_cast<Firebird::IStatus*>(status)->getErrors()));
}

} // namespace detail

} // namespace db
