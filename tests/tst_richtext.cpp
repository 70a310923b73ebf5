/*
 * Tests the richtext reader and writer with Qt Test. Stored bytes go through isRtf,
 * rtfToPlainText, rtfToLightHtml, or readRtf into a QTextDocument, and documents go back out
 * through writeRtf. The anonymous-namespace helpers load fixture files, look up a word's character
 * format or paragraph alignment, and flatten a document into text or into one line per formatted
 * run, so two documents can be compared as string lists. Many tests read, write and read again,
 * and expect the second reading to match the first, so anything the reader keeps that the writer
 * cannot express fails a comparison. Each `_data` slot builds the rows that its same-named slot
 * fetches.
 */
#include "platform/richtext/RichText.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

namespace {

// Reads a fixture from the tests/richtext folder under the directory named by the source-directory
// environment variable. If that variable is unset, the path starts at "/tests", and the open
// fails.
QByteArray fixture(const QString& name) {
    QFile file(qEnvironmentVariable("QUOLLA_SOURCE_DIR") + QStringLiteral("/tests/richtext/") + name);
    // qFatal aborts the whole test run rather than failing one row, because a missing fixture
    // makes every later comparison meaningless.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(file.fileName()));
    return file.readAll();
}

// Parenting the document to the test object keeps it alive for the rest of the run, so tests can
// hold a const pointer without deleting it.
QTextDocument* readDocument(const QByteArray& rtf, QObject* parent) {
    auto* document = new QTextDocument(parent);
    richtext::readRtf(rtf, *document);
    return document;
}

// The character format of the first letter of a word of the document.
QTextCharFormat formatOf(const QTextDocument& document, const QString& word) {
    const QTextCursor found = document.find(word);
    if (found.isNull())
        qFatal("word not in the document: %s", qPrintable(word));
    // Setting the position on the copy drops the selection. Qt's charFormat() gives the format of
    // the character just before the cursor, so one past the match start yields the first letter's
    // format, not the format of the character ahead of the word.
    QTextCursor cursor(found);
    cursor.setPosition(found.selectionStart() + 1);
    return cursor.charFormat();
}

// Gives the alignment of the paragraph holding the word's first match; the block comes from the
// cursor that find() returns.
Qt::Alignment alignmentOf(const QTextDocument& document, const QString& word) {
    return document.find(word).block().blockFormat().alignment();
}

// Only the first family is compared. A format with no family set gives an empty string, which
// describeRuns prints as an empty field.
QString familyOf(const QTextCharFormat& format) {
    const QStringList families = format.fontFamilies().toStringList();
    return families.isEmpty() ? QString() : families.first();
}

// The document's text as the RTF reader gives it: paragraphs and line breaks as "\n".
QString documentText(const QTextDocument& document) {
    // toRawText is used instead of toPlainText because toPlainText turns no-break spaces into
    // plain spaces, and the writer test needs U+00A0 to survive. Both separators are then mapped
    // so the result matches rtfToPlainText.
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    return text;
}

// Every run of the document with the formatting that RTF keeps, one line each.
QStringList describeRuns(const QTextDocument& document) {
    QStringList runs;
    // Each block adds one "paragraph align=" line, then one line per fragment. Two documents
    // therefore compare equal only when they split into the same paragraphs and runs with the same
    // formats.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        runs << QStringLiteral("paragraph align=%1").arg(int(block.blockFormat().alignment()));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            // The two-argument arg fills %1 and %2 with the text and family, and each later arg
            // takes the next number up to %9. Colours print as "auto" or "none" when the property
            // is absent, so an unset colour differs from an explicit black or white.
            runs << QStringLiteral("[%1] %2 %3pt b=%4 i=%5 u=%6 s=%7 fg=%8 bg=%9")
                        .arg(it.fragment().text(), familyOf(f))
                        .arg(f.fontPointSize())
                        .arg(f.fontWeight() >= QFont::Bold)
                        .arg(f.fontItalic())
                        .arg(f.fontUnderline())
                        .arg(f.fontStrikeOut())
                        .arg(f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name()
                                                                         : QStringLiteral("auto"),
                             f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color().name()
                                                                         : QStringLiteral("none"));
        }
    }
    return runs;
}

// Wraps a body in a minimal header and closing brace; for example, rtf("a\\par b") gives
// "{\rtf1\ansi a\par b}".
QByteArray rtf(const char* body) {
    return QByteArray("{\\rtf1\\ansi ") + body + '}';
}

} // namespace

// Each private slot is one test, and Qt Test runs a slot once per row of the `_data` slot with the
// same name.
class TestRichText : public QObject {
    Q_OBJECT

private slots:
    // These rows define the recognition rule: the bytes must begin exactly with "{\rtf" or
    // "{urtf". Case and leading spaces matter, and what follows the prefix does not.
    void recognisesStoredRtf_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("isRtf");
        QTest::newRow("rtf") << QByteArray("{\\rtf1\\ansi x}") << true;
        QTest::newRow("urtf") << QByteArray("{urtf1 x}") << true;
        // The bare prefix with nothing after it still counts as RTF, while "{\rt" is one byte
        // short and does not.
        QTest::newRow("prefix only") << QByteArray("{\\rtf") << true;
        QTest::newRow("plain text") << QByteArray("Bom dia") << false;
        QTest::newRow("leading space") << QByteArray(" {\\rtf1 x}") << false;
        QTest::newRow("upper case") << QByteArray("{\\RTF1 x}") << false;
        QTest::newRow("cut short") << QByteArray("{\\rt") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void recognisesStoredRtf() {
        QFETCH(QByteArray, stored);
        QFETCH(bool, isRtf);
        QCOMPARE(richtext::isRtf(stored), isRtf);
    }

    // Documents written by LibreOffice, pandoc, and by hand in the way WordPad, RichEdit and Word
    // write them; each .txt holds the text the document must give.
    void editorDocumentsGiveTheirText_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"libreoffice_formatting", "libreoffice_header_picture", "pandoc_notes",
                                 "wordpad_portuguese", "wordpad_cyrillic", "richedit_plain", "word_style"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    // The .txt fixture ends with a newline, but the reader drops the last paragraph mark, so one
    // "\n" is appended before comparing.
    void editorDocumentsGiveTheirText() {
        QFETCH(QString, name);
        const QByteArray document = fixture(name + QStringLiteral(".rtf"));
        const QString expected = QString::fromUtf8(fixture(name + QStringLiteral(".txt")));
        QCOMPARE(richtext::rtfToPlainText(document) + u'\n', expected);

        QTextDocument read;
        richtext::readRtf(document, read);
        // The document path must give the same text as the plain-text path, once separators are
        // mapped by documentText.
        QCOMPARE(documentText(read) + u'\n', expected);

        // What the reader took from the editor's document survives our writer.
        QTextDocument reread;
        // The comparison is with what was read, not with the editor's file, so formatting the
        // reader drops is not required to appear.
        richtext::readRtf(richtext::writeRtf(read), reread);
        QCOMPARE(describeRuns(reread), describeRuns(read));
    }

    // The Portuguese words are text from the LibreOffice fixture; each check reads the format of
    // that word's first letter.
    void libreOfficeFormattingIsRead() {
        const QTextDocument* document =
            readDocument(fixture(QStringLiteral("libreoffice_formatting.rtf")), this);
        const QTextCharFormat normal = formatOf(*document, QStringLiteral("Mensagem"));
        QCOMPARE(familyOf(normal), QStringLiteral("Liberation Serif"));
        QCOMPARE(normal.fontPointSize(), 12.0);
        QVERIFY(normal.fontWeight() < QFont::Bold);
        // An uncoloured run must carry no foreground property at all, not an explicit black.
        QVERIFY(!normal.hasProperty(QTextFormat::ForegroundBrush));
        QCOMPARE(formatOf(*document, QStringLiteral("Cabeçalho")).fontWeight(), int(QFont::Bold));
        QVERIFY(formatOf(*document, QStringLiteral("itálico")).fontItalic());
        QVERIFY(formatOf(*document, QStringLiteral("sublinhado")).fontUnderline());
        QVERIFY(formatOf(*document, QStringLiteral("riscado")).fontStrikeOut());
        QCOMPARE(formatOf(*document, QStringLiteral("Vermelho")).foreground().color(), QColor(Qt::red));
        const QTextCharFormat highlighted = formatOf(*document, QStringLiteral("azul no amarelo"));
        QCOMPARE(highlighted.foreground().color(), QColor(Qt::blue));
        QCOMPARE(highlighted.background().color(), QColor(Qt::yellow));
        const QTextCharFormat large = formatOf(*document, QStringLiteral("Tamanho 18"));
        QCOMPARE(familyOf(large), QStringLiteral("Liberation Mono"));
        QCOMPARE(large.fontPointSize(), 18.0);
        QCOMPARE(formatOf(*document, QStringLiteral("pequeno")).fontPointSize(), 8.0);
        QCOMPARE(alignmentOf(*document, QStringLiteral("Centralizado")), Qt::AlignHCenter);
        QCOMPARE(alignmentOf(*document, QStringLiteral("Mensagem")), Qt::AlignLeft);
    }

    // Same checks on a WordPad fixture, including colours given by RGB value and a paragraph
    // alignment.
    void wordPadFormattingIsRead() {
        const QTextDocument* document = readDocument(fixture(QStringLiteral("wordpad_portuguese.rtf")), this);
        const QTextCharFormat title = formatOf(*document, QStringLiteral("Aviso"));
        QCOMPARE(familyOf(title), QStringLiteral("Calibri"));
        QCOMPARE(title.fontPointSize(), 14.0);
        QCOMPARE(title.fontWeight(), int(QFont::Bold));
        QCOMPARE(alignmentOf(*document, QStringLiteral("Aviso")), Qt::AlignHCenter);
        const QTextCharFormat meeting = formatOf(*document, QStringLiteral("Reunião"));
        QVERIFY(meeting.fontItalic());
        QVERIFY(meeting.fontWeight() < QFont::Bold);
        QCOMPARE(meeting.foreground().color(), QColor(255, 0, 0));
        const QTextCharFormat tomorrow = formatOf(*document, QStringLiteral("amanhã"));
        QVERIFY(tomorrow.fontUnderline());
        QVERIFY(!tomorrow.fontItalic());
        // The underline on "amanhã" must not bring the previous run's colour or italic with it.
        QVERIFY(!tomorrow.hasProperty(QTextFormat::ForegroundBrush));
        QVERIFY(!formatOf(*document, QStringLiteral("às 9h")).fontUnderline());
        const QTextCharFormat cancelled = formatOf(*document, QStringLiteral("cancelado"));
        QVERIFY(cancelled.fontStrikeOut());
        QCOMPARE(cancelled.foreground().color(), QColor(0, 77, 187));
        QCOMPARE(formatOf(*document, QStringLiteral("remarcado")).background().color(), QColor(255, 255, 0));
        // "fim" must have lost the highlight that "remarcado" had, so background is absent rather
        // than carried over.
        QVERIFY(!formatOf(*document, QStringLiteral("fim")).hasProperty(QTextFormat::BackgroundBrush));
        const QTextCharFormat price = formatOf(*document, QStringLiteral("Preço"));
        QCOMPARE(familyOf(price), QStringLiteral("Segoe UI"));
        QCOMPARE(price.fontPointSize(), 10.0);
    }

    // Old RichEdit colour tables start with a real colour rather than the automatic entry.
    void colourTableWithoutAutomaticEntry() {
        const QTextDocument* document = readDocument(fixture(QStringLiteral("richedit_plain.rtf")), this);
        QCOMPARE(formatOf(*document, QStringLiteral("Verde")).foreground().color(), QColor(0, 128, 0));
        QCOMPARE(formatOf(*document, QStringLiteral("preto")).foreground().color(), QColor(Qt::black));
        // The first run must stay uncoloured even though this colour table has no automatic entry.
        QVERIFY(!formatOf(*document, QStringLiteral("Primeira")).hasProperty(QTextFormat::ForegroundBrush));
        QCOMPARE(familyOf(formatOf(*document, QStringLiteral("Primeira"))), QStringLiteral("Arial"));
    }

    // Each row pairs an RTF body with the exact text rtfToPlainText must give; names describe the
    // rule under test.
    void controlWordsGiveTheirText_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("text");
        QTest::newRow("escaped specials") << rtf("a\\\\b\\{c\\}") << QStringLiteral("a\\b{c}");
        // \~ is a no-break space, \- an optional hyphen that gives no text, and \_ a non-breaking
        // hyphen.
        QTest::newRow("special spaces and hyphens")
            << rtf("a\\~b\\-c\\_d") << QStringLiteral("a\u00A0bc\u2011d");
        // With no \ansi or \ansicpg, hex bytes are read as Windows-1252.
        QTest::newRow("Windows-1252 by default")
            << QByteArray("{\\rtf1 \\'80\\'e9\\'9f}") << QStringLiteral("€éŸ");
        QTest::newRow("raw 8-bit text") << QByteArray("{\\rtf1 Ol\xe1}") << QStringLiteral("Olá");
        // \ansicpg picks the code page for later hex bytes; 65001 lets a run of \' bytes and raw
        // bytes combine into UTF-8 characters.
        QTest::newRow("named code page")
            << QByteArray("{\\rtf1\\ansi\\ansicpg1253 \\'c1\\'e8\\'DE}") << QStringLiteral("Αθή");
        QTest::newRow("UTF-8 code page")
            << QByteArray("{\\rtf1\\ansi\\ansicpg65001 \\'c3\\'a9\xc3\xa1}") << QStringLiteral("éá");
        QTest::newRow("unknown code page falls back")
            << QByteArray("{\\rtf1\\ansi\\ansicpg99999 \\'e9}") << QStringLiteral("é");
        // The same \'e8 byte gives two letters because each font's \fcharset picks its own code
        // page.
        QTest::newRow("font character set")
            << rtf("{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset238 Arial CE;}}\\f0\\'e8\\f1\\'e8")
            << QStringLiteral("èč");
        // With a double-byte character set, consecutive \' bytes pair up, so four bytes give two
        // characters.
        QTest::newRow("double-byte code page")
            << rtf("{\\fonttbl{\\f0\\fcharset128 MS Gothic;}}\\f0\\'93\\'fa\\'96\\'7b")
            << QStringLiteral("日本");
        QTest::newRow("unicode with fallback") << rtf("\\u8364?\\u-4064 ?x") << QStringLiteral("€\uF020x");
        QTest::newRow("fallback of two") << rtf("\\uc2\\u26085\\'93\\'fax") << QStringLiteral("日x");
        // A control word counts as one fallback character, so \emdash is swallowed and gives no
        // dash.
        QTest::newRow("fallback as control word") << rtf("\\u8364\\emdash x") << QStringLiteral("€x");
        QTest::newRow("no fallback") << rtf("\\uc0\\u8364 x") << QStringLiteral("€x");
        // The closing brace ends the skip early: of three fallback characters, none are taken from
        // "ab", which lies outside the group.
        QTest::newRow("fallback ends with the group") << rtf("\\uc3{\\u8364}ab") << QStringLiteral("€ab");
        // -10179 + 65536 = 55357 and -8704 + 65536 = 56832, a high and a low surrogate, which join
        // into one character. A high surrogate followed by "x" instead becomes U+FFFD.
        QTest::newRow("surrogate pair") << rtf("\\u-10179?\\u-8704?") << QStringLiteral("😀");
        QTest::newRow("lone surrogate") << rtf("\\u-10179?x") << QStringLiteral("\uFFFDx");
        QTest::newRow("named characters")
            << rtf("\\lquote a\\rquote \\ldblquote b\\rdblquote \\bullet \\endash \\emdash")
            << QStringLiteral("‘a’“b”•–—");
        QTest::newRow("tab, line, paragraph")
            << rtf("a\\tab b\\line c\\par d") << QStringLiteral("a\tb\nc\nd");
        // Only the final \par is dropped. The next row keeps the empty paragraph between, and a
        // "\n" for the last but one.
        QTest::newRow("last paragraph mark ends the text") << rtf("a\\par b\\par") << QStringLiteral("a\nb");
        QTest::newRow("empty paragraphs kept")
            << rtf("a\\par\\par b\\par\\par") << QStringLiteral("a\n\nb\n");
        // A backslash followed by CR LF acts as \par, while bare CR and LF in the body give no
        // text.
        QTest::newRow("backslash newline is a paragraph") << rtf("a\\\r\nb") << QStringLiteral("a\nb");
        QTest::newRow("raw tab") << rtf("ab\tc\\'e9\td") << QStringLiteral("ab\tcé\td");
        QTest::newRow("newlines are no text") << rtf("a\r\nb\rc\n") << QStringLiteral("abc");
        QTest::newRow("unknown word ignored") << rtf("a\\foo12 b\\bar c") << QStringLiteral("abc");
        // A {\* group with an unknown destination is skipped along with its nested groups.
        QTest::newRow("ignorable destination skipped")
            << rtf("a{\\*\\unknown b{c}}d{\\*\\generator x;}") << QStringLiteral("ad");
        QTest::newRow("known destinations skipped")
            << rtf("{\\info{\\title t}}{\\stylesheet{\\s0 Normal;}}{\\header h\\par}a{\\footnote f}b{\\pict "
                   "0a0b}c")
            << QStringLiteral("abc");
        // Fields contribute only their \fldrslt text, whether or not \fldinst is marked ignorable.
        QTest::newRow("field result kept") << rtf("{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt "
                                                  "link}}{\\field{\\fldinst PAGE}{\\fldrslt 1}}")
                                           << QStringLiteral("link1");
        // After \bin3 and its space, the three bytes "}{\" are skipped as data, so the "b" that
        // follows is text and the braces do not change nesting.
        QTest::newRow("binary data skipped") << rtf("a\\bin3 }{\\b") << QStringLiteral("ab");
        // \v hides text until \v0 or the end of its group, so "b" and "d" are dropped.
        QTest::newRow("hidden text") << rtf("a{\\v b}c\\v d\\v0 e") << QStringLiteral("ace");
        QTest::newRow("urtf") << QByteArray("{urtf1 Texto}") << QStringLiteral("Texto");
        // \cell gives a tab and \row a newline, with no tab for the last \cell before \row.
        QTest::newRow("table cells") << rtf("\\trowd a\\cell b\\cell\\row c") << QStringLiteral("a\tb\nc");
        QTest::newRow("list bullet from a symbol font")
            << rtf("{\\listtext\\f2 \\u61623\\'b7\\tab}x") << QStringLiteral("•\tx");
        // The brace that closes the outer group ends the document; anything after it is ignored.
        QTest::newRow("text after the document") << rtf("a}b{c") << QStringLiteral("a");
        QTest::newRow("empty document") << QByteArray("{\\rtf1}") << QString();
    }
    void controlWordsGiveTheirText() {
        QFETCH(QByteArray, document);
        QFETCH(QString, text);
        QCOMPARE(richtext::rtfToPlainText(document), text);
    }

    // Each row names one font rule; the run under test always holds the letter "x" so formatOf can
    // find it.
    void fontNames_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("family");
        QTest::newRow("plain") << rtf("{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}x")
                               << QStringLiteral("Arial");
        QTest::newRow("alternative name skipped")
            << rtf("{\\fonttbl{\\f0{\\*\\panose 020b}Segoe UI{\\*\\falt Segoe};}}x")
            << QStringLiteral("Segoe UI");
        // Old font tables have no group per entry, so each ";" ends one entry.
        QTest::newRow("old table without groups")
            << rtf("{\\fonttbl\\f0\\fswiss Helvetica;\\f1\\froman Times;}\\f1 x") << QStringLiteral("Times");
        QTest::newRow("code page of the font")
            << rtf("{\\fonttbl{\\f0\\fcharset128 \\'82\\'6c\\'82\\'72 \\'96\\'be\\'92\\'a9;}}x")
            << QStringLiteral("ＭＳ 明朝");
        QTest::newRow("unicode") << rtf("{\\fonttbl{\\f0\\fcharset0 \\u-211?\\u-205? \\u26126?\\u26397?;}}x")
                                 << QStringLiteral("ＭＳ 明朝");
        QTest::newRow("escaped semicolon and braces")
            << rtf("{\\fonttbl{\\f0 A\\'3b B \\{C\\};}}x") << QStringLiteral("A; B {C}");
        QTest::newRow("no-break space and tab")
            << rtf("{\\fonttbl{\\f0 A\\'a0B\\'09C;}}x") << QStringLiteral("A\u00A0BC");
        QTest::newRow("control characters dropped")
            << rtf("{\\fonttbl{\\f0 A\\'01\\'1a B;}}x") << QStringLiteral("A B");
        // Text after the last entry but before the table closes must not replace or add a family.
        QTest::newRow("text after an entry names no font")
            << rtf("{\\fonttbl{\\f0 Arial;}lixo;}x") << QStringLiteral("Arial");
        // \f7 is not in the table, so the run takes \deff1's font rather than the first entry.
        QTest::newRow("font not in the table is the default")
            << rtf("\\deff1{\\fonttbl{\\f0 Arial;}{\\f1 Courier;}}\\f7 x") << QStringLiteral("Courier");
    }
    void fontNames() {
        QFETCH(QByteArray, document);
        QFETCH(QString, family);
        const QTextDocument* read = readDocument(document, this);
        QCOMPARE(familyOf(formatOf(*read, QStringLiteral("x"))), family);
        QTextDocument reread;
        // The family must also survive writeRtf and a second read, which tests the writer's
        // escaping of these names.
        richtext::readRtf(richtext::writeRtf(*read), reread);
        QCOMPARE(familyOf(formatOf(reread, QStringLiteral("x"))), family);
    }

    // The body sets font 1, size, colour and highlight, then toggles attributes inside a group,
    // after it, and finally resets with \plain.
    void characterFormattingTogglesAndResets() {
        const QTextDocument* document = readDocument(
            rtf("{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}{\\colortbl;\\red255\\green0\\blue0;}"
                "\\f1\\fs30\\cf1\\highlight1{\\b\\i\\ul\\strike A\\b0\\i0\\ulnone\\strike0 B}"
                "\\b1\\ul C\\ul0\\b0 D\\uldb E\\ul0\\plain F"),
            this);
        const QTextCharFormat a = formatOf(*document, QStringLiteral("A"));
        QVERIFY(a.fontWeight() == QFont::Bold && a.fontItalic() && a.fontUnderline() && a.fontStrikeOut());
        const QTextCharFormat b = formatOf(*document, QStringLiteral("B"));
        QVERIFY(b.fontWeight() < QFont::Bold && !b.fontItalic() && !b.fontUnderline() && !b.fontStrikeOut());
        QCOMPARE(familyOf(b), QStringLiteral("Courier New"));
        // \fs counts half-points, so \fs30 gives 15pt. The group leaves the outer font, size and
        // colour in place for "B".
        QCOMPARE(b.fontPointSize(), 15.0);
        QCOMPARE(b.foreground().color(), QColor(Qt::red));
        const QTextCharFormat c = formatOf(*document, QStringLiteral("C"));
        QVERIFY(c.fontWeight() == QFont::Bold && c.fontUnderline());
        const QTextCharFormat d = formatOf(*document, QStringLiteral("D"));
        QVERIFY(d.fontWeight() < QFont::Bold && !d.fontUnderline());
        QVERIFY(formatOf(*document, QStringLiteral("E")).fontUnderline());
        const QTextCharFormat f = formatOf(*document, QStringLiteral("F"));
        QCOMPARE(familyOf(f), QStringLiteral("Arial"));
        QCOMPARE(f.fontPointSize(), 12.0);
        QVERIFY(!f.hasProperty(QTextFormat::ForegroundBrush));
        QVERIFY(!f.hasProperty(QTextFormat::BackgroundBrush));
        QVERIFY(!f.fontUnderline());
    }

    // Each row gives the exact light-HTML string: a size span always, a font colour tag when set,
    // b/i/u/s tags inside it, and no family or highlight.
    void lightHtml_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("html");
        QTest::newRow("escaped text")
            << rtf("\\fs20 a<b>&c \"d\"")
            << QStringLiteral("<span style=\"font-size:10pt\">a&lt;b&gt;&amp;c \"d\"</span>");
        QTest::newRow("every tag") << rtf("{\\colortbl;\\red255\\green0\\blue0;}\\cf1\\b\\i\\ul\\strike X")
                                   << QStringLiteral("<font color=\"#ff0000\"><span style=\"font-size:12pt\">"
                                                     "<b><i><u><s>X</s></u></i></b></span></font>");
        // Family and highlight are dropped from light HTML, so three runs with the same size merge
        // into one span.
        QTest::newRow("runs that differ only in what light HTML drops are one")
            << rtf("{\\fonttbl{\\f0 A;}{\\f1 B;}}{\\colortbl;\\red1\\green2\\blue3;}\\fs24 a\\f1 "
                   "b\\highlight1 c")
            << QStringLiteral("<span style=\"font-size:12pt\">abc</span>");
        // \fs23 gives 11.5pt; "a" and "b" stay as separate spans because bold differs.
        QTest::newRow("half point size")
            << rtf("\\fs23 a\\b b")
            << QStringLiteral("<span style=\"font-size:11.5pt\">a</span>"
                              "<span style=\"font-size:11.5pt\"><b>b</b></span>");
        // \line becomes <br> inside the span, while \par becomes <br> between spans, and the final
        // \par gives nothing.
        QTest::newRow("line and paragraph breaks")
            << rtf("a\\line b\\par c\\par")
            << QStringLiteral(
                   "<span style=\"font-size:12pt\">a<br>b</span><br><span style=\"font-size:12pt\">c</span>");
        // Stored text that is not RTF is escaped, and CR LF and a lone CR each become <br>.
        QTest::newRow("plain stored text")
            << QByteArray("a < b & c\r\nd\re") << QStringLiteral("a &lt; b &amp; c<br>d<br>e");
        QTest::newRow("empty") << QByteArray("{\\rtf1}") << QString();
    }
    void lightHtml() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, html);
        QCOMPARE(richtext::rtfToLightHtml(stored), html);
    }

    // Checks selected pieces of the fixture's HTML rather than the whole string, so unrelated runs
    // may change.
    void libreOfficeDocumentAsLightHtml() {
        const QString html = richtext::rtfToLightHtml(fixture(QStringLiteral("libreoffice_formatting.rtf")));
        for (const char* part :
             {"<span style=\"font-size:12pt\"><b>Cabeçalho</b></span>",
              "<font color=\"#ff0000\"><span style=\"font-size:12pt\">Vermelho</span></font>",
              "<span style=\"font-size:18pt\">Tamanho 18</span>", "Linha um<br>linha dois",
              "<br><span style=\"font-size:12pt\">Centralizado</span>"})
            QVERIFY2(html.contains(QString::fromUtf8(part)), part);
        // Light HTML must have no document wrapper, paragraph tags, font families or backgrounds.
        for (const char* absent : {"<html", "<body", "style=\"font-family", "background", "<p"})
            QVERIFY2(!html.contains(QString::fromUtf8(absent)), absent);
    }

    // Stored text that is no RTF is used as it stands.
    void plainStoredText_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF-8") << QByteArray("Olá\nmundo") << QStringLiteral("Olá\nmundo");
        QTest::newRow("Windows-1252") << QByteArray("Ol\xe1 \x80") << QStringLiteral("Olá €");
        QTest::newRow("RTF-like but not RTF") << QByteArray("{\\b texto}") << QStringLiteral("{\\b texto}");
    }
    // Non-RTF input must give the same text through rtfToPlainText and through readRtf; a UTF-8
    // failure falls back to Windows-1252, as the rows expect.
    void plainStoredText() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, text);
        QCOMPARE(richtext::rtfToPlainText(stored), text);
        QTextDocument document;
        richtext::readRtf(stored, document);
        QCOMPARE(document.toPlainText(), text);
    }

    // Fills the document with two modified paragraphs first, so the checks show that readRtf
    // replaces the content rather than appending.
    void readingReplacesTheContentAsALoad() {
        QTextDocument document;
        QTextCursor cursor(&document);
        cursor.insertText(QStringLiteral("antigo"));
        cursor.insertBlock();
        QVERIFY(document.isModified());
        richtext::readRtf(rtf("{\\b novo}\\par"), document);
        QCOMPARE(document.toPlainText(), QStringLiteral("novo"));
        // The trailing \par does not leave a second, empty block.
        QCOMPARE(document.blockCount(), 1);
        // After reading, the document is unmodified with an empty undo stack, yet undo stays
        // enabled for later edits.
        QVERIFY(!document.isModified());
        QVERIFY(!document.isUndoAvailable());
        QVERIFY(document.isUndoRedoEnabled());
    }

    // Builds a document whose runs mix unset and explicit family, size and colours; three
    // paragraph alignments; one empty paragraph; and characters RTF must escape.
    void writerRoundTripKeepsTextAndFormatting() {
        QTextDocument document;
        document.setDefaultFont(QFont(QStringLiteral("Liberation Sans"), 11));
        QTextCursor cursor(&document);
        QTextCharFormat plain;
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        bold.setForeground(QColor(200, 10, 20));
        QTextCharFormat italic;
        italic.setFontItalic(true);
        italic.setFontFamilies({QStringLiteral("Liberation Serif")});
        italic.setFontPointSize(20);
        italic.setBackground(QColor(Qt::yellow));
        QTextCharFormat underlined;
        underlined.setFontUnderline(true);
        underlined.setFontStrikeOut(true);
        // A family holding ";" and braces checks that the font table escapes both.
        underlined.setFontFamilies({QStringLiteral("Fonte; estranha {x}")});
        underlined.setFontPointSize(9);
        underlined.setForeground(QColor(200, 10, 20));
        // Braces, a backslash, non-ASCII letters and a tab must all come back as text.
        cursor.insertText(QStringLiteral("Olá {chaves} \\ barra, € e tab\t"), plain);
        cursor.insertText(QStringLiteral("negrito"), bold);
        cursor.insertText(QStringLiteral(" Ωmega 😀 日本"), italic);
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        cursor.insertBlock(centred);
        cursor.insertText(QStringLiteral("linha") + QChar::LineSeparator + QStringLiteral("quebrada"),
                          underlined);
        QTextBlockFormat right;
        right.setAlignment(Qt::AlignRight);
        cursor.insertBlock(right);
        QTextBlockFormat justified;
        justified.setAlignment(Qt::AlignJustify);
        cursor.insertBlock(justified);
        // A no-break space, a non-breaking hyphen and a soft hyphen must each round-trip as a
        // character.
        cursor.insertText(QStringLiteral("a\u00A0b\u2011c\u00ADd"), plain);

        const QByteArray written = richtext::writeRtf(document);
        QVERIFY(richtext::isRtf(written));
        QVERIFY(written.contains("\\ansicpg1252"));
        QVERIFY(written.contains("Ol\\'e1"));
        QVERIFY(written.contains("\\u937?"));
        // Every byte must be below 0x80, so non-ASCII text can only appear through escapes.
        for (const char byte : written)
            QVERIFY2(static_cast<unsigned char>(byte) < 0x80, "RTF is written in 7-bit ASCII");

        QTextDocument read;
        // The same default font is set so that runs written with the document font compare equal
        // to the expected lines.
        read.setDefaultFont(document.defaultFont());
        richtext::readRtf(written, read);
        QCOMPARE(documentText(read), documentText(document));
        QStringList expected = describeRuns(document);
        // Runs without their own family or size take the document's font, which RTF writes out.
        expected.replaceInStrings(QStringLiteral("]  0pt"), QStringLiteral("] Liberation Sans 11pt"));
        QCOMPARE(describeRuns(read), expected);
    }

    // Gives the default font a pixel size, and so no point size, to check how the writer turns it
    // into \fs.
    void writerSizesFontsGivenInPixels() {
        QTextDocument document;
        QFont font(QStringLiteral("Segoe UI"));
        font.setPixelSize(12);
        document.setDefaultFont(font);
        document.setPlainText(QStringLiteral("texto"));
        const QByteArray written = richtext::writeRtf(document);
        QVERIFY(written.contains("{\\f0\\fnil\\fcharset0 Segoe UI;}"));
        // \fs18 is 18 half-points, or 9pt, for the 12-pixel font, and the font table entry is
        // written as \fnil with charset 0.
        QVERIFY(written.contains("\\fs18 texto"));
    }

    // Rows cover no paragraphs of text, one paragraph, and empty paragraphs in every position,
    // including only empty ones.
    void writerKeepsEveryParagraph_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("one") << QStringLiteral("a");
        QTest::newRow("empty ones between and after") << QStringLiteral("a\n\nb\n");
        QTest::newRow("only empty ones") << QStringLiteral("\n\n");
    }
    void writerKeepsEveryParagraph() {
        QFETCH(QString, text);
        QTextDocument document;
        document.setPlainText(text);
        const QByteArray written = richtext::writeRtf(document);
        QCOMPARE(richtext::rtfToPlainText(written), text);
        QTextDocument read;
        richtext::readRtf(written, read);
        // Block counts must match too, since the text alone would not show a lost trailing empty
        // paragraph.
        QCOMPARE(read.blockCount(), document.blockCount());
    }

    // Broken and hostile documents: the reader ends, gives what text it can, and what it read
    // survives a write and a second read.
    void badInputGivesTheBestText_data() {
        // Each row is malformed input with the text every path must give; the slot also checks
        // that a write and re-read keep it.
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("text");
        QTest::newRow("unclosed groups") << QByteArray("{\\rtf1 {\\b abc {\\i d") << QStringLiteral("abc d");
        // The first surplus brace ends the document, so "b" is never read.
        QTest::newRow("too many closing braces") << QByteArray("{\\rtf1 a}}}}b") << QStringLiteral("a");
        QTest::newRow("cut in a control word") << QByteArray("{\\rtf1 ab\\pa") << QStringLiteral("ab");
        QTest::newRow("cut after a backslash") << QByteArray("{\\rtf1 ab\\") << QStringLiteral("ab");
        QTest::newRow("cut in a hex byte") << QByteArray("{\\rtf1 ab\\'4") << QStringLiteral("ab");
        // A \' with no valid hex digits gives no character, and the letters after it stay as text.
        QTest::newRow("bad hex byte") << QByteArray("{\\rtf1 a\\'zzb}") << QStringLiteral("azzb");
        QTest::newRow("cut in the font table") << QByteArray("{\\rtf1{\\fonttbl{\\f0 Ari") << QString();
        QTest::newRow("cut in binary data")
            << QByteArray("{\\rtf1 a\\bin99999999999999 b}") << QStringLiteral("a");
        // A negative \bin length skips no bytes, so " b" is still read as text.
        QTest::newRow("negative binary length") << QByteArray("{\\rtf1 a\\bin-5 b}") << QStringLiteral("ab");
        QTest::newRow("huge font size")
            << QByteArray("{\\rtf1\\fs99999999999999999999 a}") << QStringLiteral("a");
        QTest::newRow("negative font size") << QByteArray("{\\rtf1\\fs-40 a}") << QStringLiteral("a");
        QTest::newRow("huge unicode")
            << QByteArray("{\\rtf1 \\u99999999999?a\\u1114112?b}") << QStringLiteral("ab");
        QTest::newRow("huge fallback count")
            << QByteArray("{\\rtf1\\uc999999999 \\u8364 abcdefghijklmnopqrstu}") << QStringLiteral("€qrstu");
        // Out-of-range colour values and indexes past the tables must give text without breaking
        // the run.
        QTest::newRow("huge table indexes")
            << QByteArray(
                   "{\\rtf1{\\colortbl;\\red999\\green-5\\blue3;}\\cf99999999\\f-3\\highlight-1 a\\cf1 b}")
            << QStringLiteral("ab");
        // A 100000-letter control word with a 20-digit parameter is read and ignored, and " b" is
        // still text.
        QTest::newRow("huge control word")
            << QByteArray("{\\rtf1 a\\" + QByteArray(100000, 'x') + "99999999999999999999 b}")
            << QStringLiteral("ab");
        QTest::newRow("control characters")
            << QByteArray("{\\rtf1 a\x01\x00\x1f b\\u0 \\u7 c}", 23) << QStringLiteral("a bc");
        QTest::newRow("object replacement character")
            << QByteArray("{\\rtf1 a\\u-4?b}") << QStringLiteral("ab");
        QTest::newRow("paragraph separator") << QByteArray("{\\rtf1 a\\u8233?b}") << QStringLiteral("a\nb");
        const int deep = 100000;
        // The expectation shows a nesting limit between 200 and 100000 groups: text beyond it is
        // dropped, but the text after the groups close is kept.
        QTest::newRow("deep nesting dropped")
            << QByteArray("{\\rtf1 a" + QByteArray(deep, '{') + "b" + QByteArray(deep, '}') + "c}")
            << QStringLiteral("ac");
        QTest::newRow("moderate nesting kept")
            << QByteArray("{\\rtf1 a" + QByteArray(200, '{') + "\\b b" + QByteArray(200, '}') + "c}")
            << QStringLiteral("abc");
        // Unclosed deep nesting must still end and keep the text read before it.
        QTest::newRow("deep nesting never closed")
            << QByteArray("{\\rtf1 a" + QByteArray(deep, '{')) << QStringLiteral("a");
    }
    void badInputGivesTheBestText() {
        QFETCH(QByteArray, document);
        QFETCH(QString, text);
        QCOMPARE(richtext::rtfToPlainText(document), text);
        QTextDocument read;
        richtext::readRtf(document, read);
        QCOMPARE(documentText(read), text);
        // The written form of a damaged document must give the same text again.
        QCOMPARE(richtext::rtfToPlainText(richtext::writeRtf(read)), text);
    }

    // Runs 200 rounds of random input behind an RTF prefix, and needs every path to agree with the
    // others on whatever text results.
    void binaryGarbageSurvives() {
        // A fixed seed makes every run produce the same inputs, so a failing round can be
        // repeated.
        QRandomGenerator random(20261213);
        for (int round = 0; round < 200; ++round) {
            // Odd rounds start with "{\rtf1 " and even rounds with "{urtf", so both recognised
            // prefixes are covered.
            QByteArray garbage = round % 2 ? QByteArray("{\\rtf1 ") : QByteArray("{urtf");
            // bounded(1, 4000) gives between 1 and 3999 bytes after the prefix.
            const int length = random.bounded(1, 4000);
            for (int i = 0; i < length; ++i) {
                // Lean towards the bytes that mean something to RTF.
                static const char meaningful[] = "{}\\'*uc0123456789abfs-; ";
                // One byte in three comes from the list, and sizeof minus one keeps the
                // terminating NUL out of the choice.
                garbage += random.bounded(3) == 0 ? meaningful[random.bounded(int(sizeof meaningful) - 1)]
                                                  : char(random.bounded(256));
            }
            QTextDocument read;
            richtext::readRtf(garbage, read);
            // Reading into a document and reading as plain text must give identical text, and so
            // must writing that document out and reading it again.
            QCOMPARE(richtext::rtfToPlainText(garbage), documentText(read));
            QCOMPARE(richtext::rtfToPlainText(richtext::writeRtf(read)), documentText(read));
            QVERIFY(!richtext::rtfToLightHtml(garbage).contains(QStringLiteral("<html")));
        }
    }
};

// QTEST_MAIN supplies main(), and the generated .moc file is included because the test class is
// defined in this source file.
QTEST_MAIN(TestRichText)
#include "tst_richtext.moc"
