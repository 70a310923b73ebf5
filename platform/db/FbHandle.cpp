#include "platform/db/FbHandle.h"

namespace db {

Firebird::IMaster* master() {
    static Firebird::IMaster* const instance = Firebird::fb_get_master_interface();
    return instance;
}

Firebird::IUtil* util() {
    static Firebird::IUtil* const instance = master()->getUtilInterface();
    return instance;
}

std::recursive_mutex& apiMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

} // namespace db
