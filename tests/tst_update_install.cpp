#include "common/IniFile.h"
#include "platform/os/FileVersion.h"
#include "tst_update_support.h"
#include "update/TAtualizacaoFTP.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

using namespace updatetest;

// Installation of a downloaded archive into the program folder, as the launcher runs it.
// Files are described as "path=value": the version of a program (name ending in .exe), else the text.
class TestUpdateInstall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { clearProgramFolder(); }
    void cleanup();
    void cleanupTestCase() { clearProgramFolder(); }

    void installation_data();
    void installation();

private:
    static void writeDescribedFile(const QString& path, const QString& value);
    static QStringList describeProgramFolder();
    static QString describeFile(const QFileInfo& file);

    QStringList outsidePaths;
};

namespace {

const QString archiveName = "QuollaMessenger.zip";
const QStringList componentFiles{archiveName, "VersaoFTP.ini", "VersaoLocal.ini"};

} // namespace

void TestUpdateInstall::initTestCase() {
    // The client starts the launcher with the program folder as working folder.
    QVERIFY(QDir::setCurrent(programFolder()));
    const QString unique =
        QStringLiteral("quolla-update-test-%1.txt").arg(QCoreApplication::applicationPid());
    outsidePaths = {QDir::cleanPath(programFolder() + "../" + unique), QDir::tempPath() + "/" + unique};
}

void TestUpdateInstall::cleanup() {
    for (const QString& path : outsidePaths) {
        QFile::remove(path);
    }
}

void TestUpdateInstall::installation_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("archive");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("recordedVersion");

    const QString escaping = QFileInfo(outsidePaths[0]).fileName();
    const QString oldClient = "QuollaMessenger.exe=2.0.0.11";
    const QString newClient = "QuollaMessenger.exe=2.0.0.12";
    const QString setAside = "QuollaMessengerAnt1_Copia.exe=2.0.0.11";

    QTest::newRow("new client, old one set aside")
        << QStringList{oldClient} << QStringList{newClient, "Leiame.txt=novidades"} << ""
        << QStringList{"Leiame.txt=novidades", newClient, setAside, "Update/"} << "2.0.0.12";
    QTest::newRow("no client inside: the old one comes back")
        << QStringList{oldClient} << QStringList{"Leiame.txt=novidades"} << ""
        << QStringList{"Leiame.txt=novidades", oldClient, "Update/"} << "2.0.0.12";
    QTest::newRow("second installation: the existing copy stays")
        << QStringList{oldClient, "QuollaMessengerAnt1_Copia.exe=1.0.0.5"} << QStringList{newClient} << ""
        << QStringList{newClient, "QuollaMessengerAnt1_Copia.exe=1.0.0.5", "Update/"} << "2.0.0.12";
    QTest::newRow("client under Update lands in the emptied folder")
        << QStringList{oldClient, "Update/Antigo.txt=velho", "Update/Update/Antigo.txt=velho",
                       "Update/Manter/Dado.txt=fica"}
        << QStringList{"Update/QuollaMessenger.exe=2.0.0.12"} << ""
        << QStringList{oldClient, "Update/", "Update/Manter/", "Update/Manter/Dado.txt=fica",
                       "Update/QuollaMessenger.exe=2.0.0.12"}
        << "2.0.0.12";
    QTest::newRow("entry that cannot be written ends the extraction")
        << QStringList{oldClient, "Bloqueado/Dado.txt=fica"}
        << QStringList{"Primeiro.txt=um", "Bloqueado=arquivo", newClient} << ""
        << QStringList{"Bloqueado/", "Bloqueado/Dado.txt=fica", "Primeiro.txt=um", oldClient, "Update/"}
        << "2.0.0.12";
    QTest::newRow("entries outside the folder are never written")
        << QStringList{oldClient}
        << QStringList{"../" + escaping + "=fora", outsidePaths[1] + "=fora", "Pasta/../Leiame.txt=dentro",
                       newClient}
        << "" << QStringList{"Leiame.txt=dentro", newClient, setAside, "Update/"} << "2.0.0.12";
    QTest::newRow("archive missing: the old client comes back")
        << QStringList{oldClient} << QStringList{} << "missing" << QStringList{oldClient, "Update/"} << "";
    QTest::newRow("archive cut short: the old client comes back")
        << QStringList{oldClient} << QStringList{newClient, "Leiame.txt=novidades"} << "cut short"
        << QStringList{oldClient, "Update/"} << "";
}

void TestUpdateInstall::installation() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, archive);
    QFETCH(QString, damage);
    QFETCH(QStringList, after);
    QFETCH(QString, recordedVersion);

    for (const QString& file : before) {
        writeDescribedFile(programFolder() + file.section('=', 0, 0), file.section('=', 1));
    }
    const QString archivePath = programFolder() + archiveName;
    if (damage != "missing") {
        QTemporaryDir sources;
        QList<ArchiveEntry> entries;
        for (const QString& entry : archive) {
            const QString source =
                sources.filePath(QString::number(entries.size()) + entry.section('=', 0, 0).right(4));
            writeDescribedFile(source, entry.section('=', 1));
            entries.append({entry.section('=', 0, 0), source});
        }
        writeArchive(archivePath, entries);
    }
    if (damage == "cut short") {
        QFile file(archivePath);
        QVERIFY(file.resize(file.size() / 2));
    }
    writeFile(programFolder() + "VersaoFTP.ini", "[VersaoFTP]\nNumero=2.0.0.12\n");

    RecordedMessages messages;
    TAtualizacaoFTP atualizacao(messages);
    try {
        atualizacao.ExcluirUpdate();
        atualizacao.DescompactarAtualizacao();
        atualizacao.AtualizarNumeroVersao();
    } catch (const std::exception&) {
    }

    after.sort();
    QCOMPARE(describeProgramFolder(), after);
    const QString versionFile = programFolder() + "VersaoLocal.ini";
    QCOMPARE(QFile::exists(versionFile), !recordedVersion.isEmpty());
    QCOMPARE(IniFile(versionFile).readString("VersaoLocal", "Numero", ""), recordedVersion);
    for (const QString& path : outsidePaths) {
        QVERIFY2(!QFile::exists(path), qPrintable(path));
    }
    QVERIFY(messages.texts.isEmpty());
}

void TestUpdateInstall::writeDescribedFile(const QString& path, const QString& value) {
    if (path.endsWith(".exe")) {
        writeProgram(path, value);
    } else {
        writeFile(path, value.toUtf8());
    }
}

// Every folder and file below the program folder, sorted, leaving out the test program and the
// component's own download and version files.
QStringList TestUpdateInstall::describeProgramFolder() {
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

QString TestUpdateInstall::describeFile(const QFileInfo& file) {
    if (!file.fileName().endsWith(".exe")) {
        return QString::fromUtf8(readFile(file.filePath()));
    }
    const QString version = readFileVersion(file.filePath()).toString();
    return file.isExecutable() ? version : version + " (not executable)";
}

QTEST_GUILESS_MAIN(TestUpdateInstall)
#include "tst_update_install.moc"
