// Stands in for one program in the other's tests: records the folder it was started in and
// its arguments in "<its file name>.started" there, then ends.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // Written whole or not at all: the test reads it as soon as it appears.
    QSaveFile record(QDir::currentPath() + "/" + name + ".started");
    if (!record.open(QIODevice::WriteOnly))
        return 1;
    record.write(QDir::currentPath().toUtf8());
    record.write(argc > 1 ? "\nwith arguments" : "");
    return record.commit() ? 0 : 1;
}
