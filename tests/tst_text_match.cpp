/*
 * Data-driven tests of the textmatch functions. searchWords turns a typed search into words, and
 * matchesAll checks a message against those words. folded lowercases text and strips accents
 * without changing its length, and occurrences returns the spans where the words appear. Each test
 * slot reads the rows of its _data twin through QFETCH.
 */
#include "platform/base/TextMatch.h"

#include <QTest>

using textmatch::Span;

// Registers QList<Span> with the meta-type system so it can be a QTest column and be compared by
// QCOMPARE.
Q_DECLARE_METATYPE(QList<Span>)

class TestTextMatch : public QObject {
    Q_OBJECT

private slots:
    void searchTextAgainstAMessage_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("matches");
        // One message with capitals, a tilde, a cedilla and acute accents, shared by most rows so
        // each row varies only the search.
        const QString meeting = QString::fromUtf8("Combinado: REUNIÃO na sexta às 15h, sala Açaí");
        QTest::newRow("accent typed, none stored")
            << QString("reuniao na sexta") << QString::fromUtf8("reunião") << true;
        QTest::newRow("no accent typed, capitals stored") << meeting << "reuniao" << true;
        QTest::newRow("capitals typed") << meeting << "SEXTA" << true;
        QTest::newRow("cedilla and acute") << meeting << "acai" << true;
        QTest::newRow("two words out of order") << meeting << "sexta reuniao" << true;
        QTest::newRow("one of two words missing") << meeting << "reuniao segunda" << false;
        QTest::newRow("part of a word") << meeting << "reuni" << true;
        QTest::newRow("punctuation around words") << meeting << "combinado, (sala)" << true;
        // Punctuation and spaces alone give no search word, and a search of no words matches
        // nothing, as the empty row also shows.
        QTest::newRow("no word at all") << meeting << " ,. " << false;
        QTest::newRow("empty") << meeting << "" << false;
        QTest::newRow("word absent") << meeting << "almoço" << false;
        // Æ is a letter of its own and is not folded to "ae", so this search fails.
        QTest::newRow("ae ligature stays itself") << QString::fromUtf8("Æsir") << "aesir" << false;
        // Greek capitals with an accent still match the plain lowercase word, so folding is not
        // limited to Latin letters.
        QTest::newRow("outside the table: Greek")
            << QString::fromUtf8("ΆΛΦΑ") << QString::fromUtf8("αλφα") << true;
    }

    void searchTextAgainstAMessage() {
        QFETCH(QString, message);
        QFETCH(QString, search);
        QFETCH(bool, matches);
        QCOMPARE(textmatch::matchesAll(message, textmatch::searchWords(search)), matches);
    }

    void foldingKeepsEveryPosition_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        // Each accented letter becomes exactly one plain letter, so the folded text keeps all 17
        // positions and spans found in it fit the original.
        QTest::newRow("Portuguese") << QString::fromUtf8("ÀÉÎÕÜÇ àéîõüç ãâ") << QString("aeiouc aeiouc aa");
        // The emoji's two UTF-16 units pass through untouched, so positions after it stay aligned.
        QTest::newRow("emoji: a surrogate pair kept")
            << QString::fromUtf8("Oi 😀") << QString::fromUtf8("oi 😀");
    }

    void foldingKeepsEveryPosition() {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QCOMPARE(textmatch::folded(text), folded);
    }

    void occurrencesMarkEveryPlace_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<Span>>("spans");
        // Spans are {start, length} in text order, not search order: "REUNIÃO" starts at 2 with
        // length 7, "sexta" at 13 with length 5.
        QTest::newRow("two words, in text order")
            << QString::fromUtf8("A REUNIÃO de sexta") << "sexta reuniao" << QList<Span>{{2, 7}, {13, 5}};
        QTest::newRow("every time it appears") << "ata, ata"
                                               << "ata" << QList<Span>{{0, 3}, {5, 3}};
        // "reun" covers 0–3 and "niao" covers 3–6; touching or overlapping spans merge into one
        // {0, 7}.
        QTest::newRow("overlapping words joined") << "reuniao"
                                                  << "reun niao" << QList<Span>{{0, 7}};
        // "aa" is found at 0, 1 and 2, and the overlapping hits merge into a single {0, 4}.
        QTest::newRow("overlapping repeats") << "aaaa"
                                             << "aa" << QList<Span>{{0, 4}};
        QTest::newRow("nothing") << "texto"
                                 << "outro" << QList<Span>{};
    }

    void occurrencesMarkEveryPlace() {
        QFETCH(QString, text);
        QFETCH(QString, search);
        QFETCH(QList<Span>, spans);
        QCOMPARE(textmatch::occurrences(text, textmatch::searchWords(search)), spans);
    }
};

QTEST_APPLESS_MAIN(TestTextMatch)
#include "tst_text_match.moc"
