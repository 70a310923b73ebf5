/*
 * Checks where SingleInstanceLock puts its lock file and when it refuses one. Each row points
 * TMPDIR and XDG_RUNTIME_DIR into a fresh temporary tree, and its Setup plants folders or links
 * there. tryLock then takes and releases a lock, turning any AppError into a message. A taken lock
 * must sit in the runtime folder or in a per-user folder under the temporary folder, with no
 * permissions for group or others. A folder or lock file that others could reach or redirect must
 * instead end in an error.
 */
#include "platform/base/AppError.h"
#include "platform/os/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString lockName = "QuollaMessengerTest";

// Runs with $XDG_RUNTIME_DIR and the temporary folder of the test's own.
struct Place {
    // Everything a row creates lives under this folder, which is removed when the Place goes out
    // of scope.
    QTemporaryDir root;
    QString runtimeDir() const { return root.filePath("run"); }
    QString tempDir() const { return root.filePath("tmp"); }
    // The per-user folder is named with the real user id, matching the fallback location the lock
    // is expected to use.
    QString ownFolder() const { return tempDir() + "/quolla-" + QString::number(getuid()); }
};

using Setup = std::function<void(const Place&)>;

// Taken, refused because held, or an error with its message.
struct Outcome {
    bool taken = false;
    QString error;
};

// The lock lives only inside the try block, so it is released before tryLock returns and each call
// starts free.
Outcome tryLock() {
    try {
        const SingleInstanceLock lock(lockName);
        return {lock.taken(), {}};
    } catch (const AppError& error) {
        return {false, error.message()};
    }
}

// chmod runs after mkpath so the folder gets exactly the given mode, whatever the umask allowed.
void makeFolder(const QString& path, mode_t mode) {
    QVERIFY(QDir().mkpath(path));
    QCOMPARE(chmod(QFile::encodeName(path).constData(), mode), 0);
}

} // namespace

// Lets a Setup closure travel through a data column.
Q_DECLARE_METATYPE(Setup)

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void lockFolderIsPrivate_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<bool>("useRuntimeDir");
        QTest::addColumn<QString>("expectedFolder"); // "run", "own" or "" for an error
        QTest::addColumn<QString>("errorPart");

        QTest::newRow("runtime folder")
            << Setup([](const Place& p) { makeFolder(p.runtimeDir(), 0700); }) << true << "run"
            << "";
        QTest::newRow("no runtime folder: own folder made under the temporary folder")
            << Setup([](const Place&) {}) << false << "own"
            << "";
        // A runtime folder that others can write is passed over in favour of the per-user folder
        // under the temporary folder.
        QTest::newRow("runtime folder others can write is not used")
            << Setup([](const Place& p) { makeFolder(p.runtimeDir(), 0777); }) << true << "own"
            << "";
        QTest::newRow("own folder others can enter is refused")
            << Setup([](const Place& p) { makeFolder(p.ownFolder(), 0755); }) << false << ""
            << "outros usuários";
        // Giving the folder to a uid other than the caller's needs root, so other users skip this
        // row.
        QTest::newRow("own folder owned by another user is refused") << Setup([](const Place& p) {
            makeFolder(p.ownFolder(), 0700);
            if (getuid() != 0)
                QSKIP("only root can give a folder to another user");
            QCOMPARE(chown(QFile::encodeName(p.ownFolder()).constData(), getuid() + 4321, getgid()), 0);
        }) << false << ""
                                                                     << "não pertence a este usuário";
        QTest::newRow("own folder planted as a symbolic link is refused") << Setup([](const Place& p) {
            makeFolder(p.root.filePath("elsewhere"), 0700);
            QVERIFY(QFile::link(p.root.filePath("elsewhere"), p.ownFolder()));
        }) << false << ""
                                                                          << "não pertence a este usuário";
        // The lock file name is a link to a path that does not exist, and following it would
        // create "victim".
        QTest::newRow("lock file planted as a symbolic link is not followed") << Setup([](const Place& p) {
            makeFolder(p.runtimeDir(), 0700);
            QVERIFY(QFile::link(p.root.filePath("victim"), p.runtimeDir() + "/" + lockName + ".lock"));
        }) << true << "" << lockName + ".lock";
        // A folder sits where the lock file should be, so opening it fails. The error names the
        // lock file.
        QTest::newRow("lock file that cannot be opened is an error") << Setup([](const Place& p) {
            makeFolder(p.runtimeDir(), 0700);
            makeFolder(p.runtimeDir() + "/" + lockName + ".lock", 0700);
        }) << true << "" << lockName + ".lock";
    }

    void lockFolderIsPrivate() {
        QFETCH(Setup, setup);
        QFETCH(bool, useRuntimeDir);
        QFETCH(QString, expectedFolder);
        QFETCH(QString, errorPart);
        Place place;
        QVERIFY(QDir().mkpath(place.tempDir()));
        // TMPDIR is always redirected, and XDG_RUNTIME_DIR is set or cleared on every row, because
        // the environment carries over between rows.
        qputenv("TMPDIR", QFile::encodeName(place.tempDir()));
        if (useRuntimeDir)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(place.runtimeDir()));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        setup(place);
        // A Setup whose own check failed leaves nothing worth testing.
        if (QTest::currentTestFailed())
            return;

        const Outcome first = tryLock();
        if (expectedFolder.isEmpty()) {
            QVERIFY2(!first.error.isEmpty(), "the lock must not be taken silently");
            QVERIFY2(first.error.contains(errorPart), qPrintable(first.error));
            // Even when the lock is refused, the planted link must not have been followed to
            // create its target.
            QVERIFY(!QFile::exists(place.root.filePath("victim")));
            return;
        }
        QCOMPARE(first.error, QString());
        QVERIFY(first.taken);
        const QString folder = expectedFolder == "run" ? place.runtimeDir() : place.ownFolder();
        QVERIFY(QFile::exists(folder + "/" + lockName + ".lock"));
        struct stat info {};
        // lstat examines the folder itself, not a link target, and no group or other permission
        // bit may be set.
        QCOMPARE(lstat(QFile::encodeName(folder).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 077), 0);
    }

    void aHeldLockRefusesASecondCopyAndIsFreedWithIt() {
        Place place;
        QVERIFY(QDir().mkpath(place.tempDir()));
        qputenv("TMPDIR", QFile::encodeName(place.tempDir()));
        qunsetenv("XDG_RUNTIME_DIR");
        {
            const SingleInstanceLock first(lockName);
            QVERIFY(first.taken());
            // A second lock in the same process is refused because the first is held. Being held
            // is not an error, so no message is expected.
            const Outcome second = tryLock();
            QCOMPARE(second.error, QString());
            QVERIFY(!second.taken);
        }
        // Leaving the scope destroyed the first lock, which frees the name for the next one.
        QVERIFY(tryLock().taken);
    }
};

QTEST_APPLESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
