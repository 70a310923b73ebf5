// The launcher's whole runs, in this test program's own folder (the launcher's folder), against
// the private Firebird server, the test FTP server and server folders in temporary directories.
// The client is a stand-in that records the folder it was started in.
#include "common/IniFile.h"
#include "launcher/ConfigAtF.h"
#include "launcher/LauncherPaths.h"
#include "launcher/PrincipalF.h"
#include "platform/os/FileVersion.h"
#include "support/DbTestSupport.h"
#include "tst_update_support.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace updatetest;

namespace {

// Version written into both installed programs by install(); a client still carrying it after a
// run was not replaced.
const QString installedVersion = QStringLiteral("2.0.0.11");
// Update server address on port 1 of this machine, used by every test that must end without an
// update from the server.
const QString unreachableFtp = QStringLiteral("127.0.0.1:1");

// Program built from QUOLLA_PROGRAM_STANDIN: a client written from it records the folder it was
// started in, which clientStarted() and the tests read.
QString standin() {
    return QStringLiteral(QUOLLA_PROGRAM_STANDIN);
}

// programFolder() is joined to the name with no separator in between, so it must end in one.
QString inProgramFolder(const QString& name) {
    return programFolder() + name;
}

// File the client writes when it starts; each check that the client ran or did not run looks for
// it.
QString startedRecord() {
    return inProgramFolder("QuollaMessenger.exe.started");
}

// Folder that the test FTP server offers; a file written here is what the launcher downloads.
// cleanup() empties it after each test.
QString publishedFolder() {
    return qEnvironmentVariable("QUOLLA_UPDATE_FTP_ROOT") + "/Quolla/Messenger/Update/";
}

// An unreadable version becomes an empty string, so a comparison fails and shows the value instead
// of ending the test with an exception.
QString versionOf(const QString& path) {
    try {
        return readFileVersion(path).toString();
    } catch (const std::exception&) {
        return {};
    }
}

// QFile::setFileTime needs an open file; opening for Append keeps the content, where WriteOnly
// would truncate it. A failed QVERIFY here returns only from this helper.
void setDate(const QString& path, const QDateTime& date) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QVERIFY(file.setFileTime(date, QFileDevice::FileModificationTime));
}

QString settingsFor(int port, const QString& share) {
    return QString("[Server]\nHost=127.0.0.1\nPort=%1\nShare=%2\n").arg(port).arg(share);
}

// Every file below folder, as paths relative to it.
QStringList filesBelow(const QString& folder) {
    QStringList result;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        result << QDir(folder).relativeFilePath(it.next());
    result.sort();
    return result;
}

// An archive whose entry "link" is a symbolic link to target, followed by an entry written
// through it.
void writeSymlinkArchive(const QString& path, const QString& target) {
    // create_system 3 marks the entry as made on Unix, so the upper half of external_attr is read
    // as its mode; 0o120777 is the symbolic-link file type. The second entry lands in target when
    // an extractor follows the link.
    const char* script = "import sys, zipfile\n"
                         "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                         "    link = zipfile.ZipInfo('link')\n"
                         "    link.create_system = 3\n"
                         "    link.external_attr = 0o120777 << 16\n"
                         "    z.writestr(link, sys.argv[2])\n"
                         "    z.writestr('link/escaped', 'through the link')\n";
    QProcess python;
    python.start("/usr/bin/python3", {"-c", script, path, target});
    // A failed QVERIFY returns from this helper only, so the caller goes on with whatever archive
    // exists.
    QVERIFY(python.waitForFinished(30000) && python.exitCode() == 0);
}

// Answers the dialog as soon as it is the active modal window (the box before it may still be
// closing when the poll starts); gives up after ten seconds.
void answerDialog(std::function<void(TConfigAt*)> answer) {
    // Parented to the application so it outlives the caller's scope; the dialog opens after the
    // caller returns into an event loop.
    auto* poll = new QTimer(qApp);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    // The timer and elapsed clock are captured by value, so the lambda keeps them valid after
    // answerDialog returns.
    QObject::connect(poll, &QTimer::timeout, [poll, elapsed, answer = std::move(answer)] {
        if (auto* dialog = qobject_cast<TConfigAt*>(QApplication::activeModalWidget())) {
            // Deletion is requested before answering, so this poll handles one dialog.
            poll->deleteLater();
            answer(dialog);
        } else if (elapsed->elapsed() > 10000) {
            poll->deleteLater();
        }
    });
    // Polls every 20 ms, so the dialog is answered soon after it becomes modal.
    poll->start(20);
}

} // namespace

class TestLauncher : public QObject {
    Q_OBJECT

private:
    // Temporary root holding the server folder Relatorios that the settings files point at.
    QTemporaryDir server;
    // Address of the test FTP server, kept before useFtp() overwrites the variable.
    QString ftpServer;
    // Texts of the message boxes answered by answerBoxesWithOk(), in order shown.
    QStringList boxTexts;

    QString serverFolder() const { return server.path() + "/Relatorios"; }

    // Rebuilds the program folder for each test: both programs at installedVersion and, when
    // settings is empty, no QuollaMessenger.ini, which is how the first-run test reaches the
    // dialog. The working folder is set to the program folder because
    // aWorkingFolderWithoutTheClientShowsE1 shows the launcher looks for the client there.
    void install(const QString& settings) {
        clearProgramFolder();
        QDir(serverFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(serverFolder()));
        writeProgram(inProgramFolder("QuollaMessengerAt.exe"), installedVersion);
        writeProgram(inProgramFolder("QuollaMessenger.exe"), installedVersion, standin());
        if (!settings.isEmpty())
            writeFile(inProgramFolder("QuollaMessenger.ini"), settings.toUtf8());
        QDir::setCurrent(programFolder());
        boxTexts.clear();
    }

    // The launcher takes its update server from QUOLLA_UPDATE_SERVER; the value stays set until
    // the next call.
    void useFtp(const QString& address) { qputenv("QUOLLA_UPDATE_SERVER", address.toUtf8()); }

    // Writes only the version file; the archive, when a test needs one, is written by the test.
    void publish(const QString& number) {
        writeFile(publishedFolder() + "VersaoFTP.ini", ("[VersaoFTP]\nNumero=" + number + "\n").toUtf8());
    }

    // Answers every message box shown while the poll runs with its OK or No button,
    // recording the texts.
    QTimer boxPoll;

    // Earlier connections are dropped first, so a repeated call does not answer each box twice. A
    // box without Ok is answered No, so every question is declined.
    void answerBoxesWithOk() {
        boxPoll.disconnect();
        connect(&boxPoll, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxTexts << box->text();
                box->button(box->standardButtons() & QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::No)
                    ->click();
            }
        });
        boxPoll.start(20);
    }

    // The window is destroyed on return, before the caller checks the results.
    void run() {
        TFrmPrincipal window;
        window.run();
    }

    // The client runs as its own process, so its record can appear after run() returns; waits up
    // to ten seconds in 50 ms steps.
    bool clientStarted() {
        for (int waited = 0; waited < 10000; waited += 50) {
            if (QFile::exists(startedRecord()))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

private slots:
    void initTestCase() {
        QVERIFY(server.isValid());
        // Saved before any test calls useFtp(), so installsANewerVersionFromTheUpdateServer and
        // hostileUpdateServers can switch back to the real server.
        ftpServer = qEnvironmentVariable("QUOLLA_UPDATE_SERVER");
        // Starts from empty tables, so no row from an earlier run gives the launcher a server
        // folder.
        testsupport::clearTables();
    }

    // Removes whatever a test published and the variables some tests set, so the next test sees no
    // update and no UNC root.
    void cleanup() {
        for (const QString& name : QDir(publishedFolder()).entryList(QDir::Files))
            QFile::remove(publishedFolder() + name);
        qunsetenv("QUOLLA_UNC_ROOT");
        qunsetenv("ProgramFiles");
    }

    void cleanupTestCase() {
        clearProgramFolder();
        testsupport::clearTables();
    }

    // Rows expect host/port:folder/QuollaMessenger.fdb; an empty port leaves out the slash, and a
    // folder without a final separator gets a backslash, while one already ending in a separator
    // keeps it.
    void databaseNames_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::newRow("folder ending in a separator")
            << "SRV"
            << "3051"
            << R"(C:\Quolla\Messenger\)"
            << R"(SRV/3051:C:\Quolla\Messenger\QuollaMessenger.fdb)";
        QTest::newRow("folder without separator") << "SRV"
                                                  << ""
                                                  << R"(C:\Quolla\Dados)"
                                                  << R"(SRV:C:\Quolla\Dados\QuollaMessenger.fdb)";
        QTest::newRow("native folder") << "SRV"
                                       << "3050"
                                       << "/srv/quolla/"
                                       << "SRV/3050:/srv/quolla/QuollaMessenger.fdb";
    }

    void databaseNames() {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QCOMPARE(launcherpaths::databaseName(host, port, folder), name);
    }

    void serverFolders_data() {
        QTest::addColumn<QString>("share");
        QTest::addColumn<QString>("folder");
        QTest::newRow("share name") << "SISTEMA"
                                    << R"(\\SRV\SISTEMA\Relatorios)";
        QTest::newRow("default share") << R"(Quolla\Relatorios\)"
                                       << R"(\\SRV\Quolla\Relatorios\\Relatorios)";
        QTest::newRow("drive path") << R"(C:\QUOLLA\MANAGER\SISTEMA)"
                                    << R"(C:\QUOLLA\MANAGER\SISTEMA)";
        QTest::newRow("unc path") << R"(\\SRV\SISTEMA)"
                                  << R"(\\SRV\SISTEMA)";
        QTest::newRow("native path") << "/srv/quolla"
                                     << "/srv/quolla";
        QTest::newRow("empty") << ""
                               << "";
    }

    void serverFolders() {
        QFETCH(QString, share);
        QFETCH(QString, folder);
        QCOMPARE(launcherpaths::completeServerFolder(share, "SRV"), folder);
    }

    void programFilesAdjustment_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("programFiles");
        QTest::addColumn<QString>("adjusted");
        QTest::newRow("program files") << R"(C:\Program Files\Quolla\)"
                                       << R"(C:\Program Files (x86))"
                                       << R"(C:\PROGRAM FILES (X86)\Quolla\)";
        QTest::newRow("already x86") << R"(C:\Program Files (x86)\Quolla\)"
                                     << R"(C:\Program Files (x86))"
                                     << R"(C:\PROGRAM FILES (X86) (x86)\Quolla\)";
        QTest::newRow("local name") << R"(C:\Arquivos de Programas\Quolla\)"
                                    << R"(C:\Arquivos de programas   )"
                                    << R"(C:\ARQUIVOS DE PROGRAMAS\Quolla\)";
        QTest::newRow("variable unset") << R"(C:\Program Files\Quolla\)"
                                        << ""
                                        << R"(C:\Program Files\Quolla\)";
    }

    void programFilesAdjustment() {
        QFETCH(QString, folder);
        QFETCH(QString, programFiles);
        QFETCH(QString, adjusted);
        QCOMPARE(launcherpaths::adjustProgramFiles(folder, programFiles), adjusted);
    }

    // The database on the test server opens and the update server is unreachable, so the client
    // starts with no question and no update.
    void aReachableDatabaseStartsTheClient() {
        install(settingsFor(testsupport::serverPort(), serverFolder()));
        useFtp(unreachableFtp);
        {
            // The window lives only in this block, so its texts are read before it is destroyed.
            TFrmPrincipal window;
            window.run();
            QCOMPARE(window.statusText(), QString("Iniciando o sistema..."));
            QCOMPARE(window.versionText(),
                     "Versão Atualizador " + installedVersion + "\nVersão Sistema " + installedVersion);
        }
        QVERIFY(clientStarted());
        // The client records its working folder, which must be the program folder even though the
        // test's own working folder may differ.
        QCOMPARE(readFile(startedRecord()), QDir(programFolder()).canonicalPath().toUtf8());
    }

    void answeringNoEndsWithoutTheClient() {
        // Port 1 has no database server, so opening fails and the launcher asks whether to open
        // the settings.
        install(settingsFor(1, serverFolder()));
        useFtp(unreachableFtp);
        QString question;
        testsupport::answerNextBox([&](QMessageBox* box) {
            question = box->windowTitle() + "|" + box->text();
            box->button(QMessageBox::No)->click();
        });
        run();
        QVERIFY2(
            question.startsWith("Pergunta|Não foi possível abrir a base de dados do servidor!\n\nErro: "),
            qPrintable(question));
        QVERIFY(question.endsWith(
            "\n\nDeseja abrir a configuração para ajustar o caminho do servidor e banco de dados?"));
        // Gives a client that was started anyway time to write its record before its absence is
        // checked.
        QTest::qWait(300);
        QVERIFY(!QFile::exists(startedRecord()));
    }

    // No settings file: Yes opens the dialog in edit mode with its defaults; once saved, the
    // next pass opens the database on the host and port entered.
    void answeringYesSavesTheDialogAndTheNextPassOpens() {
        // Without a settings file the launcher asks the same question, and Yes opens the dialog.
        install(QString());
        useFtp(unreachableFtp);
        QStringList defaults;
        testsupport::answerNextBox([&](QMessageBox* box) {
            box->button(QMessageBox::Yes)->click();
            // The poll is set up after Yes is clicked; the dialog opens only once the box has
            // closed, and the poll waits for it.
            answerDialog([&](TConfigAt* dialog) {
                defaults << dialog->edtHost->text() << dialog->edtPort->text() << dialog->edtBanco->text()
                         << dialog->edtShare->text() << (dialog->BtSalvar->isEnabled() ? "edit" : "view");
                dialog->edtHost->setText("127.0.0.1");
                dialog->edtPort->setText(QString::number(testsupport::serverPort()));
                dialog->edtBanco->setText(QStringLiteral(QUOLLA_FB_DATA_DIR));
                dialog->edtShare->setText(serverFolder());
                dialog->BtSalvar->click();
                dialog->BtFechar->click();
            });
        });
        run();
        const QString folder = programFolder();
        // Defaults expected in the dialog: LOCALHOST, port 3050, a Dados folder beside the program
        // folder with its last nine characters dropped, the program folder as share, and edit
        // mode.
        QCOMPARE(defaults, QStringList({"LOCALHOST", "3050", folder.chopped(9) + "/Dados", folder, "edit"}));
        QVERIFY(clientStarted());
        const QString settings = QString::fromUtf8(readFile(inProgramFolder("QuollaMessenger.ini")));
        // The saved file holds Host, Port, Path and Share in that order, Path being the database
        // folder typed.
        QCOMPARE(settings, QString("[Server]\nHost=127.0.0.1\nPort=%1\nPath=%2\nShare=%3\n")
                               .arg(testsupport::serverPort())
                               .arg(QStringLiteral(QUOLLA_FB_DATA_DIR), serverFolder()));
    }

    void aWorkingFolderWithoutTheClientShowsE1() {
        install(settingsFor(testsupport::serverPort(), serverFolder()));
        useFtp(unreachableFtp);
        // The program folder keeps its client, but the working folder holds none, so the launcher
        // reports E1 and starts nothing.
        QDir::setCurrent(server.path());
        answerBoxesWithOk();
        run();
        boxPoll.stop();
        QCOMPARE(boxTexts,
                 QStringList({"Executável Principal (QuollaMessenger.exe) não encontrado na pasta do "
                              "sistema. Informe o erro ao suporte técnico!"}));
        QTest::qWait(300);
        QVERIFY(!QFile::exists(startedRecord()));
    }

    // The versions are read outside every guard: main shows the failure and ends with code 1.
    void aClientWithoutVersionEndsTheRun() {
        // The database opens, so the run reaches the version check; the client file has no version
        // to read.
        install(settingsFor(testsupport::serverPort(), serverFolder()));
        useFtp(unreachableFtp);
        writeFile(inProgramFolder("QuollaMessenger.exe"), "not a program");
        TFrmPrincipal window;
        // AppError leaves run() with no handler inside it.
        QVERIFY_THROWS_EXCEPTION(AppError, window.run());
        QVERIFY(!QFile::exists(startedRecord()));
    }

    // A later date copies; a lower version never replaces a higher one, whatever its date.
    void copiesANewerClient_data() {
        // Three places the launcher copies a client from; each row sets the copy's age relative to
        // the local client and the copy's version.
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("copied");
        for (const char* source : {"A", "B", "C"}) {
            QTest::addRow("%s older", source) << source << -3600 << "2.0.0.13" << false;
            QTest::addRow("%s equal", source) << source << 0 << "2.0.0.13" << false;
            QTest::addRow("%s newer", source) << source << 3600 << "2.0.0.13" << true;
            QTest::addRow("%s newer, same version", source) << source << 3600 << installedVersion << true;
            QTest::addRow("%s newer, lower version", source) << source << 3600 << "2.0.0.5" << false;
        }
    }

    void copiesANewerClient() {
        QFETCH(QString, source);
        QFETCH(int, ageSeconds);
        QFETCH(QString, version);
        QFETCH(bool, copied);
        install(settingsFor(testsupport::serverPort(), serverFolder()));
        useFtp(unreachableFtp);
        // The local client is dated a day back, so a copy dated an hour later still lies in the
        // past.
        const QDateTime localDate = QDateTime::currentDateTime().addDays(-1).addMSecs(0);
        const QString local = inProgramFolder("QuollaMessenger.exe");
        // A is the server folder's Update subfolder, B the program folder's Update subfolder, C
        // the server folder itself.
        const QMap<QString, QString> paths = {{"A", serverFolder() + "/Update/QuollaMessenger.exe"},
                                              {"B", inProgramFolder("Update/QuollaMessenger.exe")},
                                              {"C", serverFolder() + "/QuollaMessenger.exe"}};
        QDir().mkpath(QFileInfo(paths[source]).path());
        writeProgram(paths[source], version, standin());
        setDate(local, localDate);
        setDate(paths[source], localDate.addSecs(ageSeconds));
        run();
        QVERIFY(clientStarted());
        QCOMPARE(versionOf(local), copied ? version : installedVersion);
        // A copy keeps the source's modification time, so the local date equals the source's when
        // copied and stays unchanged otherwise.
        QCOMPARE(QFileInfo(local).lastModified(), copied ? localDate.addSecs(ageSeconds) : localDate);
        // The copied client keeps its execute permission, needed to start it.
        QVERIFY(QFileInfo(local).isExecutable());
        // No temporary or hidden file is left behind: the only match for *.exe.* or a hidden name
        // is the client's start record.
        QCOMPARE(QDir(programFolder()).entryList({"*.exe.*", ".*"}, QDir::Files | QDir::Hidden),
                 QStringList({"QuollaMessenger.exe.started"}));
    }

    void aShareNameIsCompletedOnTheServer() {
        QTemporaryDir root;
        qputenv("QUOLLA_UNC_ROOT", root.path().toUtf8());
        install(settingsFor(testsupport::serverPort(), "SISTEMA"));
        useFtp(unreachableFtp);
        const QString copy = root.path() + "/127.0.0.1/SISTEMA/Relatorios/QuollaMessenger.exe";
        QVERIFY(QDir().mkpath(QFileInfo(copy).path()));
        writeProgram(copy, "2.0.0.13", standin());
        setDate(inProgramFolder("QuollaMessenger.exe"), QDateTime::currentDateTime().addDays(-1));
        run();
        QVERIFY(clientStarted());
        QCOMPARE(versionOf(inProgramFolder("QuollaMessenger.exe")), QString("2.0.0.13"));
    }

    // The server folder comes from the database; the file is written anew with the server's name
    // under both keys, taken from "Name" or, when the file has none, from "Host".
    void theLookupRewritesTheSettingsFile_data() {
        const QString port = QString::number(testsupport::serverPort());
        QTest::addColumn<QString>("server");
        // Each row is the server part of a settings file whose Share is empty, so the launcher
        // must find the server folder in the database.
        QTest::newRow("name with the port") << "Host=127.0.0.1\nPort=" + port + "\nName=127.0.0.1/" + port;
        QTest::newRow("host alone") << "Host=127.0.0.1\nPort=" + port;
        QTest::newRow("empty name") << "Host=127.0.0.1\nPort=" + port + "\nName=";
    }

    void theLookupRewritesTheSettingsFile() {
        QFETCH(QString, server);
        // CAMINHOSERVIDOR holds the server folder that the launcher reads when the settings give
        // no share.
        testsupport::execute(
            {"Insert Into TBPARGLOBAIS (ID, CAMINHOSERVIDOR) Values (1, '" + serverFolder() + "')"});
        const int port = testsupport::serverPort();
        install("[Login]\nUser=ANA\n[Server]\n" + server + "\nShare=\n");
        useFtp(unreachableFtp);
        writeProgram(serverFolder() + "/QuollaMessenger.exe", "2.0.0.13", standin());
        setDate(inProgramFolder("QuollaMessenger.exe"), QDateTime::currentDateTime().addDays(-1));
        run();
        // The row is deleted before any check, so a failed check does not leave it for later
        // tests.
        testsupport::execute({"Delete From TBPARGLOBAIS"});
        QVERIFY(clientStarted());
        QCOMPARE(QString::fromUtf8(readFile(inProgramFolder("QuollaMessenger.ini"))),
                 QString("[Server]\nName=127.0.0.1\nHost=127.0.0.1\nPort=%1\nPath=C:\\Quolla\\Messenger\\\n"
                         "Share=%2\n")
                     .arg(port)
                     .arg(serverFolder()));
        QCOMPARE(versionOf(inProgramFolder("QuollaMessenger.exe")), QString("2.0.0.13"));

        // The next run finds the server again, without a question.
        QFile::remove(startedRecord());
        // With Name and Share now in the file, the run must find the server without any message
        // box.
        answerBoxesWithOk();
        run();
        boxPoll.stop();
        QCOMPARE(boxTexts, QStringList());
        QVERIFY(clientStarted());
    }

    // A failed lookup sets the file aside, but never over an earlier backup.
    void aFailedLookupSetsTheFileAside() {
        // Port 1 fails the lookup; answering No ends the run with the file renamed to
        // QuollaMessenger_Anterior.ini.
        const QString settings = "[Server]\nHost=127.0.0.1\nPort=1\nShare=\n";
        install(settings);
        useFtp(unreachableFtp);
        testsupport::answerNextBox([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
        run();
        QVERIFY(!QFile::exists(inProgramFolder("QuollaMessenger.ini")));
        QCOMPARE(readFile(inProgramFolder("QuollaMessenger_Anterior.ini")), settings.toUtf8());

        // A new settings file that also fails: the backup exists, so it is kept as it was and the
        // new file stays in place.
        writeFile(inProgramFolder("QuollaMessenger.ini"), "[Server]\nHost=127.0.0.1\nPort=2\nShare=\n");
        testsupport::answerNextBox([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
        run();
        QCOMPARE(readFile(inProgramFolder("QuollaMessenger_Anterior.ini")), settings.toUtf8());
        QVERIFY(QFile::exists(inProgramFolder("QuollaMessenger.ini")));
    }

    void installsANewerVersionFromTheUpdateServer() {
        install(settingsFor(testsupport::serverPort(), serverFolder()));
        // The real test FTP server, which offers the archive and version file written below.
        useFtp(ftpServer);
        QTemporaryDir scratch;
        writeProgram(scratch.filePath("novo"), "2.0.0.12", standin());
        writeArchive(publishedFolder() + "QuollaMessenger.zip",
                     QList<ArchiveEntry>{{"QuollaMessenger.exe", scratch.filePath("novo")}});
        publish("2.0.0.12");
        // A version that failed before is tried again by the launcher, and forgotten once installed.
        writeFile(inProgramFolder("VersaoRecusada.ini"), "[VersaoRecusada]\nNumero=2.0.0.12\n");
        // The share's older client, however recent its date, does not replace the one just installed.
        writeProgram(serverFolder() + "/QuollaMessenger.exe", installedVersion, standin());
        // Dated a day ahead, so only its lower version keeps it from replacing the client just
        // installed.
        setDate(serverFolder() + "/QuollaMessenger.exe", QDateTime::currentDateTime().addDays(1));
        QString version;
        {
            TFrmPrincipal window;
            window.run();
            version = window.versionText();
        }
        QVERIFY(clientStarted());
        // The version text gains a line naming the version installed.
        QVERIFY(version.endsWith("\nNova Versão 2.0.0.12"));
        QCOMPARE(versionOf(inProgramFolder("QuollaMessenger.exe")), QString("2.0.0.12"));
        QCOMPARE(readFile(inProgramFolder("VersaoLocal.ini")),
                 QByteArray("[VersaoLocal]\nNumero=2.0.0.12\n"));
        QVERIFY(!QFile::exists(inProgramFolder("VersaoRecusada.ini")));
    }

    // Whatever the update server holds, nothing is written outside the program folder, the
    // client is never lost and it is started. A published version that did not end installed is
    // recorded, so that the client does not hand over for it again.
    void hostileUpdateServers_data() {
        const QString notDownloaded = "Erro ao baixar a atualização: ";
        const QString notInstalled = "A atualização não foi instalada: não foi possível abrir o pacote "
                                     "\"QuollaMessenger.zip\": ";
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("archive");
        // The beginnings of the boxes the run shows.
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("recorded");
        QTest::newRow("garbage number") << "abc"
                                        << "good" << QStringList() << "";
        QTest::newRow("huge number") << "99999.99999.9"
                                     << "good" << QStringList() << "";
        QTest::newRow("archive missing") << "2.0.0.12"
                                         << "" << QStringList{notDownloaded} << "2.0.0.12";
        QTest::newRow("entries leaving the folder") << "2.0.0.12"
                                                    << "escaping" << QStringList() << "2.0.0.12";
        QTest::newRow("truncated archive") << "2.0.0.12"
                                           << "truncated" << QStringList{notInstalled} << "2.0.0.12";
        QTest::newRow("older client inside") << "2.0.0.12"
                                             << "older" << QStringList() << "2.0.0.12";
    }

    void hostileUpdateServers() {
        QFETCH(QString, number);
        QFETCH(QString, archive);
        QFETCH(QStringList, boxes);
        QFETCH(QString, recorded);
        install(settingsFor(testsupport::serverPort(), serverFolder()));
        useFtp(ftpServer);
        QTemporaryDir scratch;
        // An absolute path given as an archive entry name; it must not be created.
        const QString outside = scratch.filePath("outside");
        writeFile(scratch.filePath("content"), "not a program");
        const QString zip = publishedFolder() + "QuollaMessenger.zip";
        QFile::remove(zip);
        if (archive == "good")
            writeArchive(zip, QList<ArchiveEntry>{{"QuollaMessenger.exe", scratch.filePath("content")}});
        if (archive == "escaping")
            writeArchive(zip, QList<ArchiveEntry>{{"../../escaped", scratch.filePath("content")},
                                                  {outside, scratch.filePath("content")}});
        if (archive == "symlink")
            writeSymlinkArchive(zip, scratch.path());
        if (archive == "truncated") {
            // A full program archive cut to its first 200 bytes, so the archive cannot be opened.
            writeArchive(zip, QList<ArchiveEntry>{{"QuollaMessenger.exe", builtProgram()}});
            writeFile(zip, readFile(zip).left(200));
        }
        if (archive == "older") {
            writeProgram(scratch.filePath("older"), "2.0.0.1", standin());
            writeArchive(zip, QList<ArchiveEntry>{{"QuollaMessenger.exe", scratch.filePath("older")}});
        }
        publish(number);
        // Listing of the program folder's parent before the run; after it, everything outside the
        // program folder must be unchanged.
        const QStringList parentBefore = filesBelow(QDir(programFolder() + "..").absolutePath());
        answerBoxesWithOk();
        run();
        boxPoll.stop();
        QVERIFY(clientStarted());
        QCOMPARE(boxTexts.size(), boxes.size());
        for (qsizetype i = 0; i < boxes.size(); ++i)
            QVERIFY2(boxTexts[i].startsWith(boxes[i]), qPrintable(boxTexts[i]));
        if (archive != "older")
            QCOMPARE(versionOf(inProgramFolder("QuollaMessenger.exe")), installedVersion);
        QCOMPARE(IniFile(inProgramFolder("VersaoRecusada.ini")).readString("VersaoRecusada", "Numero", ""),
                 recorded);
        QVERIFY(!QFile::exists(outside));
        QVERIFY(!QFile::exists(scratch.filePath("escaped")));
        QStringList parentAfter = filesBelow(QDir(programFolder() + "..").absolutePath());
        const QString own = QDir(programFolder()).dirName() + "/";
        // The program folder's own entries change on every run, so they are left out of both
        // listings.
        parentAfter.removeIf([&](const QString& path) { return path.startsWith(own); });
        QStringList expected = parentBefore;
        expected.removeIf([&](const QString& path) { return path.startsWith(own); });
        QCOMPARE(parentAfter, expected);
    }

    // A server that closes the archive's transfer halfway as if it were complete, or stops
    // sending: the client is kept and started.
    void aTransferCutShortKeepsTheClient_data() {
        // mode tells the script at QUOLLA_HOSTILE_FTP how to cut the transfer: close ends it early
        // as if complete, stall stops sending.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("told");
        // A transfer that ends early in good order leaves an archive that cannot be read.
        QTest::newRow("closes early") << "close"
                                      << "A atualização não foi instalada: ";
        QTest::newRow("stalls") << "stall"
                                << "Erro ao baixar a atualização: ";
    }

    void aTransferCutShortKeepsTheClient() {
        QFETCH(QString, mode);
        QFETCH(QString, told);
        install(settingsFor(testsupport::serverPort(), serverFolder()));
        QTemporaryDir scratch;
        writeProgram(scratch.filePath("novo"), "9.9.9.99", standin());
        writeArchive(scratch.filePath("QuollaMessenger.zip"),
                     QList<ArchiveEntry>{{"QuollaMessenger.exe", scratch.filePath("novo")}});
        QProcess server;
        server.start("/usr/bin/python3",
                     {QStringLiteral(QUOLLA_HOSTILE_FTP), mode, scratch.filePath("QuollaMessenger.zip")});
        // The script prints its port as its first line; the launcher is then pointed at that port.
        QVERIFY(server.waitForReadyRead(10000));
        useFtp("127.0.0.1:" + QString::fromLatin1(server.readLine()).trimmed());
        answerBoxesWithOk();
        run();
        boxPoll.stop();
        // A stalled server would keep running, so it is ended after the run.
        server.kill();
        server.waitForFinished(10000);
        QVERIFY(clientStarted());
        QCOMPARE(boxTexts.size(), 1);
        QVERIFY2(boxTexts.first().startsWith(told), qPrintable(boxTexts.first()));
        QCOMPARE(versionOf(inProgramFolder("QuollaMessenger.exe")), installedVersion);
        QCOMPARE(IniFile(inProgramFolder("VersaoRecusada.ini")).readString("VersaoRecusada", "Numero", ""),
                 QString("9.9.9.99"));
    }

    void theDialogFillsItsFieldsFromTheSettingsFile() {
        // Host carries a port, Name differs from Host and Path ends in a file name; each is
        // handled differently when the dialog is edited.
        install(
            "[Server]\nHost=SRV/3051\nName=OUTRO\nPort=3050\nPath=C:\\NAO\\EXISTE\\BANCO\nShare=SISTEMA\n");
        LauncherDatabase connection;
        TConfigAt dialog(connection, programFolder());
        QCOMPARE(dialog.windowTitle(), QString("Quolla Manager - Configuração do Banco de Dados"));
        // The dialog has a fixed size of 657 by 195, and its layout must fit inside it.
        QCOMPARE(dialog.size(), QSize(657, 195));
        const QSize needed = dialog.layout()->minimumSize();
        QVERIFY2(needed.width() <= 657 && needed.height() <= 195,
                 qPrintable(QString("the fields need %1x%2").arg(needed.width()).arg(needed.height())));
        // The dialog opens in view mode: the field group disabled, Alterar and Fechar enabled.
        QVERIFY(!dialog.GbFx14->isEnabled() && dialog.BtAlterar->isEnabled() && dialog.BtFechar->isEnabled());
        QCOMPARE(dialog.edtHost->text(), QString("SRV/3051"));

        dialog.BtAlterarClick();
        QCOMPARE(QStringList({dialog.edtHost->text(), dialog.edtPort->text(), dialog.edtBanco->text(),
                              dialog.edtShare->text()}),
                 QStringList({"SRV", "3051", "C:\\NAO\\EXISTE\\", "SISTEMA"}));
        QVERIFY(dialog.GbFx14->isEnabled() && dialog.BtSalvar->isEnabled() && !dialog.BtFechar->isEnabled());

        QTest::keyClicks(dialog.edtPort, "x");
        // The port field shows typed letters in upper case.
        QCOMPARE(dialog.edtPort->text(), QString("3051X"));

        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.edtHost->setFocus();
        // Return moves focus to the next field instead of triggering a button.
        QTest::keyClick(dialog.edtHost, Qt::Key_Return);
        QCOMPARE(dialog.focusWidget(), dialog.edtPort);

        // Esc cancels the edit: the host field then shows "Name".
        QTest::keyClick(dialog.edtPort, Qt::Key_Escape);
        QCOMPARE(dialog.edtHost->text(), QString("OUTRO"));
        QVERIFY(!dialog.GbFx14->isEnabled() && dialog.isVisible());
        // A second Esc, outside edit mode, closes the dialog.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
    }

    void theDialogRefusesWhatItCannotSave_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        // Each row is a host and database folder to save, with the beginning of the message
        // expected. The dialog refuses an empty host and a folder the server does not open.
        QTest::newRow("empty host") << "" << QString(QUOLLA_FB_DATA_DIR)
                                    << "Informe o nome ou IP do servidor primeiro!";
        QTest::newRow("missing folder") << "127.0.0.1"
                                        << "/nao/existe"
                                        << "Informe o Caminho da Pasta do Banco de Dados no Servidor!";
        // C:\QUOLLA\MESSENGER is refused while C:\Quolla\Messenger is saved by
        // theDialogSavesAFolderOnlyTheServerSees, so the folder is matched with case.
        QTest::newRow("server folder in another case")
            << "127.0.0.1"
            << "C:\\QUOLLA\\MESSENGER"
            << "Informe o Caminho da Pasta do Banco de Dados no Servidor!";
        QTest::newRow("no database there")
            << "\\\\127.0.0.1"
            << "/tmp"
            << "Não foi possível efetuar a conexão com o banco de dados com as informações fornecidas! "
               "Verifique as mesmas e tente novamente.\nErro: ";
    }

    // The database folder is the server's: this machine does not see it, and the server's alias
    // tells cases apart, so the folder is saved as typed once the server opens the database there.
    void theDialogSavesAFolderOnlyTheServerSees() {
        install("[Server]\nHost=X\n");
        LauncherDatabase connection;
        TConfigAt dialog(connection, programFolder());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.BtAlterarClick();
        dialog.edtHost->clear();
        // The fields are typed as a user would, through key events, before saving.
        QTest::keyClicks(dialog.edtHost, "127.0.0.1");
        dialog.edtPort->clear();
        QTest::keyClicks(dialog.edtPort, QString::number(testsupport::serverPort()));
        dialog.edtBanco->clear();
        QTest::keyClicks(dialog.edtBanco, "C:\\Quolla\\Messenger");
        dialog.edtShare->clear();
        QTest::keyClicks(dialog.edtShare, "Sistema");
        answerBoxesWithOk();
        // Any box shown during the save is answered and recorded; none is expected.
        dialog.BtSalvarClick();
        boxPoll.stop();
        QCOMPARE(boxTexts, QStringList());
        QVERIFY(!dialog.GbFx14->isEnabled());
        // Path is saved as typed, with no separator added, and the group returns to view mode.
        QCOMPARE(QString::fromUtf8(readFile(inProgramFolder("QuollaMessenger.ini"))),
                 QString("[Server]\nHost=127.0.0.1\nPort=%1\nPath=C:\\Quolla\\Messenger\nShare=Sistema\n")
                     .arg(testsupport::serverPort()));
    }

    void theDialogRefusesWhatItCannotSave() {
        QFETCH(QString, host);
        QFETCH(QString, folder);
        QFETCH(QString, message);
        const QByteArray settings = "[Server]\nHost=X\n";
        // The same text is compared with the file after the refusal, which must leave it
        // unchanged.
        install(QString::fromUtf8(settings));
        LauncherDatabase connection;
        TConfigAt dialog(connection, programFolder());
        dialog.BtAlterarClick();
        dialog.edtHost->setText(host);
        dialog.edtPort->setText(QString::number(testsupport::serverPort()));
        dialog.edtBanco->setText(folder);
        QString shown;
        testsupport::answerNextBox([&](QMessageBox* box) {
            shown = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        dialog.BtSalvarClick();
        QVERIFY2(shown.startsWith(message), qPrintable(shown));
        // Save stays enabled after a refusal, so the dialog stays in edit mode for a correction.
        QVERIFY(dialog.BtSalvar->isEnabled());
        QCOMPARE(readFile(inProgramFolder("QuollaMessenger.ini")), settings);
    }
};

// Runs under a full QApplication, since the launcher's window, dialog and message boxes are
// widgets.
QTEST_MAIN(TestLauncher)
#include "tst_launcher.moc"
