// Stands in for the launcher in the client's tests: records the folder it was started in.
#include <QCoreApplication>
#include <QDir>
#include <QFile>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QFile record(QDir::currentPath() + "/launcher-started.txt");
    if (!record.open(QIODevice::WriteOnly))
        return 1;
    record.write(QDir::currentPath().toUtf8());
    record.write(argc > 1 ? "\nwith arguments" : "");
    return 0;
}
