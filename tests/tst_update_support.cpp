/*
 * Builds and reads back the fixtures of the update tests. writeDescribedFile writes "path=value"
 * descriptions as text files or as copies of a program whose version section objcopy rewrites.
 * writeDescribedArchive packs such files into a ZIP through a Python script. describeProgramFolder
 * reads the folder back in the same notation, so tests compare plain string lists. Every failure
 * goes through fail, which throws std::runtime_error. runUpdateAsLauncher replays the launcher's
 * order of calls on a TAtualizacaoFTP.
 */
#include "tst_update_support.h"

#include "platform/os/FileVersion.h"
#include "update/TAtualizacaoFTP.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <stdexcept>
#include <sys/stat.h>

namespace updatetest {

namespace {

// Bounds both the normal wait and the wait after kill for objcopy and the archive script.
constexpr int toolTimeoutMs = 30000;

[[noreturn]] void fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// After a timeout the process is killed and waited for again, so that it has ended before the
// QProcess object is destroyed.
void runTool(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(toolTimeoutMs)) {
        tool.kill();
        tool.waitForFinished(toolTimeoutMs);
        fail(program + " did not finish: " + tool.errorString());
    }
    // A crash or a non-zero exit is reported together with the tool's standard error.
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

// The trailing '/' lets callers append a relative name directly.
QString programFolder() {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

// Hidden and System entries are listed too, so dot files and broken links are removed as well. A
// link to a folder is removed as a link, which leaves its target alone.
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

// The old file is removed first because QFile::copy does not overwrite. objcopy's --update-section
// requires .quolla.version to exist in the source, so the source must already be a versioned
// program.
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

// Missing parent folders are created first. A short write counts as a failure.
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

// Each entry becomes a "name=sourcePath" argument to the script, which stores the source under
// that name.
void writeArchive(const QString& path, const QList<ArchiveEntry>& entries) {
    QStringList arguments;
    for (const ArchiveEntry& entry : entries) {
        arguments.append(entry.name + QLatin1Char('=') + entry.sourcePath);
    }
    writeArchive(path, arguments);
}

// A leading "--windows" stays before the archive path. For example, {"--windows", "a=b"} gives
// script, --windows, path, a=b. Any older archive is removed before the script runs.
void writeArchive(const QString& path, const QStringList& makerArguments) {
    QStringList arguments{QStringLiteral(QUOLLA_UPDATE_MAKE_ZIP)};
    if (makerArguments.value(0) == QLatin1String("--windows")) {
        arguments += QStringList{makerArguments[0], path} + makerArguments.mid(1);
    } else {
        arguments += QStringList{path} + makerArguments;
    }
    QFile::remove(path);
    runTool(QStringLiteral("/usr/bin/python3"), arguments);
}

// A name ending in ".exe" makes the value a version for writeProgram. Any other value is written
// as UTF-8 text.
void writeDescribedFile(const QString& path, const QString& value) {
    if (path.endsWith(QLatin1String(".exe"))) {
        writeProgram(path, value);
    } else {
        writeFile(path, value.toUtf8());
    }
}

// Each source is named by its index plus the last four characters of the entry name, so
// "QuollaMessenger.exe" as entry 2 becomes "2.exe". That keeps writeDescribedFile writing a
// program for it, and the index keeps duplicate names apart. The sources are removed once the
// archive exists.
void writeDescribedArchive(const QString& path, const QStringList& describedEntries) {
    QTemporaryDir sources;
    QList<ArchiveEntry> entries;
    for (const QString& entry : describedEntries) {
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        const QString source = sources.filePath(QString::number(entries.size()) + name.right(4));
        writeDescribedFile(source, entry.section(QLatin1Char('='), 1));
        entries.append({name, source});
    }
    writeArchive(path, entries);
}

namespace {

// Compared against whole relative paths, so only these names at the folder's top level are left
// out.
const QStringList componentFiles{"QuollaMessenger.zip", "VersaoFTP.ini", "VersaoLocal.ini"};

// A program is described by its read version and any other file by its text. A mode other than
// 0755 for a program or 0644 for anything else is appended in octal: text "abc" with mode 0600
// gives "abc [0600]".
QString describeFile(const QFileInfo& file) {
    const bool program = file.fileName().endsWith(QLatin1String(".exe"));
    const QString content =
        program ? readFileVersion(file.filePath()).toString() : QString::fromUtf8(readFile(file.filePath()));
    struct stat status {};
    if (::stat(QFile::encodeName(file.filePath()).constData(), &status) != 0) {
        fail("cannot read the mode of " + file.filePath());
    }
    const int unixMode = static_cast<int>(status.st_mode & 07777);
    const int expected = program ? 0755 : 0644;
    return unixMode == expected ? content
                                : content + QStringLiteral(" [0%1]").arg(unixMode, 3, 8, QLatin1Char('0'));
}

} // namespace

// Walks all levels of the folder. Folders appear as "path/" and files as "path=description", with
// paths relative to the program folder.
QStringList describeProgramFolder() {
    const QDir folder(programFolder());
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QStringList described;
    QDirIterator it(folder.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString relative = folder.relativeFilePath(entry.filePath());
        if (relative == self || componentFiles.contains(relative)) {
            continue;
        }
        described.append(entry.isDir() ? relative + "/" : relative + "=" + describeFile(entry));
    }
    described.sort();
    return described;
}

// The local version is read before connecting. The published version is parsed from the call with
// false, then the call is repeated with true. Nothing is downloaded when the local number is
// greater than or equal to the published one. Any exception ends the run with false.
bool runUpdateAsLauncher(TAtualizacaoFTP& updater) {
    try {
        const int local = updater.ObterNumeroVersaoLocal();
        if (!updater.ConectarAoServidorFTP()) {
            return false;
        }
        const int published = TAtualizacaoFTP::parseVersionNumber(updater.ObterNumeroVersaoFTP(false));
        updater.ObterNumeroVersaoFTP(true);
        if (local >= published) {
            return false;
        }
        updater.BaixarAtualizacao();
        updater.ExcluirUpdate();
        updater.DescompactarAtualizacao();
        updater.AtualizarNumeroVersao();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace updatetest
