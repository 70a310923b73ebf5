// The pure pieces of the database layer, without a server: named parameters, the event
// request buffer and the timestamp layout.
#include "platform/db/Codecs_p.h"
#include "platform/db/Statement_p.h"

#include <QTest>

using Counts = std::vector<quint32>;
// Registers the vector of counts with Qt's meta-type system, which QTest::addColumn and QFETCH
// need for a column of a type Qt does not know.
Q_DECLARE_METATYPE(Counts)

class DbCodecsTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the SQL, the text expected once every :NAME becomes ?, and the names in order
    // of appearance. String literals, double-quoted identifiers and both comment styles are copied
    // unchanged, so a colon inside them starts no parameter.
    void namedParameters_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("none") << "Select 1 From RDB$DATABASE"
                              << "Select 1 From RDB$DATABASE" << QStringList{};
        QTest::newRow("upper-cased, in order")
            << "Where A = :usuario and B = :Contato"
            << "Where A = ? and B = ?" << QStringList{"USUARIO", "CONTATO"};
        // A name used twice yields two markers and is listed once per occurrence.
        QTest::newRow("repeated") << "(:U = 1) or (:U = 2)"
                                  << "(? = 1) or (? = 2)" << QStringList{"U", "U"};
        QTest::newRow("inside a literal") << "Where A = ':X' and B = :Y"
                                          << "Where A = ':X' and B = ?" << QStringList{"Y"};
        // The doubled quote keeps the literal open, so :X after it is still literal text.
        QTest::newRow("doubled quote in a literal") << "Where A = 'it''s :X' and B = :Y"
                                                    << "Where A = 'it''s :X' and B = ?" << QStringList{"Y"};
        QTest::newRow("quoted identifier") << "Select \":X\" From T Where A = :Y"
                                           << "Select \":X\" From T Where A = ?" << QStringList{"Y"};
        QTest::newRow("line comment") << "Select 1 -- :X\nFrom T Where A = :Y"
                                      << "Select 1 -- :X\nFrom T Where A = ?" << QStringList{"Y"};
        QTest::newRow("block comment") << "Select /* :X */ 1 From T Where A = :Y"
                                       << "Select /* :X */ 1 From T Where A = ?" << QStringList{"Y"};
        QTest::newRow("underscore and digits") << "Values (:NEW_ID, :OLD_2)"
                                               << "Values (?, ?)" << QStringList{"NEW_ID", "OLD_2"};
    }
    void namedParameters() {
        QFETCH(QString, sql);
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        const db::ParsedSql parsed = db::parseNamedParameters(sql);
        QCOMPARE(parsed.text, text);
        QCOMPARE(parsed.paramNames, names);
    }

    // The buffer holds a leading byte 1, then per name a length byte, the name's bytes and a
    // four-byte count starting at zero: 1 + (1 + 9 + 4) + (1 + 1 + 4) = 21 bytes. Á is the single
    // byte 0xC1, so each character takes one byte, not UTF-8.
    void eventBlockLayout() {
        const QByteArray block = db::eventBlock({"NewMsg1_2", "Á"});
        QCOMPARE(block, QByteArray("\x01\x09NewMsg1_2\0\0\0\0\x01\xC1\0\0\0\0", 21));
        QCOMPARE(db::countsIn(block), (Counts{0, 0}));
    }

    void eventCounts_data() {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<Counts>("counts");
        QTest::newRow("no names") << QByteArray("\x01", 1) << Counts{};
        // The literal is split before A and B because both are hex digits and would otherwise
        // extend the preceding \x escape. Counts are little-endian: bytes 01 02 00 00 read as
        // 0x0201.
        QTest::newRow("little endian") << QByteArray("\x01\x01"
                                                     "A\x01\x02\x00\x00\x01"
                                                     "B\xFF\xFF\xFF\xFF",
                                                     15)
                                       << Counts{0x0201, 0xFFFFFFFF};
        // The second entry has fewer than four count bytes left, so only the first count, 5, comes
        // back.
        QTest::newRow("last entry cut short") << QByteArray("\x01\x01"
                                                            "A\x05\x00\x00\x00\x01"
                                                            "B\x07\x00",
                                                            12)
                                              << Counts{5};
        // The length byte 0x20 claims 32 name bytes where two remain, so no count is read.
        QTest::newRow("name longer than the buffer") << QByteArray("\x01\x20"
                                                                   "AB",
                                                                   4)
                                                     << Counts{};
    }
    void eventCounts() {
        QFETCH(QByteArray, block);
        QFETCH(Counts, counts);
        QCOMPARE(db::countsIn(block), counts);
    }

    void timestamps_data() {
        QTest::addColumn<QDateTime>("value");
        QTest::newRow("milliseconds kept") << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999));
        QTest::newRow("midnight") << QDateTime(QDate(2000, 1, 1), QTime(0, 0));
        QTest::newRow("early date") << QDateTime(QDate(1858, 11, 17), QTime(12, 0, 0, 1));
        QTest::newRow("far date") << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59));
    }
    void timestamps() {
        QFETCH(QDateTime, value);
        // The encoded time has finer steps than milliseconds, so 999 ms must come back as 999.
        QCOMPARE(db::decodeTimestamp(db::encodeTimestamp(value)), value);
    }

    void timestampDayNumbers() {
        // Day 0 is 17 November 1858; the time counts ten-thousandths of a second.
        const ISC_TIMESTAMP stamp = db::encodeTimestamp(QDateTime(QDate(1858, 11, 18), QTime(0, 0, 1, 5)));
        // One day after day 0 gives 1; one second and 5 ms give 1 × 10000 + 5 × 10 = 10050.
        QCOMPARE(stamp.timestamp_date, ISC_DATE(1));
        QCOMPARE(stamp.timestamp_time, ISC_TIME(10050));
    }
};

// Runs under a QCoreApplication, as nothing here needs widgets.
QTEST_GUILESS_MAIN(DbCodecsTest)
#include "tst_db_codecs.moc"
