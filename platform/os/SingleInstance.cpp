#include "platform/os/SingleInstance.h"

#include <QDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString lockFilePath(const QString& name) {
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty() && QDir(runtimeDir).exists())
        return runtimeDir + "/" + name + ".lock";
    return QDir::tempPath() + "/" + name + "-" + QString::number(getuid()) + ".lock";
}

// The descriptor that holds the lock, open until the process ends.
class HeldLock {
public:
    explicit HeldLock(int descriptor) : fd(descriptor) {}
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock() { close(fd); }

private:
    int fd;
};

} // namespace

bool VerificarInstanciaAnterior(const QString& name) {
    const int fd =
        open(QFile::encodeName(lockFilePath(name)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return true;
    }
    static const HeldLock held(fd);
    return false;
}
