// The launcher and the client as real processes in a folder of their own: the launcher starts
// the client, and the client's hand-off on a newer published version ends with the new client
// running.
#include "support/DbTestSupport.h"
#include "tst_update_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace updatetest;

namespace {

// Bounds every wait in this test: waitFor polls every 100 ms, so 60000 ms allows up to 600 checks
// before it gives up.
constexpr int waitMs = 60000;

// The process running the program file at path, by its /proc entry; 0 when none runs.
pid_t processRunning(const QString& path) {
    // Both sides are resolved paths, so a symlinked or relative install path still matches the
    // /proc/<pid>/exe link target; /proc entries that are not numbers are skipped.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (number && QFileInfo("/proc/" + entry + "/exe").symLinkTarget() == wanted)
            return pid;
    }
    return 0;
}

// True while a process holds the client's single-instance lock in runtimeDir.
bool clientLockHeld(const QString& runtimeDir) {
    // A missing lock file means no client has created it yet, so it counts as not held.
    const int fd =
        ::open(QFile::encodeName(runtimeDir + "/QuollaMessenger20.lock").constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A non-blocking exclusive flock fails only while another open file holds the lock; when it
    // succeeds, close releases it again, so probing never keeps the client out.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// Uses QTest::qWait rather than sleeping so events are processed between checks; it returns false
// once waitMs has passed without the condition becoming true.
template <class Condition> bool waitFor(Condition condition) {
    for (int waited = 0; waited < waitMs; waited += 100) {
        if (condition())
            return true;
        QTest::qWait(100);
    }
    return false;
}

void endProcess(pid_t pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    // kill with signal 0 only checks for the process, so a non-zero result means it is gone;
    // SIGKILL follows only if SIGTERM did not end it within waitMs.
    const bool ended = waitFor([pid] { return ::kill(pid, 0) != 0; });
    if (!ended)
        ::kill(pid, SIGKILL);
}

} // namespace

class TestLauncherProgram : public QObject {
    Q_OBJECT

private:
    // folder is the install folder, runtime becomes XDG_RUNTIME_DIR where the lock file lives, and
    // server is written into the ini as Share.
    QTemporaryDir folder;
    QTemporaryDir runtime;
    QTemporaryDir server;

    QString inFolder(const QString& name) const { return folder.path() + "/" + name; }

    // Clears every file, including hidden ones, and the Update folder, so each test starts from a
    // fresh install and not from what an earlier test left behind.
    void install(const QString& client) {
        for (const QFileInfo& entry : QDir(folder.path()).entryInfoList(QDir::Files | QDir::Hidden))
            QFile::remove(entry.filePath());
        QDir(inFolder("Update")).removeRecursively();
        QVERIFY(QFile::copy(QStringLiteral(QUOLLA_LAUNCHER_PROGRAM), inFolder("QuollaMessengerAt.exe")));
        QVERIFY(QFile::copy(client, inFolder("QuollaMessenger.exe")));
        writeFile(inFolder("QuollaMessenger.ini"), QString("[Server]\nHost=127.0.0.1\nPort=%1\nShare=%2\n")
                                                       .arg(testsupport::serverPort())
                                                       .arg(server.path())
                                                       .toUtf8());
    }

    void start(QProcess& process, const QString& program, const QString& updateServer) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        environment.insert("QUOLLA_UPDATE_SERVER", updateServer);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(folder.path());
        process.start(inFolder(program), {});
        QVERIFY(process.waitForStarted(waitMs));
    }

private slots:
    void initTestCase() {
        QVERIFY(folder.isValid() && runtime.isValid() && server.isValid());
        // Owner-only permissions on runtime match the XDG_RUNTIME_DIR rule that the directory be
        // accessible only to its owner.
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void theLauncherStartsTheClientInItsFolder() {
        install(QStringLiteral(QUOLLA_PROGRAM_STANDIN));
        QProcess launcher;
        start(launcher, "QuollaMessengerAt.exe", "127.0.0.1:1");
        const bool finished = launcher.waitForFinished(waitMs);
        if (!finished)
            launcher.kill();
        QVERIFY(finished);
        QCOMPARE(launcher.exitCode(), 0);
        // The launcher exits before the client has necessarily written its marker, so the test
        // polls for the file and then compares its contents with the folder's canonical path.
        QVERIFY(waitFor([this] { return QFile::exists(inFolder("QuollaMessenger.exe.started")); }));
        QCOMPARE(readFile(inFolder("QuollaMessenger.exe.started")),
                 QDir(folder.path()).canonicalPath().toUtf8());
    }

    void aNewerPublishedVersionEndsWithTheNewClientRunning() {
        install(QStringLiteral(QUOLLA_CLIENT_PROGRAM));
        const QString published =
            qEnvironmentVariable("QUOLLA_UPDATE_FTP_ROOT") + "/Quolla/Messenger/Update/";
        QTemporaryDir scratch;
        const QString newClient = scratch.filePath("QuollaMessenger.exe");
        writeProgram(newClient, "2.0.0.12", QStringLiteral(QUOLLA_CLIENT_PROGRAM));
        writeArchive(published + "QuollaMessenger.zip",
                     QList<ArchiveEntry>{{"QuollaMessenger.exe", newClient}});
        writeFile(published + "VersaoFTP.ini", "[VersaoFTP]\nNumero=2.0.0.12\n");

        QProcess client;
        start(client, "QuollaMessenger.exe", qEnvironmentVariable("QUOLLA_UPDATE_SERVER"));
        const bool handedOver = client.waitForFinished(waitMs);
        if (!handedOver)
            client.kill();
        QVERIFY(handedOver);
        QCOMPARE(client.exitCode(), 0);

        // The launcher installs the new client and starts it; it holds the single-instance lock.
        const bool running = waitFor([this] { return clientLockHeld(runtime.path()); });
        // The pid is looked up and the process ended, and the published files are removed, before
        // any check runs; a failing QVERIFY returns at once, and doing cleanup first keeps a stray
        // client and a published update from reaching later runs.
        const pid_t pid = processRunning(inFolder("QuollaMessenger.exe"));
        endProcess(pid);
        QFile::remove(published + "VersaoFTP.ini");
        QFile::remove(published + "QuollaMessenger.zip");
        QVERIFY(running);
        QVERIFY(pid > 0);
        // The installed program must match the newly published client byte for byte, and
        // VersaoLocal.ini must record version 2.0.0.12.
        QCOMPARE(readFile(inFolder("QuollaMessenger.exe")), readFile(newClient));
        QCOMPARE(readFile(inFolder("VersaoLocal.ini")), QByteArray("[VersaoLocal]\nNumero=2.0.0.12\n"));
    }
};

QTEST_GUILESS_MAIN(TestLauncherProgram)
#include "tst_launcher_program.moc"
