/*
 * Keeps one running process per user and name by holding a non-blocking exclusive flock on a lock
 * file. lockFolder picks a folder that privateFolder confirms only this user can reach, and the
 * constructor opens and locks the file there. The lock lasts as long as the descriptor stays open.
 * Any failure other than the lock being held reaches the caller as an AppError built by lockError.
 */
#include "platform/os/SingleInstance.h"

#include "platform/base/AppError.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

AppError lockError(const QString& path, const QString& reason) {
    return AppError(QString("Não foi possível verificar se o Quolla Messenger já está aberto: o arquivo de "
                            "trava \"%1\" não pode ser usado (%2).")
                        .arg(path, reason));
}

// A folder that only this user can write: owned by us, not a symbolic link, no access for
// anyone else.
bool privateFolder(const QString& path) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link to a folder fails the S_ISDIR test.
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

bool writableFolder(const QString& path) {
    return access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

QString ownTemporaryFolder() {
    const QString path = QDir::tempPath() + "/quolla-" + QString::number(getuid());
    const QByteArray native = QFile::encodeName(path);
    // An existing folder is accepted here and then checked by privateFolder, which refuses one
    // that another user made.
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw lockError(path, systemError(errno));
    if (!privateFolder(path))
        throw lockError(path, "a pasta não pertence a este usuário ou outros usuários têm acesso a ela");
    return path;
}

} // namespace

QString SingleInstanceLock::lockFolder() {
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty() && privateFolder(runtimeDir) && writableFolder(runtimeDir))
        return runtimeDir;
    return ownTemporaryFolder();
}

SingleInstanceLock::SingleInstanceLock(const QString& name) {
    const QString path = lockFolder() + "/" + name + ".lock";
    const int descriptor =
        open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (descriptor < 0)
        throw lockError(path, systemError(errno));
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
        fd = descriptor;
        return;
    }
    const int error = errno;
    close(descriptor);
    // EWOULDBLOCK means another process holds the lock: this is no error, fd stays -1 and taken()
    // returns false.
    if (error != EWOULDBLOCK)
        throw lockError(path, systemError(error));
}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd >= 0)
        close(fd);
}

bool VerificarInstanciaAnterior(const QString& name) {
    // The lock is static, so only the first call's name is locked, and the lock is held until the
    // process exits; if the constructor throws, the next call tries again.
    static const SingleInstanceLock lock(name);
    return !lock.taken();
}
