#include "platform/db/FbHandle_p.h"

#include <ibase.h>

namespace db {

namespace {

// The client library answers SIGINT and SIGTERM by shutting every connection down, which the
// program would take for a lost network while it goes on running. The program handles those
// signals itself and ends in order, so the library's own shutdown on a signal is refused.
int refuseShutdownOnSignal(const int reason, const int, void*) {
    return reason == fb_shutrsn_signal ? 1 : 0;
}

Firebird::IMaster* initialisedMaster() {
    Firebird::IMaster* instance = Firebird::fb_get_master_interface();
    ISC_STATUS_ARRAY status{};
    fb_shutdown_callback(status, refuseShutdownOnSignal, fb_shut_confirmation, nullptr);
    return instance;
}

} // namespace

Firebird::IMaster* master() {
    static Firebird::IMaster* const instance = initialisedMaster();
    return instance;
}

Firebird::IUtil* util() {
    static Firebird::IUtil* const instance = master()->getUtilInterface();
    return instance;
}

} // namespace db
