#include "tst_update_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <stdexcept>

namespace updatetest {

namespace {

constexpr int toolTimeoutMs = 30000;

[[noreturn]] void fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

void runTool(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(toolTimeoutMs)) {
        tool.kill();
        tool.waitForFinished(toolTimeoutMs);
        fail(program + " did not finish: " + tool.errorString());
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        fail(program + " failed: " + QString::fromLocal8Bit(tool.readAllStandardError()));
    }
}

QByteArray versionSection(const QString& version) {
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        fail("not a four-part version: " + version);
    }
    QByteArray section(8, '\0');
    for (int i = 0; i < 4; ++i) {
        qToLittleEndian<quint16>(parts[i].toUShort(), section.data() + 2 * i);
    }
    return section;
}

} // namespace

QString programFolder() {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

void clearProgramFolder() {
    QDir folder(programFolder());
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.fileName() == self) {
            continue;
        }
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                 : folder.remove(entry.fileName());
        if (!removed) {
            fail("cannot remove " + entry.filePath());
        }
    }
}

QString builtProgram() {
    return QStringLiteral(QUOLLA_UPDATE_TEST_PROGRAM);
}

void writeProgram(const QString& path, const QString& version, const QString& source) {
    QFile::remove(path);
    if (!QFile::copy(source, path)) {
        fail("cannot copy the test program to " + path);
    }
    QTemporaryDir scratch;
    const QString sectionFile = scratch.filePath(QStringLiteral("version.bin"));
    writeFile(sectionFile, versionSection(version));
    runTool(QStringLiteral("objcopy"), {"--update-section", ".quolla.version=" + sectionFile, path});
}

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        fail("cannot write " + path);
    }
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail("cannot read " + path);
    }
    return file.readAll();
}

void writeArchive(const QString& path, const QList<ArchiveEntry>& entries) {
    QStringList arguments{path};
    for (const ArchiveEntry& entry : entries) {
        arguments.append(entry.name + QLatin1Char('=') + entry.sourcePath);
    }
    QFile::remove(path);
    runTool(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(QUOLLA_UPDATE_MAKE_ZIP)} + arguments);
}

} // namespace updatetest
