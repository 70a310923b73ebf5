// Stands in for the launcher in the client's tests: records the folder it was started in.
#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Written whole or not at all: the test reads it as soon as it appears.
    QSaveFile record(QDir::currentPath() + "/launcher-started.txt");
    if (!record.open(QIODevice::WriteOnly))
        return 1;
    record.write(QDir::currentPath().toUtf8());
    record.write(argc > 1 ? "\nwith arguments" : "");
    return record.commit() ? 0 : 1;
}
