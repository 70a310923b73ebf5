/*
 * Tests three parts of TAtualizacaoFTP that work on the program folder's files.
 * GetAppVersionStrCompleta reads a program's version text, and the free function fileDate gives a
 * file's modification time. The third part is the failed-installation record in
 * VersaoRecusada.ini, which recordFailedInstallation writes, failedRecently reads and
 * forgetFailedInstallation deletes. init empties the program folder before every row, so each row
 * sees only the files it writes.
 */
#include "platform/base/AppError.h"
#include "platform/os/FileDate.h"
#include "tst_update_support.h"
#include "update/TAtualizacaoFTP.h"

#include <QCoreApplication>
#include <QFile>
#include <QtTest>

using namespace updatetest;

// File version and file date of the program files.
class TestUpdateFiles : public QObject {
    Q_OBJECT

private slots:
    void init() { clearProgramFolder(); }
    void cleanupTestCase() { clearProgramFolder(); }

    void versionText_data();
    void versionText();
    void fileDate_data();
    void fileDate();
    void failedInstallation_data();
    void failedInstallation();
    void failedInstallationRecord();
};

void TestUpdateFiles::versionText_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("errorPart");

    // builtProgram is the program of this build, which carries the version 2.0.0.11.
    QTest::newRow("program of this build") << "built"
                                           << "2.0.0.11"
                                           << "";
    // Each of the four parts is kept in order and may take the full 16-bit range up to 65535.
    QTest::newRow("parts in order, full 16 bits") << "1.65535.2.300"
                                                  << "1.65535.2.300"
                                                  << "";
    // The test executable itself is an ELF file that lacks the version section.
    QTest::newRow("ELF without the section") << "unversioned"
                                             << ""
                                             << "não contém informações de versão";
    QTest::newRow("not ELF") << "text"
                             << ""
                             << "não é um programa";
    QTest::newRow("missing file") << "missing"
                                  << ""
                                  << "Não foi possível abrir";
}

void TestUpdateFiles::versionText() {
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QFETCH(QString, errorPart);
    const QString name = QStringLiteral("Programa.exe");
    const QString path = programFolder() + name;
    // kind chooses how the file is made; "missing" leaves the folder empty.
    if (kind == "built") {
        QVERIFY(QFile::copy(builtProgram(), path));
    } else if (kind == "unversioned") {
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), path));
    } else if (kind == "text") {
        writeFile(path, "[VersaoFTP]\nNumero=2.0.0.11\n");
    } else if (kind != "missing") {
        writeProgram(path, kind);
    }

    RecordedMessages messages;
    TAtualizacaoFTP updater(messages);
    // A row expecting no error must reach the check after the comparison, and one expecting an
    // error must land in the handler. The error text must then hold both the expected phrase and
    // the file's path.
    try {
        QCOMPARE(updater.GetAppVersionStrCompleta(name), expected);
        QVERIFY2(errorPart.isEmpty(), "no error raised");
    } catch (const AppError& error) {
        QVERIFY2(!errorPart.isEmpty(), qPrintable(error.message()));
        QVERIFY2(error.message().contains(errorPart), qPrintable(error.message()));
        QVERIFY2(error.message().contains(path), qPrintable(error.message()));
    }
}

void TestUpdateFiles::fileDate_data() {
    QTest::addColumn<QDateTime>("modified");
    QTest::addColumn<QDateTime>("expected");

    const QDate day(2026, 3, 14);
    // Dates are taken down to the even second below: 31.900 gives 30, 30.500 gives 30, 59.001
    // gives 58 and an exact even second stays.
    QTest::newRow("odd second with a fraction")
        << QDateTime(day, QTime(10, 20, 31, 900)) << QDateTime(day, QTime(10, 20, 30));
    QTest::newRow("even second with a fraction")
        << QDateTime(day, QTime(10, 20, 30, 500)) << QDateTime(day, QTime(10, 20, 30));
    QTest::newRow("odd second at a minute's end")
        << QDateTime(day, QTime(23, 59, 59, 1)) << QDateTime(day, QTime(23, 59, 58));
    QTest::newRow("exact even second") << QDateTime(day, QTime(0, 0, 0)) << QDateTime(day, QTime(0, 0, 0));
}

void TestUpdateFiles::fileDate() {
    QFETCH(QDateTime, modified);
    QFETCH(QDateTime, expected);
    const QString path = programFolder() + "QuollaMessenger.exe";
    writeFile(path, "content");
    QFile file(path);
    // setFileTime needs an open file, so the file is opened only to set its date.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();

    const QDateTime date = ::fileDate(path);
    QCOMPARE(date, expected);
    // The result is in local time whatever the stored time zone.
    QCOMPARE(date.timeSpec(), Qt::LocalTime);
    // A file that does not exist gives an invalid date instead of an error.
    QVERIFY(!::fileDate(programFolder() + "Ausente.exe").isValid());
}

// The record of a published version that could not be installed holds back the client's hand-off
// for that version for one hour; another version, or an hour later, is tried at once.
void TestUpdateFiles::failedInstallation_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<int>("published");
    QTest::addColumn<bool>("heldBack");

    // Writes an ISO timestamp in UTC so many seconds back; a negative count gives a time still to
    // come.
    const auto at = [](qint64 secondsAgo) {
        return QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODate);
    };
    const QString recorded = "[VersaoRecusada]\nNumero=99.0.0.0\nData=%1\n";
    QTest::newRow("the same version a minute ago") << recorded.arg(at(60)) << 99000 << true;
    QTest::newRow("the same version two hours ago") << recorded.arg(at(7200)) << 99000 << false;
    QTest::newRow("another version") << recorded.arg(at(60)) << 99001 << false;
    // A record dated in the future holds nothing back.
    QTest::newRow("a time still to come") << recorded.arg(at(-600)) << 99000 << false;
    QTest::newRow("no time") << "[VersaoRecusada]\nNumero=99.0.0.0\n" << 99000 << false;
    // An unreadable number and date make the record count as absent.
    QTest::newRow("garbage") << "[VersaoRecusada]\nNumero=abc\nData=ontem\n" << 0 << false;
    QTest::newRow("no record") << "" << 99000 << false;
}

void TestUpdateFiles::failedInstallation() {
    QFETCH(QString, record);
    QFETCH(int, published);
    QFETCH(bool, heldBack);
    if (!record.isEmpty()) {
        writeFile(programFolder() + "VersaoRecusada.ini", record.toUtf8());
    }
    RecordedMessages messages;
    TAtualizacaoFTP updater(messages);
    QCOMPARE(updater.failedRecently(published), heldBack);
}

void TestUpdateFiles::failedInstallationRecord() {
    RecordedMessages messages;
    TAtualizacaoFTP updater(messages);
    // The record names a version in dotted form, while failedRecently takes the joined number.
    updater.recordFailedInstallation("99.0.0.0");
    QVERIFY(updater.failedRecently(99000));
    updater.forgetFailedInstallation();
    QVERIFY(!updater.failedRecently(99000));
    // Forgetting deletes the record file instead of emptying it.
    QVERIFY(!QFile::exists(programFolder() + "VersaoRecusada.ini"));
}

QTEST_GUILESS_MAIN(TestUpdateFiles)
#include "tst_update_files.moc"
