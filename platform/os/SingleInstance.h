#pragma once

#include <QString>

// A name that one process of this user holds at a time, in a lock file of a folder that
// only this user can write. The kernel frees it when the process ends, even after a crash.
class SingleInstanceLock {
public:
    // Tries to take the name. Throws an AppError with a message for the user when the lock
    // file cannot be used for any reason other than another process holding it.
    explicit SingleInstanceLock(const QString& name);
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
    ~SingleInstanceLock();

    // False when another process holds the name.
    bool taken() const { return fd >= 0; }

    // $XDG_RUNTIME_DIR when it is usable, otherwise a folder of our own under the temporary
    // folder, made with mode 0700 and refused unless this user owns it with that mode.
    static QString lockFolder();

private:
    int fd = -1;
};

// True when another process of this user already holds the name: this copy must end.
// The first copy keeps the name for its whole life.
bool VerificarInstanciaAnterior(const QString& name);
