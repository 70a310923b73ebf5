/*
 * Copies a file over another through QSaveFile, so the target is replaced by a rename only after
 * the whole copy is written. The copy then gets read, write and execute for the owner and read and
 * execute for group and others, and the source's modification time is restored. Every failing step
 * throws AppError through fail, with the path and the system's reason.
 */
#include "platform/os/ReplaceFile.h"

#include "platform/base/AppError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Copies 1 MiB at a time, so a large file never sits whole in memory.
constexpr qint64 chunkSize = 1 << 20;

const QFileDevice::Permissions programPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
    QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

[[noreturn]] void fail(const QString& path, const QString& reason) {
    throw AppError(QStringLiteral("%1: %2").arg(path, reason));
}

void copyContent(QFile& from, QSaveFile& to) {
    while (!from.atEnd()) {
        const QByteArray chunk = from.read(chunkSize);
        // read returns an empty array both at the end of the file and on an error, so only the
        // error state tells the two apart.
        if (chunk.isEmpty() && from.error() != QFileDevice::NoError)
            fail(from.fileName(), from.errorString());
        if (to.write(chunk) != chunk.size())
            fail(to.fileName(), to.errorString());
    }
}

} // namespace

void replaceFileWithCopy(const QString& source, const QString& target) {
    QFile from(source);
    if (!from.open(QIODevice::ReadOnly))
        fail(source, from.errorString());
    const QDateTime modified = QFileInfo(source).lastModified();

    QSaveFile to(target);
    if (!to.open(QIODevice::WriteOnly))
        fail(target, to.errorString());
    copyContent(from, to);
    if (!to.commit())
        fail(target, to.errorString());

    QFile copied(target);
    if (!copied.setPermissions(programPermissions))
        fail(target, copied.errorString());
    // Qt sets file times only on an open file; Append opens it without truncating the committed
    // copy.
    if (!copied.open(QIODevice::Append) || !copied.setFileTime(modified, QFileDevice::FileModificationTime))
        fail(target, copied.errorString());
}
