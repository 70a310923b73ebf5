#include "common/IniFile.h"
#include "tst_update_support.h"
#include "update/TAtualizacaoFTP.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <stdexcept>

using namespace updatetest;

// The launcher's whole update against hostile archives on the real FTP server and against
// servers that misbehave: the client always stays startable under its name, an archive is
// installed in full or not at all, and the version is recorded only after a full installation.
class TestUpdateHostile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase() { clearProgramFolder(); }

    void hostileArchive_data();
    void hostileArchive();
    void lyingServer_data();
    void lyingServer();
};

namespace {

// Entries in describeProgramFolder's "NAME=VALUE" form. setAside is the copy of the old client
// that remains after a full installation.
const QString oldClient = "QuollaMessenger.exe=2.0.0.11";
const QString newClient = "QuollaMessenger.exe=2.0.0.12";
const QString setAside = "QuollaMessengerAnt1_Copia.exe=2.0.0.11";
const QByteArray publishedVersion = "[VersaoFTP]\nNumero=2.0.0.12\n";
// Start of every message about an archive refused before or during installation.
const QString notInstalled = "A atualização não foi instalada: ";
const QString updateFolder = "Quolla/Messenger/Update/";

// A pyftpdlib server that misbehaves as told (tests/lyingftpserver), on a free port, ended by its
// process id when this goes out of scope.
class LyingServer {
public:
    LyingServer(const QString& root, const QString& behaviour) {
        const QString portFile = scratch.filePath("port");
        // The script receives the root to serve, a file in which to write its port once listening,
        // and the behaviour.
        server.start("/usr/bin/python3", {QUOLLA_LYING_FTP_SERVER, root, portFile, behaviour});
        const QDeadlineTimer deadline(15000);
        // Polls every 20 ms for up to 15 seconds and stops early if the process has already ended.
        while (!QFile::exists(portFile) && !deadline.hasExpired() && server.state() != QProcess::NotRunning) {
            QThread::msleep(20);
        }
        // A destructor does not run when a constructor throws, so the process is stopped here
        // before the error leaves.
        if (!QFile::exists(portFile)) {
            stop();
            throw std::runtime_error("the lying FTP server did not start: " +
                                     server.readAllStandardError().toStdString());
        }
        // The port file holds only the port number the server chose.
        address = "127.0.0.1:" + QString::fromUtf8(readFile(portFile));
    }
    ~LyingServer() { stop(); }
    LyingServer(const LyingServer&) = delete;
    LyingServer& operator=(const LyingServer&) = delete;

    QString address;

private:
    // Asks the process to end and kills it if it has not finished within five seconds.
    void stop() {
        server.terminate();
        if (!server.waitForFinished(5000)) {
            server.kill();
            server.waitForFinished(5000);
        }
    }

    QTemporaryDir scratch;
    QProcess server;
};

// Turns described entries into update_make_zip.py's arguments: "[damaged:]NAME=VALUE[@MODE]"
// becomes a source file as writeDescribedFile writes it; the other forms pass unchanged.
QStringList makerArguments(const QStringList& described, const QTemporaryDir& sources) {
    // Directory, link, many-entry and declared-size forms, and the --windows flag, go to the maker
    // script as written.
    static const QStringList unchanged{"--windows", "dir:", "link:", "many:", "declared:"};
    QStringList arguments;
    for (const QString& entry : described) {
        if (std::any_of(unchanged.begin(), unchanged.end(),
                        [&](const QString& p) { return entry.startsWith(p); })) {
            arguments.append(entry);
            continue;
        }
        // "Aberto.txt=a@0777" splits into name "Aberto.txt", value "a" and mode "0777"; with no
        // '@' the mode is empty and is left off.
        const QString name = entry.section('=', 0, 0);
        const QString value = entry.section('=', 1).section('@', 0, 0);
        const QString mode = entry.section('@', 1);
        // Source files are named by the argument index plus the name's last four characters, so an
        // entry at index 1 named "QuollaMessenger.exe" becomes "1.exe" and no two sources collide.
        const QString source = sources.filePath(QString::number(arguments.size()) + name.right(4));
        writeDescribedFile(source, value);
        arguments.append(name + "=" + source + (mode.isEmpty() ? "" : "@" + mode));
    }
    return arguments;
}

QString recordedVersion() {
    // Empty when the file or its Numero key is absent, which is how a row states that nothing was
    // installed.
    return IniFile(programFolder() + "VersaoLocal.ini").readString("VersaoLocal", "Numero", "");
}

// Each message shown starts with the text expected of it, which may leave out a system's reason.
void compareMessages(const QStringList& texts, const QStringList& expectedStarts) {
    // The number of messages must match exactly; only each message's tail may differ.
    QCOMPARE(texts.size(), expectedStarts.size());
    for (int i = 0; i < texts.size(); ++i) {
        QVERIFY2(texts[i].startsWith(expectedStarts[i]), qPrintable(texts[i]));
    }
}

} // namespace

void TestUpdateHostile::init() {
    clearProgramFolder();
    writeDescribedFile(programFolder() + "QuollaMessenger.exe", "2.0.0.11");
}

void TestUpdateHostile::hostileArchive_data() {
    QTest::addColumn<QStringList>("archive");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QStringList>("shown");

    // The listing after a refused archive: the old client still in place and the Update folder.
    const QStringList untouched{oldClient, "Update/"};
    const QString longText = QString("novidades da versão ").repeated(200);

    // An archive made on Windows stores no Unix modes, so both programs must still end up
    // executable.
    QTest::newRow("made on Windows: both programs executable, other files 0644")
        << QStringList{"--windows",
                       newClient,
                       "QuollaMessengerAt.exe=2.0.0.12",
                       "Leiame.txt=novidades",
                       "dir:Ajuda/",
                       "Ajuda/Indice.txt=ajuda"}
        << QStringList{"Ajuda/",  "Ajuda/Indice.txt=ajuda",         "Leiame.txt=novidades",
                       newClient, "QuollaMessengerAt.exe=2.0.0.12", setAside,
                       "Update/"}
        << "2.0.0.12" << QStringList{};
    // 0777 and 6777 both come out as 0755, and 0600 stays 0600.
    QTest::newRow("stored modes lose group and other write, programs stay executable")
        << QStringList{newClient + "@0644", "Update/QuollaMessenger.exe=2.0.0.12@0600", "Aberto.txt=a@0777",
                       "Privado.txt=b@0600", "Especial.sh=c@6777"}
        << QStringList{"Aberto.txt=a [0755]",
                       "Especial.sh=c [0755]",
                       "Privado.txt=b [0600]",
                       newClient,
                       setAside,
                       "Update/",
                       "Update/QuollaMessenger.exe=2.0.0.12"}
        << "2.0.0.12" << QStringList{};
    // Any archive entry that would take the place of the client, the launcher under Update or the
    // set-aside copy refuses the whole archive.
    QTest::newRow("folder entry in the client's place")
        << QStringList{"Leiame.txt=novidades", "dir:QuollaMessenger.exe/"} << untouched << ""
        << QStringList{notInstalled + "o item \"QuollaMessenger.exe/\" do pacote poria uma pasta no lugar do "
                                      "programa \"QuollaMessenger.exe\"."};
    QTest::newRow("file below a folder in the client's place")
        << QStringList{"QuollaMessenger.exe/x=y"} << untouched << ""
        << QStringList{notInstalled +
                       "o item \"QuollaMessenger.exe/x\" do pacote poria uma pasta no lugar do "
                       "programa \"QuollaMessenger.exe\"."};
    QTest::newRow("folder in the launcher's place under Update")
        << QStringList{newClient, "Update/QuollaMessengerAt.exe/x=y"} << untouched << ""
        << QStringList{notInstalled +
                       "o item \"Update/QuollaMessengerAt.exe/x\" do pacote poria uma pasta no "
                       "lugar do programa \"QuollaMessengerAt.exe\"."};
    QTest::newRow("entry in the place of the set-aside copy")
        << QStringList{"Leiame.txt=novidades", "QuollaMessengerAnt1_Copia.exe=3.0.0.0"} << untouched << ""
        << QStringList{notInstalled +
                       "o item \"QuollaMessengerAnt1_Copia.exe\" do pacote ocuparia o lugar da "
                       "cópia do programa anterior."};
    QTest::newRow("link entry")
        << QStringList{newClient, "link:Leiame.txt=/etc/passwd"} << untouched << ""
        << QStringList{notInstalled + "o pacote contém o atalho \"Leiame.txt\", que não é instalado."};
    // 10,000 generated entries plus the client make 10,001, one over the limit.
    QTest::newRow("more than 10,000 entries")
        << QStringList{newClient, "many:10000"} << untouched << ""
        << QStringList{notInstalled + "o pacote tem 10001 itens, mais do que o limite de 10000."};
    // Two declared entries of 600,000,000 bytes total 1.2 GB, past the 1024 MB limit; the declared
    // sizes alone trip it.
    QTest::newRow("unpacked past 1 GiB")
        << QStringList{newClient, "declared:Grande.bin=600000000", "declared:Maior.bin=600000000"}
        << untouched << "" << QStringList{notInstalled + "o pacote descompactado passaria de 1024 MB."};
    // Primeiro.txt unpacks before the bad entry, yet must not remain, because installation is all
    // or nothing.
    QTest::newRow("content longer than declared: nothing stays")
        << QStringList{"Primeiro.txt=um", newClient, "declared:Leiame.txt=2"} << untouched << ""
        << QStringList{notInstalled + "o item \"Leiame.txt\" do pacote está danificado: "};
    QTest::newRow("damaged entry: nothing stays")
        << QStringList{"Primeiro.txt=um", newClient, "damaged:Leiame.txt=" + longText} << untouched << ""
        << QStringList{notInstalled + "o item \"Leiame.txt\" do pacote está danificado: "};
}

void TestUpdateHostile::hostileArchive() {
    QFETCH(QStringList, archive);
    QFETCH(QStringList, after);
    QFETCH(QString, recorded);
    QFETCH(QStringList, shown);
    const QString serverRoot = qEnvironmentVariable("QUOLLA_UPDATE_FTP_ROOT") + "/";
    writeFile(serverRoot + updateFolder + "VersaoFTP.ini", publishedVersion);
    QTemporaryDir sources;
    writeArchive(serverRoot + updateFolder + "QuollaMessenger.zip", makerArguments(archive, sources));

    RecordedMessages messages;
    TAtualizacaoFTP updater(messages);
    // The update reports success exactly when a version should be recorded.
    QCOMPARE(runUpdateAsLauncher(updater), !recorded.isEmpty());

    // describeProgramFolder's listing is compared against the expected entries sorted, so rows may
    // list them in any order.
    after.sort();
    QCOMPARE(describeProgramFolder(), after);
    QCOMPARE(recordedVersion(), recorded);
    compareMessages(messages.texts, shown);
}

void TestUpdateHostile::lyingServer_data() {
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QStringList>("shown");

    const QStringList installed{"Leiame.txt=novidades", newClient, setAside, "Update/"};
    const QString downloadError = "Erro ao baixar a atualização: ";
    const QString tooSlow = downloadError + "O servidor de atualização não enviou os dados a tempo.";

    // A server that refuses SIZE still lets the update install; the announced size is -1 and the
    // total stays 0, as checked at the end.
    QTest::newRow("SIZE refused: installs, progress indeterminate")
        << "refuse-size" << installed << "2.0.0.12" << QStringList{};
    // An endless version file is cut off at its size limit and the update stops without showing
    // anything.
    QTest::newRow("endless version file")
        << "endless:VersaoFTP.ini" << QStringList{oldClient} << "" << QStringList{};
    QTest::newRow("endless archive") << "endless:QuollaMessenger.zip" << QStringList{oldClient} << ""
                                     << QStringList{downloadError +
                                                    "O arquivo enviado pelo servidor passa do limite de "};
    // With SIZE refused, the endless archive is stopped by the 4194304-byte limit (4 MiB) set
    // below.
    QTest::newRow("endless archive of unknown size")
        << "refuse-size,endless:QuollaMessenger.zip" << QStringList{oldClient} << ""
        << QStringList{downloadError + "O arquivo enviado pelo servidor passa do limite de 4194304 bytes."};
    QTest::newRow("dripping version file")
        << "drip:VersaoFTP.ini" << QStringList{oldClient} << "" << QStringList{};
    // A trickle or a stall on the archive ends once two seconds pass without enough data.
    QTest::newRow("dripping archive")
        << "drip:QuollaMessenger.zip" << QStringList{oldClient} << "" << QStringList{tooSlow};
    QTest::newRow("stalled version file")
        << "stall:VersaoFTP.ini" << QStringList{oldClient} << "" << QStringList{};
    QTest::newRow("stalled archive") << "stall:QuollaMessenger.zip" << QStringList{oldClient} << ""
                                     << QStringList{tooSlow};
    QTest::newRow("version file cut short")
        << "close-early:VersaoFTP.ini" << QStringList{oldClient} << "" << QStringList{};
    // A short archive that arrives in good order downloads but cannot be opened as a zip.
    QTest::newRow("archive cut short in good order: cannot be opened, nothing installs")
        << "close-early:QuollaMessenger.zip" << QStringList{oldClient, "Update/"} << ""
        << QStringList{"A atualização não foi instalada: não foi possível abrir o pacote"};
}

// Time bounds shortened so that each case ends in a few seconds; the sizes keep their real bounds
// except the archive's, which a test need not fill a GiB to reach.
void TestUpdateHostile::lyingServer() {
    QFETCH(QString, behaviour);
    QFETCH(QStringList, after);
    QFETCH(QString, recorded);
    QFETCH(QStringList, shown);
    QTemporaryDir root;
    writeFile(root.filePath(updateFolder + "VersaoFTP.ini"), publishedVersion);
    QTemporaryDir sources;
    writeArchive(root.filePath(updateFolder + "QuollaMessenger.zip"),
                 makerArguments({newClient, "Leiame.txt=novidades"}, sources));
    // The server runs until the end of this function, which covers the whole update.
    const LyingServer server(root.path(), behaviour);

    // As in the reachability test, the address is read when the updater is built, so the lying
    // server is set only for the constructor.
    const QByteArray fixtureServer = qgetenv("QUOLLA_UPDATE_SERVER");
    qputenv("QUOLLA_UPDATE_SERVER", server.address.toUtf8());
    RecordedMessages messages;
    TAtualizacaoFTP updater(messages);
    qputenv("QUOLLA_UPDATE_SERVER", fixtureServer);
    UpdateLimits limits;
    limits.versionCheckTime = std::chrono::milliseconds(1500);
    limits.archiveMaxBytes = 4 * 1024 * 1024;
    limits.slowSeconds = 2;
    updater.setLimits(limits);
    QList<qint64> announcedSizes;
    updater.IdFTP1WorkBegin = [&](qint64 size) { announcedSizes.append(size); };

    QCOMPARE(runUpdateAsLauncher(updater), !recorded.isEmpty());

    after.sort();
    QCOMPARE(describeProgramFolder(), after);
    QCOMPARE(recordedVersion(), recorded);
    compareMessages(messages.texts, shown);
    // Even with endless data, the files left in the program folder never exceed their limits; a
    // file that is absent has size 0.
    QVERIFY(QFileInfo(programFolder() + "VersaoFTP.ini").size() <= limits.versionFileMaxBytes);
    QVERIFY(QFileInfo(programFolder() + "QuollaMessenger.zip").size() <= limits.archiveMaxBytes);
    if (behaviour.startsWith("refuse-size")) {
        QCOMPARE(announcedSizes.last(), qint64(-1));
        QCOMPARE(updater.FnTamanhoTotal(), 0);
    }
}

QTEST_GUILESS_MAIN(TestUpdateHostile)
#include "tst_update_hostile.moc"
