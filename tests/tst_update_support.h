#pragma once

#include "update/UpdateMessages.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Helpers of the update tests. They throw std::runtime_error on failure, which fails the test.
namespace updatetest {

// Records the texts that the component would show in message boxes.
class RecordedMessages : public UpdateMessages {
public:
    void mostrarMensagem(const QString& texto) override { texts.append(texto); }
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

} // namespace updatetest
