#pragma once

#include "update/UpdateMessages.h"

class TAtualizacaoFTP;

#include <QByteArray>
#include <QString>
#include <QStringList>

// Helpers of the update tests. They throw std::runtime_error on failure, which fails the test.
namespace updatetest {

// Records the texts that the component would show in message boxes.
class RecordedMessages : public UpdateMessages {
public:
    void report(const QString& text) override { texts.append(text); }
    QStringList texts;
};

// The folder of the running test program, ending with "/": the component's program folder.
QString programFolder();
// Removes everything from the program folder except the test program itself.
void clearProgramFolder();

// The versioned test program as built: it carries the project version.
QString builtProgram();
// Writes a program carrying version ("1.0.2.15"): a copy of a versioned program (the test
// program unless another is given) whose section objcopy rewrites.
void writeProgram(const QString& path, const QString& version, const QString& source = builtProgram());
void writeFile(const QString& path, const QByteArray& content);
QByteArray readFile(const QString& path);

struct ArchiveEntry {
    QString name;
    QString sourcePath;
};
// A ZIP archive whose entries are stored exactly under the names given.
void writeArchive(const QString& path, const QList<ArchiveEntry>& entries);
// A ZIP archive from update_make_zip.py's arguments after the archive's path (see that script).
void writeArchive(const QString& path, const QStringList& makerArguments);

// Files described as "path=value": the version of a program (a name ending in .exe), else the
// text. A mode other than 0755 for a program or 0644 for another file is appended as " [0600]".
void writeDescribedFile(const QString& path, const QString& value);
// A ZIP archive of described files: an entry "name=value" holds what writeDescribedFile writes.
void writeDescribedArchive(const QString& path, const QStringList& describedEntries);
// Every folder ("path/") and file below the program folder, sorted, leaving out the test program
// and the update component's own download and version files.
QStringList describeProgramFolder();

// What the launcher does: the version check and, when the server publishes a newer version,
// download and installation, all within one guard that swallows errors. True when the
// installation ran to its end.
bool runUpdateAsLauncher(TAtualizacaoFTP& updater);

} // namespace updatetest
