// libFuzzer target of the RTF reader. Every input is read as an RTF document (given the RTF
// prefix when it lacks one) by all the reading functions; besides crashes, hangs and memory
// faults it checks that the functions agree on the text and that our writer keeps it.
#include "platform/richtext/RichText.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <cstdint>
#include <cstdlib>

namespace {

QString documentText(const QTextDocument& document) {
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    return text;
}

// The formatting that RTF keeps. A run without a family of its own takes the document's font
// when written, so the family counts only when the run names one.
QString describe(const QTextCharFormat& f, bool withFamily) {
    const QStringList families = f.fontFamilies().toStringList();
    return QStringLiteral("%1|%2|%3%4%5%6|%7|%8")
        .arg(withFamily ? families.value(0) : QString())
        .arg(f.fontPointSize())
        .arg(f.fontWeight() >= QFont::Bold)
        .arg(f.fontItalic())
        .arg(f.fontUnderline())
        .arg(f.fontStrikeOut())
        .arg(f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name() : QString(),
             f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color().name() : QString());
}

void check(bool condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "fuzz_rtf_reader: %s\n", what);
        abort();
    }
}

// Every run of the first document has the same formatting in the second, which holds the same text.
void checkSameFormatting(const QTextDocument& first, QTextDocument& second) {
    for (QTextBlock block = first.begin(); block.isValid(); block = block.next()) {
        const QTextBlock other = second.findBlock(block.position());
        check(other.blockFormat().alignment() == block.blockFormat().alignment(), "alignment lost");
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const bool withFamily = !format.fontFamilies().toStringList().value(0).isEmpty();
            const QString expected = describe(format, withFamily);
            for (const int position : {fragment.position() + 1, fragment.position() + fragment.length()}) {
                QTextCursor cursor(&second);
                cursor.setPosition(position);
                const QString actual = describe(cursor.charFormat(), withFamily);
                if (actual != expected)
                    fprintf(stderr, "at %d: %s became %s\n", position, qPrintable(expected),
                            qPrintable(actual));
                check(actual == expected, "character formatting lost");
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!richtext::isRtf(input))
        input.prepend("{\\rtf1 ");

    const QString text = richtext::rtfToPlainText(input);
    const QString html = richtext::rtfToLightHtml(input);
    check(!html.contains(QStringLiteral("<html")), "light HTML holds a document");

    QTextDocument document;
    richtext::readRtf(input, document);
    check(documentText(document) == text, "the document's text differs from the plain text");

    const QByteArray written = richtext::writeRtf(document);
    check(richtext::isRtf(written), "the writer wrote no RTF");
    check(richtext::rtfToPlainText(written) == text, "the written document lost text");

    QTextDocument reread;
    richtext::readRtf(written, reread);
    checkSameFormatting(document, reread);
    return 0;
}
