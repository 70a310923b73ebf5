// The client program as a whole process under a real X server: the single-instance rule,
// the hand-off to the launcher when a newer version is published, the last-resort box, and
// typing into the window the moment it opens.
#include "client/TabsTables.h"
#include "support/DbTestSupport.h"

#include "common/PasswordDigest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

constexpr int waitMs = 20000;

QString sourceFile(const char* path) {
    return QString::fromUtf8(path);
}

// An X server of the test's own, ended by its process id.
class XServer {
public:
    XServer() {
        process.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
        if (process.waitForReadyRead(waitMs))
            display = ":" + QString::fromLatin1(process.readLine()).trimmed();
    }
    ~XServer() {
        process.terminate();
        process.waitForFinished(5000);
    }
    QString display;

private:
    QProcess process;
};

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool waitForFile(const QString& path) {
    for (int waited = 0; waited < waitMs; waited += 50) {
        if (QFile::exists(path))
            return true;
        QTest::qWait(50);
    }
    return false;
}

} // namespace

class TestClientProgram : public QObject {
    Q_OBJECT

private:
    XServer x;
    QTemporaryDir folder;
    QTemporaryDir runtime;

    QString inFolder(const QString& name) const { return folder.path() + "/" + name; }

    void install(bool withLauncher) {
        QFile::remove(inFolder("QuollaMessenger.exe"));
        QFile::remove(inFolder("QuollaMessengerAt.exe"));
        QVERIFY(QFile::copy(sourceFile(QUOLLA_CLIENT_PROGRAM), inFolder("QuollaMessenger.exe")));
        if (withLauncher)
            QVERIFY(QFile::copy(sourceFile(QUOLLA_PROGRAM_STANDIN), inFolder("QuollaMessengerAt.exe")));
        QFile settings(inFolder("QuollaMessenger.INI"));
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(
            QString("[Server]\nHost=127.0.0.1\nPort=%1\n").arg(testsupport::serverPort()).toUtf8());
    }

    void startClient(QProcess& client, const QString& updateServer) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", x.display);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        environment.insert("QUOLLA_UPDATE_SERVER", updateServer);
        client.setProcessEnvironment(environment);
        client.setWorkingDirectory(folder.path());
        client.start(inFolder("QuollaMessenger.exe"), {});
        QVERIFY(client.waitForStarted(waitMs));
    }

    // Waits for a window of that title and presses Enter in it, as a person would. The window
    // closes on the key, which xdotool may report as an error of its own afterwards.
    void pressEnterIn(const QString& title) {
        QProcess search;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", x.display);
        search.setProcessEnvironment(environment);
        search.start("timeout", {"20", "xdotool", "search", "--sync", "--onlyvisible", "--name",
                                 "^" + title + "$", "windowfocus", "--sync", "%1", "key", "Return"});
        search.waitForFinished(waitMs + 5000);
    }

    // Whether a window whose title matches comes on screen within the bound.
    bool windowShown(const QString& titlePattern) {
        QProcess search;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", x.display);
        search.setProcessEnvironment(environment);
        search.start("timeout",
                     {"30", "xdotool", "search", "--sync", "--onlyvisible", "--name", titlePattern});
        return search.waitForFinished(waitMs) && search.exitCode() == 0;
    }

    // Types the moment the window is on screen, then presses Enter ("type" takes every
    // argument after it as text, so the key is a command of its own).
    void typeAtOnceInto(const QString& titlePattern, const QString& text) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", x.display);
        for (const QStringList& command :
             {QStringList{"20", "xdotool", "search", "--sync", "--onlyvisible", "--name", titlePattern,
                          "windowfocus", "--sync", "%1", "type", "--delay", "30", text},
              QStringList{"20", "xdotool", "key", "Return"}}) {
            QProcess xdotool;
            xdotool.setProcessEnvironment(environment);
            xdotool.start("timeout", command);
            QVERIFY(xdotool.waitForFinished(waitMs + 5000));
        }
    }

    // The messages stored with that text, as "from>to"; polled until one is there or the bound ends.
    static QStringList storedMessages(const QString& content) {
        TTabs tabs;
        testsupport::connectTabs(tabs);
        QStringList found;
        for (int waited = 0; waited < waitMs && found.isEmpty(); waited += 200) {
            tablesOf(tabs).TbAux1.sql = {
                "Select IDUSERFROM, IDUSERTO From TBMESSAGES Where CONTENT = :CONTENT"};
            tablesOf(tabs).TbAux1.setParam("CONTENT", content);
            tablesOf(tabs).TbAux1.open();
            for (const db::Row& row : tablesOf(tabs).TbAux1.allRows())
                found << row[0].toString() + ">" + row[1].toString();
            tablesOf(tabs).TrTbAux1.commit();
            if (found.isEmpty())
                QTest::qWait(200);
        }
        return found;
    }

    void stop(QProcess& client) {
        if (client.state() == QProcess::NotRunning)
            return;
        client.kill();
        client.waitForFinished(waitMs);
    }

private slots:
    void initTestCase() {
        QVERIFY2(!x.display.isEmpty(), "Xvfb did not start");
        QVERIFY(folder.isValid() && runtime.isValid());
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void aSecondCopyEndsAtOnceAndTheFirstEndsOnSigterm() {
        install(true);
        QProcess first;
        startClient(first, "127.0.0.1:1");
        QVERIFY(waitForFile(runtime.path() + "/QuollaMessenger20.lock"));
        const QByteArray settingsBefore = readAll(inFolder("QuollaMessenger.INI"));
        QProcess second;
        startClient(second, "127.0.0.1:1");
        QVERIFY(second.waitForFinished(waitMs));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(readAll(inFolder("QuollaMessenger.INI")), settingsBefore);

        // The desktop session ending: the running copy ends in order, by itself.
        first.terminate();
        const bool ended = first.waitForFinished(waitMs);
        stop(first);
        QVERIFY(ended);
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    }

    // A newer published version hands over to the launcher, unless the launcher failed to install
    // that very version within the last hour: the client then opens as it is.
    void aNewerPublishedVersionHandsOverToTheLauncher_data() {
        const auto failed = [](const QString& number, qint64 secondsAgo) {
            return QString("[VersaoRecusada]\nNumero=%1\nData=%2\n")
                .arg(number, QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODate));
        };
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("handsOver");
        QTest::newRow("nothing failed") << QString() << true;
        QTest::newRow("this version failed a minute ago") << failed("2.0.0.12", 60) << false;
        QTest::newRow("this version failed two hours ago") << failed("2.0.0.12", 7200) << true;
        QTest::newRow("an older version failed") << failed("2.0.0.11", 60) << true;
    }

    void aNewerPublishedVersionHandsOverToTheLauncher() {
        QFETCH(QString, record);
        QFETCH(bool, handsOver);
        install(true);
        QFile::remove(inFolder("VersaoRecusada.ini"));
        if (!record.isEmpty()) {
            QFile recorded(inFolder("VersaoRecusada.ini"));
            QVERIFY(recorded.open(QIODevice::WriteOnly));
            recorded.write(record.toUtf8());
        }
        const QString published = qEnvironmentVariable("QUOLLA_UPDATE_FTP_ROOT") + "/Quolla/Messenger/Update";
        QVERIFY(QDir().mkpath(published));
        QFile version(published + "/VersaoFTP.ini");
        QVERIFY(version.open(QIODevice::WriteOnly | QIODevice::Truncate));
        version.write("[VersaoFTP]\nNumero=2.0.0.12\n");
        version.close();
        const QByteArray settingsBefore = readAll(inFolder("QuollaMessenger.INI"));

        QProcess client;
        startClient(client, qEnvironmentVariable("QUOLLA_UPDATE_SERVER"));
        if (!handsOver) {
            // The client goes on to its login, on an empty users table the user dialog.
            const bool opened = windowShown("^(Quolla Messenger v1.0 - Login|Usuários)$");
            stop(client);
            QFile::remove(published + "/VersaoFTP.ini");
            QVERIFY(opened);
            QVERIFY(!QFile::exists(inFolder("QuollaMessengerAt.exe.started")));
            return;
        }
        QVERIFY(client.waitForFinished(waitMs));
        QFile::remove(published + "/VersaoFTP.ini");
        QCOMPARE(client.exitCode(), 0);
        QVERIFY(waitForFile(inFolder("QuollaMessengerAt.exe.started")));
        QCOMPARE(readAll(inFolder("QuollaMessengerAt.exe.started")),
                 QDir(folder.path()).canonicalPath().toUtf8());
        QCOMPARE(readAll(inFolder("QuollaMessenger.INI")), settingsBefore);
        QFile::remove(inFolder("QuollaMessengerAt.exe.started"));
    }

    // The entry has the focus at once: the space of "oi tudo" must not press "Sair".
    void typingRightAfterOpeningGoesIntoTheMessage() {
        testsupport::clearTables();
        testsupport::execute(
            {QString("Insert Into TBUSUARIOS Values (1, 'ANA', '%1', 1, 'U')").arg(passwordDigest("a")),
             QString("Insert Into TBUSUARIOS Values (2, 'BIA', '%1', 1, 'U')").arg(passwordDigest("b"))});
        install(true);
        QFile settings(inFolder("QuollaMessenger.INI"));
        QVERIFY(settings.open(QIODevice::Append));
        settings.write(QString("[Login]\nUser=ANA\nPsd=%1\n").arg(passwordDigest("a")).toUtf8());
        settings.close();

        QProcess client;
        startClient(client, "127.0.0.1:1");
        typeAtOnceInto("^Ostrel Messenger v\\. .* - ANA$", "oi tudo");
        const QStringList stored = storedMessages("oi tudo");
        const bool stillRunning = client.state() == QProcess::Running;
        client.terminate();
        const bool ended = client.waitForFinished(waitMs);
        stop(client);
        QVERIFY2(stillRunning, "typing ended the program");
        QCOMPARE(stored, QStringList{"1>2"});
        QVERIFY(ended);
    }

    void aMissingLauncherEndsWithTheLastResortBox() {
        install(false);
        QProcess client;
        startClient(client, "127.0.0.1:1");
        pressEnterIn("Quolla Messenger - Ostrel");
        const bool finished = client.waitForFinished(waitMs);
        stop(client);
        QVERIFY(finished);
        QCOMPARE(client.exitCode(), 1);
        QVERIFY(!QFile::exists(inFolder("QuollaMessengerAt.exe.started")));
    }
};

QTEST_GUILESS_MAIN(TestClientProgram)
#include "tst_client_program.moc"
