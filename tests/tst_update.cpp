/*
 * Tests TAtualizacaoFTP against the FTP fixture whose root folder comes from
 * QUOLLA_UPDATE_FTP_ROOT. The areas covered are version comparison, a server that cannot be
 * reached, download progress, size limits and the percentage text. Each test publishes files under
 * the server folder and the program folder through the support helpers. It then builds an updater
 * around a RecordedMessages sink, connects and calls one operation. init empties both places
 * before every row, so no file carries over between rows. Success paths also check that the
 * updater showed no message.
 */
#include "platform/base/AppError.h"
#include "tst_update_support.h"
#include "update/DownloadProgress.h"
#include "update/TAtualizacaoFTP.h"

#include <QDir>
#include <QRandomGenerator>
#include <QtTest>
#include <optional>

using namespace updatetest;

// Version check and download against the FTP server started by the ftpserver fixture.
class TestUpdate : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase() { clearProgramFolder(); }

    void versionCheck_data();
    void versionCheck();
    void unreachableServer();
    void downloadProgress_data();
    void downloadProgress();
    void missingArchive();
    void announcedSizeOverLimit();
    void percentText_data();
    void percentText();

private:
    static QString serverFile(const QString& name);
};

QString TestUpdate::serverFile(const QString& name) {
    // Files published for the updater are placed under this folder of the fixture's root.
    return qEnvironmentVariable("QUOLLA_UPDATE_FTP_ROOT") + "/Quolla/Messenger/Update/" + name;
}

void TestUpdate::init() {
    clearProgramFolder();
    // Removed so that a row which publishes nothing really meets a missing file on the server.
    QFile::remove(serverFile("VersaoFTP.ini"));
    QFile::remove(serverFile("QuollaMessenger.zip"));
}

void TestUpdate::versionCheck_data() {
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QByteArray>("versionFile");
    QTest::addColumn<int>("localNumber");
    QTest::addColumn<bool>("publishedValid");
    QTest::addColumn<bool>("newer");

    QTest::newRow("digits joined: 1.0.3.0 is below 1.0.2.15")
        << "1.0.2.15" << QByteArray("[VersaoFTP]\nNumero=1.0.3.0\n") << 10215 << true << false;
    QTest::newRow("next build") << "2.0.0.0" << QByteArray("[VersaoFTP]\nNumero=2.0.0.1\n") << 2000 << true
                                << true;
    QTest::newRow("equal") << "2.0.0.11" << QByteArray("[versaoftp]\nnumero = 2.0.0.11\n") << 20011 << true
                           << false;
    // Joined, these digits make 11 figures, too many for an int, so no number is parsed and
    // nothing counts as newer.
    QTest::newRow("eleven digits published")
        << "2.0.0.11" << QByteArray("[VersaoFTP]\nNumero=1.0.0.12345678\n") << 20011 << false << false;
    QTest::newRow("empty Numero") << "2.0.0.11" << QByteArray("[VersaoFTP]\nNumero=\n") << 20011 << false
                                  << false;
    QTest::newRow("no Numero") << "2.0.0.11" << QByteArray("[VersaoFTP]\n") << 20011 << false << false;
    QTest::newRow("installed digits overflow, so anything counts as newer")
        << "65535.65535.0.0" << QByteArray("[VersaoFTP]\nNumero=0.0.0.1\n") << 0 << true << true;
}

void TestUpdate::versionCheck() {
    QFETCH(QString, installed);
    QFETCH(QByteArray, versionFile);
    QFETCH(int, localNumber);
    QFETCH(bool, publishedValid);
    QFETCH(bool, newer);
    writeProgram(programFolder() + "QuollaMessenger.exe", installed);
    writeFile(serverFile("VersaoFTP.ini"), versionFile);
    // A stale local copy of the version file; reading the published version must replace it with
    // the server's file.
    writeFile(programFolder() + "VersaoFTP.ini", "[VersaoFTP]\nNumero=9.9.9.9\n");

    RecordedMessages messages;
    TAtualizacaoFTP updater(messages);
    const int local = updater.ObterNumeroVersaoLocal();
    QCOMPARE(local, localNumber);
    QVERIFY(updater.ConectarAoServidorFTP());
    std::optional<int> published;
    // A missing or unreadable Numero raises AppError, which leaves published empty; no message is
    // shown for it.
    try {
        published = TAtualizacaoFTP::parseVersionNumber(updater.ObterNumeroVersaoFTP(false));
    } catch (const AppError&) {
    }
    QCOMPARE(published.has_value(), publishedValid);
    // An update is due only when the published number parsed and the installed one is smaller.
    QCOMPARE(published && local < *published, newer);
    // The dotted form with its dots removed must equal the undotted form the parser reads.
    QCOMPARE(updater.ObterNumeroVersaoFTP(true).remove('.'), updater.ObterNumeroVersaoFTP(false));
    // Confirms the server's version file was copied over the stale local one byte for byte.
    QCOMPARE(readFile(programFolder() + "VersaoFTP.ini"), versionFile);
    QVERIFY(messages.texts.isEmpty());
}

void TestUpdate::unreachableServer() {
    // The updater reads the server address when it is built, so port 1 is set just for the
    // constructor and the fixture's address is restored at once for later tests.
    const QByteArray server = qgetenv("QUOLLA_UPDATE_SERVER");
    qputenv("QUOLLA_UPDATE_SERVER", "127.0.0.1:1");
    RecordedMessages messages;
    TAtualizacaoFTP updater(messages);
    qputenv("QUOLLA_UPDATE_SERVER", server);

    QVERIFY(!updater.ConectarAoServidorFTP());
    QVERIFY(messages.texts.isEmpty());
}

void TestUpdate::downloadProgress_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("shown");

    // 2,560 bytes is 2 whole KiB: 0 KiB gives 0%, 1 KiB gives 50% and 2 KiB gives 100%.
    QTest::newRow("2,560 bytes in whole KiB") << 2560 << QStringList{"begin", "0%", "50%", "100%", "end"};
    // With a size of 0 the progress hook returns at once, so only begin and end appear.
    QTest::newRow("size 0 shows no progress") << 0 << QStringList{"begin", "end"};
}

// The hooks do what the launcher's progress display does: percentages only while a size is known.
void TestUpdate::downloadProgress() {
    QFETCH(int, size);
    QFETCH(QStringList, shown);
    QByteArray archive(size, Qt::Uninitialized);
    // fillRange fills size / 4 words of 32 bits: 640 for 2,560 bytes and none for 0.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(archive.data()), size / 4);
    writeFile(serverFile("QuollaMessenger.zip"), archive);
    // A longer leftover download; the final comparison shows the new archive replaces it entirely
    // rather than overwriting its start.
    writeFile(programFolder() + "QuollaMessenger.zip", "an older download, longer than the new one");

    RecordedMessages messages;
    TAtualizacaoFTP updater(messages);
    QStringList events;
    updater.IdFTP1WorkBegin = [&](qint64) { events.append("begin"); };
    updater.IdFTP1Work = [&](qint64 received) {
        if (updater.FnTamanhoTotal() == 0) {
            return;
        }
        const QString percent = downloadedPercent(received, updater.FnTamanhoTotal());
        // WorkBegin always appends "begin" first, so last() has an element; repeated percentages
        // are shown only once.
        if (events.last() != percent) {
            events.append(percent);
        }
    };
    updater.IdFTP1WorkEnd = [&] { events.append("end"); };
    QVERIFY(updater.ConectarAoServidorFTP());
    updater.BaixarAtualizacao();

    QCOMPARE(updater.FnTamanhoTotal(), size);
    QCOMPARE(events, shown);
    QCOMPARE(readFile(programFolder() + "QuollaMessenger.zip"), archive);
    QVERIFY(messages.texts.isEmpty());
}

void TestUpdate::missingArchive() {
    RecordedMessages messages;
    TAtualizacaoFTP updater(messages);
    QVERIFY(updater.ConectarAoServidorFTP());
    // With no archive on the server, the download records exactly one message with the prefix and
    // a reason, then throws SilentAbort.
    QVERIFY_THROWS_EXCEPTION(SilentAbort, updater.BaixarAtualizacao());

    const QString prefix = "Erro ao baixar a atualização: ";
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts[0].startsWith(prefix) && messages.texts[0].size() > prefix.size(),
             qPrintable(messages.texts[0]));
}

// An archive that the server announces larger than the limit is not downloaded at all.
void TestUpdate::announcedSizeOverLimit() {
    // 2 MiB published against a 1 MiB limit; the message states both sizes in MB.
    writeFile(serverFile("QuollaMessenger.zip"), QByteArray(2 * 1024 * 1024, 'x'));
    RecordedMessages messages;
    TAtualizacaoFTP updater(messages);
    UpdateLimits limits;
    limits.archiveMaxBytes = 1024 * 1024;
    updater.setLimits(limits);
    int transfers = 0;
    updater.IdFTP1WorkBegin = [&](qint64) { ++transfers; };
    QVERIFY(updater.ConectarAoServidorFTP());
    QVERIFY_THROWS_EXCEPTION(SilentAbort, updater.BaixarAtualizacao());

    QCOMPARE(messages.texts,
             QStringList{"Erro ao baixar a atualização: O pacote tem 2 MB, mais do que o limite de 1 MB."});
    // The size check happens before any transfer: no WorkBegin, no total, and no file left in the
    // program folder.
    QCOMPARE(transfers, 0);
    QCOMPARE(updater.FnTamanhoTotal(), 0);
    QVERIFY(!QFile::exists(programFolder() + "QuollaMessenger.zip"));
}

void TestUpdate::percentText_data() {
    QTest::addColumn<qint64>("received");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("text");

    QTest::newRow("nothing yet") << qint64(0) << 2560 << "0%";
    QTest::newRow("a byte short of one KiB") << qint64(1023) << 2560 << "0%";
    QTest::newRow("one KiB of two whole KiB") << qint64(1024) << 2560 << "50%";
    QTest::newRow("a byte short of two KiB") << qint64(2047) << 2560 << "50%";
    QTest::newRow("two KiB") << qint64(2048) << 2560 << "100%";
    QTest::newRow("everything") << qint64(2560) << 2560 << "100%";
    // 2048 of 3072 bytes is 2 of 3 KiB, 66.7%, which rounds to 67%.
    QTest::newRow("two thirds round up") << qint64(2048) << 3072 << "67%";
    // 1 KiB of 200 KiB is 0.5%, which rounds up to 1%.
    QTest::newRow("half a percent rounds up") << qint64(1024) << 200 * 1024 << "1%";
    // A total under one KiB has 0 whole KiB, and the result is still 0% rather than a division
    // fault.
    QTest::newRow("expected size under one KiB") << qint64(500) << 500 << "0%";
    // A qint64 count of 3 GiB against the largest int, about 2 GiB, gives 150% without
    // overflowing.
    QTest::newRow("beyond 2 GiB received") << qint64(3) * 1024 * 1024 * 1024 << 2147483647 << "150%";
}

void TestUpdate::percentText() {
    QFETCH(qint64, received);
    QFETCH(int, total);
    QFETCH(QString, text);
    QCOMPARE(downloadedPercent(received, total), text);
}

QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"
