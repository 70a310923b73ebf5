// The installed programs as a user runs them: cmake --install into a prefix whose program
// folder nobody may write (with a stand-in for the client), the start command quolla-messenger, and a newer
// client published on the update server. The launcher updates the client in the user's own program folder,
// the installed copy stays as it was, and the updated client survives the next start until the installed
// programs change.
#include "support/DbTestSupport.h"
#include "tst_update_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace updatetest;

namespace {

constexpr int waitMs = 120000;
// Far above the project's version number once the dots are removed.
constexpr char publishedVersion[] = "99.0.0.0";

template <class Condition> bool waitFor(Condition condition) {
    for (int waited = 0; waited < waitMs; waited += 100) {
        if (condition())
            return true;
        QTest::qWait(100);
    }
    return false;
}

void setWritable(const QString& folder, bool writable) {
    const QFile::Permissions readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions runnable = readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
        QFile::setPermissions(file.filePath(),
                              runnable | (writable ? QFile::WriteOwner : QFile::Permissions()));
    QFile::setPermissions(folder, runnable | (writable ? QFile::WriteOwner : QFile::Permissions()));
}

} // namespace

class TestInstalledUpdate : public QObject {
    Q_OBJECT

private:
    QTemporaryDir prefix;
    QTemporaryDir home;
    QTemporaryDir runtime;
    QTemporaryDir serverFolder;
    QTemporaryDir scratch;

    QString installed(const QString& name) const { return prefix.path() + "/lib/quolla-messenger/" + name; }
    QString userFolder() const { return home.path() + "/.local/share/quolla-messenger"; }
    QString inUserFolder(const QString& name) const { return userFolder() + "/" + name; }
    static QString published(const QString& name) {
        return qEnvironmentVariable("QUOLLA_UPDATE_FTP_ROOT") + "/Quolla/Messenger/Update/" + name;
    }

    // The start command as the desktop entry runs it; true when it ended well and the client it
    // started recorded its start in the user's folder.
    bool startAsUser() {
        QFile::remove(inUserFolder("QuollaMessenger.exe.started"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.remove("XDG_DATA_HOME");
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess start;
        start.setProcessEnvironment(environment);
        start.setWorkingDirectory(scratch.path());
        start.start(prefix.path() + "/bin/quolla-messenger", {});
        const bool finished = start.waitForStarted(waitMs) && start.waitForFinished(waitMs);
        if (!finished) {
            start.kill();
            start.waitForFinished(waitMs);
        }
        if (!finished || start.exitStatus() != QProcess::NormalExit || start.exitCode() != 0) {
            qWarning() << "quolla-messenger:" << start.readAllStandardError();
            return false;
        }
        return waitFor([this] { return QFile::exists(inUserFolder("QuollaMessenger.exe.started")); });
    }

    void publish(const QString& client) {
        writeArchive(published("QuollaMessenger.zip"), QList<ArchiveEntry>{{"QuollaMessenger.exe", client}});
        writeFile(published("VersaoFTP.ini"),
                  QString("[VersaoFTP]\nNumero=%1\n").arg(publishedVersion).toUtf8());
    }

    static void withdraw() {
        QFile::remove(published("VersaoFTP.ini"));
        QFile::remove(published("QuollaMessenger.zip"));
    }

private slots:
    void initTestCase() {
        QVERIFY(prefix.isValid() && home.isValid() && runtime.isValid() && serverFolder.isValid() &&
                scratch.isValid());
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess install;
        install.start("cmake", {"--install", QStringLiteral(QUOLLA_BUILD_DIR), "--prefix", prefix.path()});
        QVERIFY(install.waitForFinished(waitMs));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
        // The installed client is a stand-in of an older version that records its start and
        // ends, so that no client outlives a failed run.
        writeProgram(installed("QuollaMessenger.exe"), "1.0.0.0", QStringLiteral(QUOLLA_PROGRAM_STANDIN));
        // As installed by root: nobody who runs the programs may write the program folder.
        setWritable(installed(""), false);
        // The administrator's settings for every user of the workstation.
        writeFile(prefix.path() + "/etc/quolla-messenger/QuollaMessenger.ini",
                  QString("[Server]\nHost=127.0.0.1\nPort=%1\nShare=%2\n")
                      .arg(testsupport::serverPort())
                      .arg(serverFolder.path())
                      .toUtf8());
    }

    void theLauncherUpdatesTheClientInTheUsersFolder() {
        const QByteArray installedClient = readFile(installed("QuollaMessenger.exe"));
        const QString newClient = scratch.filePath("QuollaMessenger.exe");
        writeProgram(newClient, publishedVersion, QStringLiteral(QUOLLA_PROGRAM_STANDIN));
        publish(newClient);
        const bool started = startAsUser();
        withdraw();
        QVERIFY(started);

        QCOMPARE(readFile(inUserFolder("QuollaMessenger.exe")), readFile(newClient));
        QCOMPARE(readFile(inUserFolder("QuollaMessenger.exe.started")),
                 QFileInfo(userFolder()).canonicalFilePath().toUtf8());
        QCOMPARE(readFile(inUserFolder("VersaoLocal.ini")),
                 QString("[VersaoLocal]\nNumero=%1\n").arg(publishedVersion).toUtf8());
        QCOMPARE(readFile(installed("QuollaMessenger.exe")), installedClient);
        QCOMPARE(QDir(installed("")).entryList(QDir::Files),
                 QStringList({"QuollaMessenger.exe", "QuollaMessengerAt.exe"}));
        // The user's folder keeps the login digest: its owner's only.
        const QFile::Permissions others = QFile::ReadGroup | QFile::ReadOther;
        QVERIFY(!(QFileInfo(userFolder()).permissions() & others));
        QVERIFY(!(QFileInfo(inUserFolder("QuollaMessenger.ini")).permissions() & others));
    }

    void theUpdatedClientStaysAtTheNextStart() {
        const QByteArray updated = readFile(inUserFolder("QuollaMessenger.exe"));
        QVERIFY(startAsUser());
        QCOMPARE(readFile(inUserFolder("QuollaMessenger.exe")), updated);
    }

    void upgradedInstalledProgramsReplaceTheUsersCopies() {
        setWritable(installed(""), true);
        writeProgram(installed("QuollaMessenger.exe"), "2.0.0.0", QStringLiteral(QUOLLA_PROGRAM_STANDIN));
        setWritable(installed(""), false);
        QVERIFY(startAsUser());
        QCOMPARE(readFile(inUserFolder("QuollaMessenger.exe")), readFile(installed("QuollaMessenger.exe")));
    }

    void cleanupTestCase() {
        withdraw();
        setWritable(installed(""), true);
    }
};

QTEST_GUILESS_MAIN(TestInstalledUpdate)
#include "tst_installed_update.moc"
