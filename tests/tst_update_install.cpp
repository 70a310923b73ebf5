/*
 * Checks that the updater's installation steps turn a program folder and a downloaded archive into
 * the expected folder, version file and shown messages. Each data row describes the folder before
 * the run, the archive's entries, an optional damage to the archive, the expected folder after it,
 * the version expected in VersaoLocal.ini and the beginnings of the expected messages.
 * refusedRename makes one file immutable with chattr so that the file system refuses to rename it.
 * outsidePaths is built once in initTestCase and checked after every row. protectedPaths collects
 * immutable files, and cleanup clears their attribute before the next init empties the folder.
 */
#include "common/IniFile.h"
#include "tst_update_support.h"
#include "update/TAtualizacaoFTP.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>

using namespace updatetest;

// Installation of a downloaded archive into the program folder, as the launcher runs it.
// Files are described as writeDescribedFile and describeProgramFolder do.
class TestUpdateInstall : public QObject {
    Q_OBJECT

private slots:
    // Makes the program folder the working folder and builds the two paths that an escaping
    // archive entry could reach. The process id in their names keeps concurrent test runs from
    // sharing them.
    void initTestCase();
    void init() { clearProgramFolder(); }
    void cleanup();
    void cleanupTestCase() { clearProgramFolder(); }

    void installation_data();
    void installation();
    void refusedRename_data();
    void refusedRename();

private:
    // Two files outside the program folder: one in its parent folder and one in the temporary
    // folder. No row may ever create either of them.
    QStringList outsidePaths;
    // Files made immutable by the current row. Their attribute must be cleared in cleanup, because
    // the next init could not remove them otherwise.
    QStringList protectedPaths;
};

namespace {

// The archive's name in the program folder. describeProgramFolder leaves it out as one of the
// component's own files.
const QString archiveName = "QuollaMessenger.zip";

// Sets or clears the immutable attribute, which makes the file system refuse a rename even to
// the superuser. False when the file system or the user's rights do not allow it.
bool setImmutable(const QString& path, bool immutable) {
    // The wait is bounded at ten seconds. A chattr that cannot start or that exits with an error
    // also yields false.
    QProcess chattr;
    chattr.start("chattr", {immutable ? "+i" : "-i", path});
    return chattr.waitForFinished(10000) && chattr.exitStatus() == QProcess::NormalExit &&
           chattr.exitCode() == 0;
}

} // namespace

void TestUpdateInstall::initTestCase() {
    // The client starts the launcher with the program folder as working folder.
    QVERIFY(QDir::setCurrent(programFolder()));
    const QString unique =
        QStringLiteral("quolla-update-test-%1.txt").arg(QCoreApplication::applicationPid());
    // cleanPath folds the "../" away. For example, "/b/tests/" + "../" + name becomes "/b/" +
    // name, the parent folder.
    outsidePaths = {QDir::cleanPath(programFolder() + "../" + unique), QDir::tempPath() + "/" + unique};
}

// Runs after every row. Removing a path that does not exist is harmless here, so rows that wrote
// nothing outside pass through.
void TestUpdateInstall::cleanup() {
    for (const QString& path : outsidePaths) {
        QFile::remove(path);
    }
    // Clears the attribute before init's clearProgramFolder runs, since an immutable file would
    // make that removal throw.
    for (const QString& path : std::as_const(protectedPaths)) {
        setImmutable(path, false);
    }
    protectedPaths.clear();
}

// Columns: "before" and "archive" hold described files; "damage" is "", "missing" or "cut short";
// "after" is the expected description; "recordedVersion" is empty when no VersaoLocal.ini may
// exist; "shown" holds message prefixes.
void TestUpdateInstall::installation_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("archive");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("recordedVersion");
    QTest::addColumn<QStringList>("shown");

    // Only the file name is used, so that the entry "../" + escaping points exactly at
    // outsidePaths[0].
    const QString escaping = QFileInfo(outsidePaths[0]).fileName();
    const QString oldClient = "QuollaMessenger.exe=2.0.0.11";
    const QString newClient = "QuollaMessenger.exe=2.0.0.12";
    // The name and version the old client takes when it is set aside before the archive is
    // unpacked.
    const QString setAside = "QuollaMessengerAnt1_Copia.exe=2.0.0.11";

    // Every row expects an "Update/" folder to be left behind after the steps run.
    QTest::newRow("new client, old one set aside")
        << QStringList{oldClient} << QStringList{newClient, "Leiame.txt=novidades"} << ""
        << QStringList{"Leiame.txt=novidades", newClient, setAside, "Update/"} << "2.0.0.12" << QStringList{};
    // The archive has no client, so the set-aside copy is renamed back and no copy remains.
    QTest::newRow("no client inside: the old one comes back")
        << QStringList{oldClient} << QStringList{"Leiame.txt=novidades"} << ""
        << QStringList{"Leiame.txt=novidades", oldClient, "Update/"} << "2.0.0.12" << QStringList{};
    QTest::newRow("second installation: the existing copy stays")
        << QStringList{oldClient, "QuollaMessengerAnt1_Copia.exe=1.0.0.5"} << QStringList{newClient} << ""
        << QStringList{newClient, "QuollaMessengerAnt1_Copia.exe=1.0.0.5", "Update/"} << "2.0.0.12"
        << QStringList{};
    // The loose files under Update and Update/Update are expected to go, while
    // Update/Manter/Dado.txt stays. The archive's client lands inside Update, and the root client
    // is untouched.
    QTest::newRow("client under Update lands in the emptied folder")
        << QStringList{oldClient, "Update/Antigo.txt=velho", "Update/Update/Antigo.txt=velho",
                       "Update/Manter/Dado.txt=fica"}
        << QStringList{"Update/QuollaMessenger.exe=2.0.0.12"} << ""
        << QStringList{oldClient, "Update/", "Update/Manter/", "Update/Manter/Dado.txt=fica",
                       "Update/QuollaMessenger.exe=2.0.0.12"}
        << "2.0.0.12" << QStringList{};
    // The archive's file "Bloqueado" collides with an existing folder. Everything is rolled back:
    // Primeiro.txt keeps "antigo", no Novo/ folder appears, the old client returns, and no version
    // is recorded.
    QTest::newRow("entry that cannot be written: nothing of the archive stays")
        << QStringList{oldClient, "Bloqueado/Dado.txt=fica", "Primeiro.txt=antigo"}
        << QStringList{"Primeiro.txt=um", "Novo/Segundo.txt=dois", "Bloqueado=arquivo", newClient} << ""
        << QStringList{"Bloqueado/", "Bloqueado/Dado.txt=fica", "Primeiro.txt=antigo", oldClient, "Update/"}
        << ""
        << QStringList{"A atualização não foi instalada: o arquivo \"Bloqueado\" do pacote ocuparia o lugar "
                       "de uma pasta."};
    // A relative escape and an absolute path are refused. "Pasta/../Leiame.txt" resolves inside
    // the folder and is written as Leiame.txt, and no Pasta/ folder is left.
    QTest::newRow("entries outside the folder are never written")
        << QStringList{oldClient}
        << QStringList{"../" + escaping + "=fora", outsidePaths[1] + "=fora", "Pasta/../Leiame.txt=dentro",
                       newClient}
        << "" << QStringList{"Leiame.txt=dentro", newClient, setAside, "Update/"} << "2.0.0.12"
        << QStringList{};
    // The message ends with ": " so that only the component's own part of the text is compared.
    const QString notOpened = "A atualização não foi instalada: não foi possível abrir o pacote "
                              "\"QuollaMessenger.zip\": ";
    QTest::newRow("archive missing: the old client comes back")
        << QStringList{oldClient} << QStringList{} << "missing" << QStringList{oldClient, "Update/"} << ""
        << QStringList{notOpened};
    // The archive is written in full and then truncated by installation(). The old client is still
    // expected back.
    QTest::newRow("archive cut short: the old client comes back")
        << QStringList{oldClient} << QStringList{newClient, "Leiame.txt=novidades"} << "cut short"
        << QStringList{oldClient, "Update/"} << "" << QStringList{notOpened};
}

void TestUpdateInstall::installation() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, archive);
    QFETCH(QString, damage);
    QFETCH(QStringList, after);
    QFETCH(QString, recordedVersion);
    QFETCH(QStringList, shown);

    // section('=', 1) keeps everything after the first '=', so "Leiame.txt=novidades" gives the
    // path Leiame.txt and the value novidades.
    for (const QString& file : before) {
        writeDescribedFile(programFolder() + file.section('=', 0, 0), file.section('=', 1));
    }
    const QString archivePath = programFolder() + archiveName;
    // For "missing" no archive is written, so the unpacking step finds nothing to open.
    if (damage != "missing") {
        writeDescribedArchive(archivePath, archive);
    }
    if (damage == "cut short") {
        QFile file(archivePath);
        // Halving the size, for example from 600 to 300 bytes, cuts off the end of the ZIP file,
        // where its central directory lives, so the archive cannot be opened.
        QVERIFY(file.resize(file.size() / 2));
    }
    writeFile(programFolder() + "VersaoFTP.ini", "[VersaoFTP]\nNumero=2.0.0.12\n");

    RecordedMessages messages;
    TAtualizacaoFTP updater(messages);
    // As in the launcher, one guard swallows errors, so an exception from one step skips the steps
    // after it.
    try {
        updater.ExcluirUpdate();
        updater.DescompactarAtualizacao();
        updater.AtualizarNumeroVersao();
    } catch (const std::exception&) {
    }

    // describeProgramFolder returns a sorted list, so the expected list is sorted before
    // comparing.
    after.sort();
    QCOMPARE(describeProgramFolder(), after);
    const QString versionFile = programFolder() + "VersaoLocal.ini";
    QCOMPARE(QFile::exists(versionFile), !recordedVersion.isEmpty());
    QCOMPARE(IniFile(versionFile).readString("VersaoLocal", "Numero", ""), recordedVersion);
    // Checked on every row, not only the row with escaping entries.
    for (const QString& path : outsidePaths) {
        QVERIFY2(!QFile::exists(path), qPrintable(path));
    }
    // What follows the reason's beginning is the archive library's own text.
    QCOMPARE(messages.texts.size(), shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QVERIFY2(messages.texts[i].startsWith(shown[i]), qPrintable(messages.texts[i]));
    }
}

void TestUpdateInstall::refusedRename_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("immutable");
    QTest::addColumn<QStringList>("archive");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("shown");

    const QString oldClient = "QuollaMessenger.exe=2.0.0.11";
    // strerror(EPERM) is the system text for a refused operation, which a rename of an immutable
    // file fails with.
    const QString notPermitted = QString::fromLocal8Bit(std::strerror(EPERM));
    // The complete expected message for the row where the new client cannot take the place of the
    // immutable one.
    const QString notInstalled = "A atualização não foi instalada: não foi possível substituir "
                                 "\"QuollaMessenger.exe\": " +
                                 notPermitted;
    // The message text and the error text are joined with no separator, so the expected strings
    // concatenate them directly.
    QTest::newRow("client cannot be set aside: the archive's other files install")
        << QStringList{oldClient} << "QuollaMessenger.exe" << QStringList{"Leiame.txt=novidades"}
        << QStringList{"Leiame.txt=novidades", oldClient, "Update/"}
        << QStringList{"Erro ao tentar renomear arquivo anterior!" + notPermitted};
    // The archive also brings a client, which cannot replace the immutable one. Nothing of the
    // archive installs, and both messages are shown in this order.
    QTest::newRow("client can be neither set aside nor replaced: nothing installs")
        << QStringList{oldClient} << "QuollaMessenger.exe"
        << QStringList{"Leiame.txt=novidades", "QuollaMessenger.exe=2.0.0.12"}
        << QStringList{oldClient, "Update/"}
        << QStringList{"Erro ao tentar renomear arquivo anterior!" + notPermitted, notInstalled};
    // Only a set-aside copy exists and the archive has no client, so the step tries to put the
    // copy back and that rename is refused.
    QTest::newRow("set-aside copy cannot be put back")
        << QStringList{"QuollaMessengerAnt1_Copia.exe=2.0.0.11"} << "QuollaMessengerAnt1_Copia.exe"
        << QStringList{"Leiame.txt=novidades"}
        << QStringList{"Leiame.txt=novidades", "QuollaMessengerAnt1_Copia.exe=2.0.0.11", "Update/"}
        << QStringList{"Erro ao tentar restaurar arquivo anterior!" + notPermitted};
}

// A rename that the file system refuses is reported with the step's own message.
void TestUpdateInstall::refusedRename() {
    QFETCH(QStringList, before);
    QFETCH(QString, immutable);
    QFETCH(QStringList, archive);
    QFETCH(QStringList, after);
    QFETCH(QStringList, shown);

    for (const QString& file : before) {
        writeDescribedFile(programFolder() + file.section('=', 0, 0), file.section('=', 1));
    }
    writeDescribedArchive(programFolder() + archiveName, archive);
    // Rows are skipped where chattr fails, for example for a user without the right to set the
    // attribute.
    if (!setImmutable(programFolder() + immutable, true)) {
        QSKIP("the file system does not let this user make a file immutable");
    }
    // Recorded only after setImmutable succeeded, so cleanup clears only the attributes that this
    // row actually set.
    protectedPaths.append(programFolder() + immutable);

    RecordedMessages messages;
    TAtualizacaoFTP updater(messages);
    // AtualizarNumeroVersao is not run here, so these rows check only files and messages.
    try {
        updater.ExcluirUpdate();
        updater.DescompactarAtualizacao();
    } catch (const std::exception&) {
    }

    // The expected lists in refusedRename_data are already written in sorted order, so no sort is
    // needed.
    QCOMPARE(describeProgramFolder(), after);
    // The whole texts are compared here, since every part of them, including strerror's text, is
    // known in advance.
    QCOMPARE(messages.texts, shown);
}

// A guiless main is enough, since the updater needs no widgets.
QTEST_GUILESS_MAIN(TestUpdateInstall)
#include "tst_update_install.moc"
